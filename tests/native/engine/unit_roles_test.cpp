/*
 * Checks which role a module gets from its path and whether it counts as lying under a main
 * directory. Paths are split at slashes first, because both functions take the parts, the last
 * being the file name.
 */
#include "native/engine/unit_roles.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::native {
namespace {

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    while (true) {
        std::size_t slash = path.find('/');
        // Without a slash left, the length is npos and the rest is taken whole, so "main" gives
        // one part and an empty path one empty part.
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        path.remove_prefix(slash + 1);
    }
}

TEST(UnitRoles, RoleNameFromFileNameThenOutermostRoleDirectory) {
    struct Case {
        std::string path;
        std::string root_kind;
        std::optional<std::string> role;
    };
    // The file name wins over directories, so app/main/types.py is types; otherwise the outermost
    // role directory decides. Only the tooling root accepts rules here.
    const std::vector<Case> cases{
        {"app/billing/models.py", "root", "models"},
        {"app/main/types.py", "root", "types"},
        {"app/main/_helpers/x.py", "root", "main"},
        {"app/_helpers/main/x.py", "root", "helpers"},
        {"app/classes/x.py", "test", "classes"},
        {"tools/rules/x.py", "tooling", "rules"},
        {"app/rules/x.py", "root", std::nullopt},
        {"app/Main/x.py", "root", std::nullopt},
        {"types.py", "root", "types"},
        {"main", "root", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(module_role_name(split(test.path), configuration::parse_root_kind(test.root_kind).value()), test.role) << test.path;
    }
}

TEST(UnitRoles, OnlyTheOutermostRoleDirectoryDecidesMain) {
    struct Case {
        std::string path;
        bool under_main;
    };
    // In app/models/main/run.py the outer models directory comes first, so main does not count; in
    // main.py it is a file name, not a directory.
    const std::vector<Case> cases{
        {"app/main/run.py", true},
        {"app/main/classes/run.py", true},
        {"app/_helpers/main/run.py", false},
        {"app/models/main/run.py", false},
        {"main/__init__.py", true},
        {"main.py", false},
        {"app/run.py", false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(is_under_main_directory(split(test.path)), test.under_main) << test.path;
    }
}

}  // namespace
}  // namespace quorv::native
