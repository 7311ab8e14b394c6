/*
 * Running the tree groups together through run_tree_groups must give the same findings, in the
 * same order, as calling each group's run alone. One Rust source is loaded under four paths, three
 * for the source pipeline and one for the test pipeline. The separate runs serve as the reference,
 * so no expected text has to be kept when a rule's wording changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_rules/file_group_fixture.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

// Findings of every kind the scanning groups make, one visitor's skipped
// subtrees (use declarations, trait items, nested functions) among them;
// hygiene's line checks beside its tree checks.
constexpr const char* scanned_source = R"(use super::x;
use self::{a, b};
trait T { fn get_value(&self) -> u8; }
fn get_thing(a: &mut u8, b: &mut u8, c: u8, d: u8, e: u8, f: u8, g: u8, h: u8) -> u8 {
    *a += 1;
    fn is_inner(x: &mut u8) -> u8 { *x += 1; 0 }
    super::y::z();
    // a standalone comment
    let v = std::fs::read("p").ok();
    println!("{}", "x" == "y");
    v.unwrap();
    0
}
impl S { fn to_text(&self) {} fn iter_all(&mut self, v: &mut Vec<u8>) { v.push(1); } }
)";

// A file's tree groups with a shared walk find what each finds alone, in
// the order of the groups, in both pipelines.
TEST(RustTreeScans, SharedWalkFindsWhatEachGroupFindsAlone) {
    const testing::GroupRun run;
    const struct {
        std::string path;
        std::span<const FileGroup> text_groups;
        std::span<const FileGroup> tree_groups;
        RustFileKind kind;
        bool source_side;
    } cases[] = {
        {"crates/app/src/main/flow.rs", source_text_groups(), source_tree_groups(), RustFileKind::plain_module, true},
        {"crates/app/src/_helpers/util.rs", source_text_groups(), source_tree_groups(), RustFileKind::plain_module,
         true},
        {"crates/app/src/lib.rs", source_text_groups(), source_tree_groups(), RustFileKind::lib_entry, true},
        {"crates/app/tests/flow.rs", test_text_groups(), test_tree_groups(), RustFileKind::test_harness, false},
    };
    for (const auto& c : cases) {
        const rust::RustSourceFile file = testing::source_file(c.path, scanned_source);
        // Without a syntax tree both sides could come out empty and compare equal, so the test
        // stops here if loading gave none.
        ASSERT_TRUE(file.syntax_tree) << c.path;
        const std::filesystem::path source_root = run.repository_root / file.source_root;
        const FileGroupInput input{run.repository_root, source_root,      file,  c.kind,
                                   run.policy,          run.dependencies, false, c.source_side};
        // The text groups stand before the tree groups, and the reference below is collected in
        // this order, which the shared run has to reproduce.
        const std::span<const FileGroup> lists[] = {c.text_groups, c.tree_groups};
        Findings alone;
        std::size_t scanned = 0;
        for (std::span<const FileGroup> list : lists) {
            for (const FileGroup& group : list) {
                const Findings found = group.run(input);
                // Counts findings only from groups that have a scan callback, as those are the
                // ones a shared walk can serve.
                if (group.scan != nullptr) scanned += found.size();
                alone.insert(alone.end(), found.begin(), found.end());
            }
        }
        // Guards against an empty comparison: the sample source must make at least one scanning
        // group report something in each case.
        EXPECT_GT(scanned, 0u) << c.path;
        Findings shared;
        run_tree_groups(lists, input, shared);
        // The text form is compared first because it reads well in a failure message; the next
        // check compares the finding objects themselves.
        EXPECT_EQ(testing::finding_lines(shared), testing::finding_lines(alone)) << c.path;
        EXPECT_EQ(shared, alone) << c.path;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
