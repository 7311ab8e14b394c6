/*
 * These tests exercise check_rust_test_layout, which judges a test file by its kind, its path and
 * its top-level items. The first table passes harness, test_types and helpers files; the second
 * passes topic files, whose findings also depend on the siblings found in a workspace written to
 * disk. Both compare complete finding lists, so an extra or reordered finding fails a row too.
 */
#include <gtest/gtest.h>

#include "rust/rust_workspace_fixture.hpp"
#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

TEST(RustTestLayout, HarnessTypesAndHelpersFiles) {
    const struct {
        const char* path;
        RustFileKind kind;
        const char* source;
        Lines expected;
    } cases[] = {
        {"crates/app/tests/orders.rs",
         RustFileKind::test_harness,
         "#[path = \"orders/test_place.rs\"]\nmod test_place;\n",
         {}},
        {"crates/app/tests/orders.rs",
         RustFileKind::test_harness,
         "mod test_place;\n#[path = \"x.rs\"]\nmod body {}\n",
         {"RST101 1 harness modules must be #[path] declarations without bodies",
          "RST101 3 harness modules must be #[path] declarations without bodies"}},
        {"crates/app/tests/orders.rs",
         RustFileKind::test_harness,
         "use app::orders;\n",
         {"RST101 1 test harness files may contain module declarations only"}},
        {"crates/app/tests/orders.rs",
         RustFileKind::test_harness,
         "#[test]\nfn smoke() {}\nfn plain() {}\n",
         {"RST004 1 runtime test is not nested beneath a source area",
          "RST101 1 test harness files may contain module declarations only",
          "RST101 3 test harness files may contain module declarations only"}},
        {"crates/app/tests/orders/test_types.rs",
         RustFileKind::test_types_file,
         "struct PlaceTestCase {\n    description: &'static str,\n    expected_total: u32,\n}\nstruct Fixture;\n",
         {}},
        {"crates/app/tests/orders/test_types.rs",
         RustFileKind::test_types_file,
         "struct PlaceTestCase {\n    description: &'static str,\n}\nstruct CancelTestCase(u8);\n",
         {"RST202 1 PlaceTestCase lacks an expected_ field", "RST201 4 CancelTestCase lacks a description field",
          "RST202 4 CancelTestCase lacks an expected_ field"}},
        {"crates/app/tests/orders/helpers.rs",
         RustFileKind::test_helpers_file,
         "pub struct Clock;\nfn setup() {}\n",
         {"RST203 1 struct Clock declared outside test_types.rs"}},
    };
    const GroupRun run;
    // Rows have no description, so the source itself labels a failure.
    for (const auto& c : cases)
        EXPECT_EQ(run(check_rust_test_layout, source_file(c.path, c.source), c.kind, false), c.expected) << c.source;
}

TEST(RustTestLayout, TopicFilesOnDisk) {
    rust::testing::WorkspaceFixture fixture;
    // Only orders gets a test_types.rs, which is why RST204 appears for topics in bare and not for
    // those in orders. The topic files are not written; their text goes straight to source_file.
    fixture.write_all({{"crates/app/tests/orders/test_types.rs", ""}, {"crates/app/tests/bare/x.rs", ""}});
    const struct {
        const char* path;
        const char* source;
        Lines expected;
    } cases[] = {
        {"crates/app/tests/orders/test_place.rs", "#[test]\nfn places() {}\n", {}},
        {"crates/app/tests/orders/place.rs", "", {"RST301 - test topic filename does not start with test_"}},
        {"crates/app/tests/orders/test.rs", "", {"RST301 - test topic filename does not start with test_"}},
        {"crates/app/tests/bare/test_place.rs", "", {"RST204 - test topic has no sibling test_types.rs"}},
        {"crates/app/tests/bare/place.rs",
         "struct Case;\n",
         {"RST203 1 struct Case declared outside test_types.rs",
          "RST301 - test topic filename does not start with test_",
          "RST204 - test topic has no sibling test_types.rs"}},
        {"crates/app/tests/orders/test_place.rs",
         "use super::fixtures;\nuse self::data::*;\nuse {super::a};\nuse app::x;\nconst TEST_CASES: [u8; 0] = [];\n"
         "fn setup() {}\nconst EARLY: u8 = 0;\n#[test]\nfn places() {}\nconst LIMIT: u32 = 3;\n"
         "const TEST_CASES: u8 = 0;\n#[rt::test]\nasync fn later() {}\nstatic S: u8 = 0;\n",
         {"RST102 1 test uses a relative import", "RST102 2 test uses a relative import",
          "RST401 5 module-level TEST_CASES arrays hide cases from their test", "RST103 6 setup is not a test function",
          "RST105 10 constant declared after the first test function",
          "RST401 11 module-level TEST_CASES arrays hide cases from their test",
          "RST105 11 constant declared after the first test function", "RST103 13 later is not a test function"}},
    };
    GroupRun run;
    // Has to be the same root that source_file receives below, so that the sibling lookup happens
    // inside the fixture's directory.
    run.repository_root = fixture.root();
    for (const auto& c : cases)
        EXPECT_EQ(run(check_rust_test_layout, source_file(c.path, c.source, fixture.root()), RustFileKind::test_module,
                      false),
                  c.expected)
            << c.path << "\n"
            << c.source;
}

}  // namespace
}  // namespace quorv::rust_rules
