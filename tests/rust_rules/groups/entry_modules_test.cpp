/*
 * Runs check_entry_modules on single files and compares the rendered findings with expected lines.
 * One test varies path, file kind and ownership roots to see where implementation modules may
 * live; the other keeps one path below a main directory and varies the source to see what an entry
 * module may hold.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// The dash takes the place of the line number, since this finding concerns the file's location and
// not a line in it.
constexpr const char* outside_container = "RSR304 - implementation module outside a role container";

// Depth is measured from the ownership root. Below crates/app/src, orders/place.rs passes but
// orders/pricing/rules.rs is one directory too deep; with crates/app/src/orders as the root the
// same file passes. A root in another crate leaves the file alone, while an empty list still
// reports it.
TEST(RustEntryModules, ImplementationModulesBelowTheirOwnershipRoot) {
    const struct {
        std::vector<std::string> ownership_roots;
        const char* path;
        RustFileKind kind;
        Lines expected;
    } cases[] = {
        {{"crates/app/src"}, "crates/app/src/orders/place.rs", RustFileKind::plain_module, {}},
        {{"crates/app/src"}, "crates/app/src/orders/pricing/rules.rs", RustFileKind::plain_module, {outside_container}},
        {{"crates/app/src"}, "crates/app/src/orders/pricing/mod.rs", RustFileKind::mod_file, {}},
        {{"crates/app/src"}, "crates/app/src/orders/pricing/types.rs", RustFileKind::plain_module, {}},
        {{"crates/app/src"}, "crates/app/src/orders/_helpers/pricing/rules.rs", RustFileKind::plain_module, {}},
        {{"crates/app/src/orders"}, "crates/app/src/orders/pricing/rules.rs", RustFileKind::plain_module, {}},
        {{"crates/other/src"}, "crates/app/src/orders/pricing/rules.rs", RustFileKind::plain_module, {}},
        {{}, "crates/app/src/orders/pricing/rules.rs", RustFileKind::plain_module, {outside_container}},
        {{}, "crates/app/src/bin/deep/tool/x.rs", RustFileKind::bin_entry, {}},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh run because the next line changes its policy.
        GroupRun run;
        run.policy.ownership_roots = c.ownership_roots;
        EXPECT_EQ(run(check_entry_modules, source_file(c.path, ""), c.kind), c.expected) << c.path;
    }
}

// One visible function is required, and pub(crate) counts as visible. Two private functions pass
// and three are reported. When both counts are off, the visible one is reported first.
TEST(RustEntryModules, EntryModulesHoldOneVisibleEntryAndFewPhases) {
    const struct {
        const char* source;
        Lines expected;
    } cases[] = {
        {"use super::x;\npub fn place() {}\nfn a() {}\nfn b() {}\n", {}},
        {"pub fn place() {}\nfn a() {}\nfn b() {}\nfn c() {}\n", {"RSR401 - entry module defines 3 private functions"}},
        {"pub fn place() {}\npub(crate) fn cancel() {}\n", {"RSR401 - entry module exposes 2 functions"}},
        {"fn a() {}\n", {"RSR401 - entry module exposes 0 functions"}},
        {"#[derive(Debug)]\nstruct Order;\npub fn place() {}\n",
         {"RSR401 1 entry modules may contain only imports and functions"}},
        {"fn a() {}\nfn b() {}\nfn c() {}\n",
         {"RSR401 - entry module exposes 0 functions", "RSR401 - entry module defines 3 private functions"}},
    };
    const GroupRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_entry_modules, source_file("crates/app/src/orders/main/place.rs", c.source),
                      RustFileKind::plain_module),
                  c.expected)
            << c.source;
    // An index file in a main directory is not held to these rules: the struct alone would be
    // reported in place.rs.
    EXPECT_EQ(run(check_entry_modules, source_file("crates/app/src/orders/main/mod.rs", "struct X;\n"),
                  RustFileKind::mod_file),
              Lines{});
}

}  // namespace
}  // namespace quorv::rust_rules
