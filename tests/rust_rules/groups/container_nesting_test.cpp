/*
 * Checks the layout rules for _helpers and main containers, using lists of file paths whose texts
 * are empty, so paths alone decide the outcome. Each list passes through the crate fixture into
 * check_container_nesting, and the resulting strings must match in content and order. The first
 * test keeps the default limits, while the second lowers them in the run's policy.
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

// Yields m0.rs up to m(count - 1).rs. The names hold no underscore, so eleven of them in _helpers
// trigger the limit finding without a shared-prefix finding beside it.
Lines numbered(const std::string& directory, int count) {
    Lines paths;
    for (int i = 0; i < count; ++i) paths.push_back(directory + "/m" + std::to_string(i) + ".rs");
    return paths;
}

// The first list is taken by value so that it can be extended and returned; its entries stay ahead
// of those of the second.
Lines joined(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RustContainerNesting, ContainersStayFlatAndBounded) {
    const struct {
        const char* description;
        // Seven numbered files plus types, errors, models and constants make 11 direct modules,
        // since mod.rs is left out. In orders/main/_helpers/x.rs the container is orders/main, and
        // _helpers counts as a bucket inside it, which is why y.rs beside it makes a mix.
        Lines files;
        // One container yields at most one line per code here: with a nested file and eleven
        // direct ones, only the nesting is reported. For prefixes, parse.rs does not add to the
        // three parse_ files, and when load and save both reach three, load wins as the smaller
        // text.
        Lines expected;
    } cases[] = {
        {"eleven direct helpers",
         numbered("billing/_helpers", 11),
         {"RSR301 crates/app/src/billing/_helpers container holds 11 direct modules; the limit is 10"}},
        {"ten direct helpers", numbered("billing/_helpers", 10), {}},
        {"twenty-one direct entry modules",
         numbered("billing/main", 21),
         {"RSR302 crates/app/src/billing/main container holds 21 direct modules; the limit is 20"}},
        {"mod.rs is not counted, role files are",
         joined(numbered("billing/_helpers", 7),
                {"billing/_helpers/mod.rs", "billing/_helpers/types.rs", "billing/_helpers/errors.rs",
                 "billing/_helpers/models.rs", "billing/_helpers/constants.rs"}),
         {"RSR301 crates/app/src/billing/_helpers container holds 11 direct modules; the limit is 10"}},
        {"nested modules, once per file before deduplication",
         {"billing/main/api/v1/handler.rs", "billing/main/api/v1/other.rs"},
         {"RSR302 crates/app/src/billing/main container nests modules beyond one grouping level"}},
        {"direct modules beside buckets",
         {"billing/main/a.rs", "billing/main/b/c.rs"},
         {"RSR302 crates/app/src/billing/main container mixes direct modules with grouped buckets"}},
        {"buckets alone", {"billing/main/b/c.rs", "billing/main/b/mod.rs"}, {}},
        {"one finding of a code per container: nesting comes before the limit",
         joined({"billing/_helpers/a/b/c.rs"}, numbered("billing/_helpers", 11)),
         {"RSR301 crates/app/src/billing/_helpers container nests modules beyond one grouping level"}},
        {"only the first container segment counts",
         {"orders/main/_helpers/x.rs", "orders/main/y.rs"},
         {"RSR302 crates/app/src/orders/main container mixes direct modules with grouped buckets"}},
        {"three helpers share a prefix",
         {"_helpers/parse_a.rs", "_helpers/parse_b.rs", "_helpers/parse.rs", "_helpers/parse_c.rs"},
         {"RSR308 crates/app/src/_helpers 3 sibling modules share the parse prefix"}},
        {"two share a prefix", {"_helpers/parse_a.rs", "_helpers/parse_b.rs"}, {}},
        {"an empty prefix",
         {"_helpers/_a.rs", "_helpers/_b.rs", "_helpers/_c.rs"},
         {"RSR308 crates/app/src/_helpers 3 sibling modules share the  prefix"}},
        {"prefixes in a main container or a bucket",
         {"main/parse_a.rs", "main/parse_b.rs", "main/parse_c.rs", "_helpers/parsing/parse_a.rs",
          "_helpers/parsing/parse_b.rs", "_helpers/parsing/parse_c.rs"},
         {}},
        {"two prefixes in one container: the smaller one stays",
         {"_helpers/load_a.rs", "_helpers/save_a.rs", "_helpers/load_b.rs", "_helpers/save_b.rs", "_helpers/load_c.rs",
          "_helpers/save_c.rs"},
         {"RSR308 crates/app/src/_helpers 3 sibling modules share the load prefix"}},
        {"files outside containers", {"lib.rs", "billing/mod.rs", "billing/ledger/post.rs", "main.rs"}, {}},
    };
    const CrateRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_container_nesting, empty_files(c.files)), c.expected) << c.description;
}

TEST(RustContainerNesting, ConfiguredLimitsApplyPerContainerKind) {
    CrateRun run;
    // Both containers hold two files. Two exceeds the limit of 1 for _helpers, but equals the
    // limit of 2 for main and passes, so swapping the two policy fields inside the rule would move
    // the finding to the other container.
    run.policy.max_direct_modules = 1;
    run.policy.max_bucket_modules = 2;
    EXPECT_EQ(
        run(check_container_nesting, empty_files({"a/_helpers/x.rs", "a/_helpers/y.rs", "a/main/x.rs", "a/main/y.rs"})),
        (Lines{"RSR301 crates/app/src/a/_helpers container holds 2 direct modules; the limit is 1"}));
}

}  // namespace
}  // namespace quorv::rust_rules
