/*
 * Checks that a Rust entry module below a main directory is reported when a directory of the same
 * name stands beside it. The cases supply file paths alone, so the outcome rests on the layout:
 * issue.rs collides with issue/, but not with issue_x/.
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

TEST(RustMainEntryCollision, EntryModulesAreNotShadowedByDirectories) {
    const struct {
        const char* description;
        Lines files;
        Lines expected;
        // Cases that omit the root use this one. The last case overrides it with crates/main/src,
        // where the crate's own directory supplies the `main` segment and billing/issue.rs is
        // reported without a main directory of its own.
        const char* root = "crates/app/src";
    } cases[] = {
        {"an entry beside a directory of its name",
         {"billing/main/issue.rs", "billing/main/issue/render.rs"},
         {"RSR405 crates/app/src/billing/main/issue.rs main entry name collides with a same-named module directory"}},
        {"mod.rs never collides", {"billing/main/mod.rs", "billing/main/mod/x.rs"}, {}},
        {"outside a main directory", {"billing/helpers/issue.rs", "billing/helpers/issue/render.rs"}, {}},
        {"a longer name is another directory", {"billing/main/issue.rs", "billing/main/issue_x/render.rs"}, {}},
        {"a crate directory named main",
         {"billing/issue.rs", "billing/issue/render.rs"},
         {"RSR405 crates/main/src/billing/issue.rs main entry name collides with a same-named module directory"},
         "crates/main/src"},
    };
    for (const auto& c : cases) {
        CrateRun run;
        run.root = c.root;
        EXPECT_EQ(run(check_main_entry_collision, empty_files(c.files)), c.expected) << c.description;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
