/*
 * Pins how the parts of a module path give the module its role, and how roles are written as text.
 * The file name is considered first and then the directories from the outside in, so a nested role
 * directory cannot override the one around it. The main-directory check follows the same
 * outermost-first rule but looks at directories alone.
 */
#include "python_rules/engine/unit_roles.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::python_rules {
namespace {

// At the last part find gives npos, which substr takes as "the rest", so the part is stored before
// the loop ends. Even an empty path yields one part.
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    while (true) {
        std::size_t slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        path.remove_prefix(slash + 1);
    }
}

TEST(UnitRoles, RoleFromFileNameThenOutermostRoleDirectory) {
    using configuration::RootKind;
    struct Case {
        std::string path;
        RootKind root_kind;
        std::optional<ModuleRole> role;
    };
    // In app/main/types.py the file name beats the directory, and swapping main and _helpers swaps
    // the role. A rules directory gives a role under tooling but not in runtime code. Matching is
    // case-sensitive, and a final part called main is a file, not a directory.
    const std::vector<Case> cases{
        {"app/billing/models.py", RootKind::Runtime, ModuleRole::Models},
        {"app/main/types.py", RootKind::Runtime, ModuleRole::Types},
        {"app/main/_helpers/x.py", RootKind::Runtime, ModuleRole::Main},
        {"app/_helpers/main/x.py", RootKind::Runtime, ModuleRole::Helpers},
        {"app/classes/x.py", RootKind::Test, ModuleRole::Classes},
        {"tools/rules/x.py", RootKind::Tooling, ModuleRole::Rules},
        {"app/rules/x.py", RootKind::Runtime, std::nullopt},
        {"app/Main/x.py", RootKind::Runtime, std::nullopt},
        {"types.py", RootKind::Runtime, ModuleRole::Types},
        {"main", RootKind::Runtime, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(module_role(split(test.path), test.root_kind), test.role) << test.path;
    }
}

// The wire names key the `[roles]` thresholds: they must not drift, and
// only they read back to a role.
TEST(UnitRoles, WireNamesReadBackToTheirRole) {
    const struct {
        ModuleRole role;
        std::string_view name;
    } cases[] = {
        {ModuleRole::Types, "types"},           {ModuleRole::Models, "models"}, {ModuleRole::Constants, "constants"},
        {ModuleRole::Exceptions, "exceptions"}, {ModuleRole::Main, "main"},     {ModuleRole::Classes, "classes"},
        {ModuleRole::Helpers, "helpers"},       {ModuleRole::Rules, "rules"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(module_role_name(test.role), test.name);
        EXPECT_EQ(parse_module_role(test.name), test.role) << test.name;
    }
    // Directory and file spellings are not wire names: _helpers marks a directory, but the role
    // reads back only from helpers.
    for (std::string_view text : {"", "_helpers", "types.py", "Main", "model"}) {
        EXPECT_FALSE(parse_module_role(text).has_value()) << text;
    }
}

TEST(UnitRoles, OnlyTheOutermostRoleDirectoryDecidesMain) {
    struct Case {
        std::string path;
        bool under_main;
    };
    // In app/_helpers/main/run.py the outer _helpers has already decided, so the inner main does
    // not count; in app/main/classes/run.py it is the other way round.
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
}  // namespace quorv::python_rules
