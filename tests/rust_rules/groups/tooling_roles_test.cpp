/*
 * Single file paths beneath a tooling source root go through check_rust_tooling_roles, and the
 * codes earned by each location and filename are compared. Rows list bare codes, which the loop
 * expands into full finding lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_rules/crate_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::CrateRun;
using testing::empty_files;
using Lines = std::vector<std::string>;

TEST(RustToolingRoles, ToolingSourcesSitInExplicitRoles) {
    const struct {
        const char* file;
        Lines codes;
    } cases[] = {
        {"rules/main/check.rs", {}},
        {"rules/types.rs", {}},
        {"rules/check.rs", {"RSR704", "RSR705"}},
        {"rules/rsr310.rs", {"RSR704", "RSR705", "RSR706"}},
        {"rules/_helpers/RSL104.rs", {"RSR706"}},
        {"rules/_helpers/rsl104_checks.rs", {}},
        {"rules/_helpers/rs1104.rs", {}},
        {"lib.rs", {}},
        {"main.rs", {}},
        {"bin/tool.rs", {}},
        {"billing/mod.rs", {}},
        {"helpers.rs", {"RSR705"}},
        {"billing/lib.rs", {"RSR705"}},
        {"billing/util/x.rs", {"RSR705"}},
        {"billing/_helpers/x.rs", {}},
    };
    const std::string root = "tools/gen/src";
    for (const auto& c : cases) {
        CrateRun run;
        run.root = root;
        Lines expected;
        const std::string path = root + "/" + c.file;
        // Codes must be listed in the order the group reports them, because the vectors are
        // compared element by element.
        for (const std::string& code : c.codes) {
            // Any code other than RSR704 and RSR705 falls through to the RSR706 text, so a row
            // with a further code needs its own branch here.
            const char* message = code == "RSR704" ? "tooling rules/ implementation bypasses an explicit role boundary"
                                  : code == "RSR705" ? "tooling package contains source outside an explicit role"
                                                     : "rule module filename repeats one rule code instead of naming "
                                                       "its policy";
            expected.push_back(code + " " + path + " " + message);
        }
        EXPECT_EQ(run(check_rust_tooling_roles, empty_files({c.file}), true), expected) << c.file;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
