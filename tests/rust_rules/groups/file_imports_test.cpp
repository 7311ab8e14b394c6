/*
 * Runs check_file_imports on single files and compares the rendered findings with expected lines.
 * The tests cover relative path roots and wildcards, imports that reach into another domain's
 * _helpers, and uses of raw parser crates in restricted paths. The parser tests change the policy
 * of a GroupRun between calls, so there the order of the assignments matters; the first two tests
 * leave it at its defaults.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// The line number 1 is part of both constants, so rows whose import sits on another line spell out
// the full text.
constexpr const char* super_root = "RSL001 1 use path starts with super";
constexpr const char* glob = "RSL002 1 wildcard import hides the names a module depends on";

TEST(RustFileImports, RelativeRootsAndGlobs) {
    const struct {
        const char* source;
        Lines expected;
    } cases[] = {
        {"use super::*;\n", {super_root, glob}},
        {"use self::x;\n", {"RSL001 1 use path starts with self"}},
        {"use super::super::x;\n", {"RSL001 1 use path starts with super"}},
        {"use self::{a, b};\n", {"RSL001 1 use path starts with self"}},
        {"use {self::a, super::b};\n", {}},
        {"use crate::x;\nuse std::x;\nuse other_crate::x;\nuse local_module::x;\nuse a::{b as c};\n", {}},
        {"use a::{b, c::*, d::*};\n", {glob}},
        {"#[cfg(x)]\npub use\n    super::{\n        a,\n    };\n", {"RSL001 2 use path starts with super"}},
        {"fn f() {\n    use super::*;\n}\nmod tests {\n    use super::*;\n}\n",
         {"RSL001 2 use path starts with super", "RSL002 2 wildcard import hides the names a module depends on",
          "RSL001 5 use path starts with super", "RSL002 5 wildcard import hides the names a module depends on"}},
    };
    const GroupRun run;
    for (const auto& c : cases) {
        EXPECT_EQ(run(check_file_imports, source_file("crates/app/src/a.rs", c.source), RustFileKind::plain_module),
                  c.expected)
            << c.source;
        // The same rules hold in test files.
        EXPECT_EQ(run(check_file_imports, source_file("crates/app/tests/area/test_a.rs", c.source),
                      RustFileKind::test_module, false),
                  c.expected)
            << c.source;
    }
}

// The domain is the path between crate and the first _helpers, and a file may use those helpers
// only from inside that directory. So billing/main/charge.rs may import crate::billing::_helpers,
// but billing.rs, which lies beside the directory, may not. Each imported name counts: {fees,
// taxes} gives two equal lines. A crate::_helpers path has no domain and passes, and so do imports
// in test files.
TEST(RustFileImports, HelperInternalsOfAnotherDomain) {
    const struct {
        const char* path;
        const char* source;
        // Sets the last argument of the run and also picks the file kind, plain_module or
        // test_module.
        bool source_side;
        Lines expected;
    } cases[] = {
        {"crates/app/src/billing/main/charge.rs", "use crate::billing::_helpers::fees;\n", true, {}},
        {"crates/app/src/billing/main/charge.rs",
         "use crate::shipping::_helpers::fees;\n",
         true,
         {"RSL101 1 imports helper internals of the shipping domain"}},
        {"crates/app/src/billing.rs",
         "use crate::billing::_helpers::fees;\n",
         true,
         {"RSL101 1 imports helper internals of the billing domain"}},
        {"crates/app/src/orders/x.rs",
         "use crate::billing::payments::_helpers::{fees, taxes};\n",
         true,
         {"RSL101 1 imports helper internals of the billing/payments domain",
          "RSL101 1 imports helper internals of the billing/payments domain"}},
        {"crates/app/src/a/b/x.rs", "use crate::a::b::_helpers::c::_helpers::d;\n", true, {}},
        {"crates/app/src/orders/x.rs", "use crate::_helpers::x;\nuse crate::billing::x;\n", true, {}},
        {"crates/app/src/orders/x.rs", "use super::_helpers::x;\n", true, {"RSL001 1 use path starts with super"}},
        {"crates/app/tests/orders/test_x.rs", "use crate::shipping::_helpers::fees;\n", false, {}},
    };
    const GroupRun run;
    for (const auto& c : cases)
        EXPECT_EQ(run(check_file_imports, source_file(c.path, c.source),
                      c.source_side ? RustFileKind::plain_module : RustFileKind::test_module, c.source_side),
                  c.expected)
            << c.path << ": " << c.source;
}

TEST(RustFileImports, RawParserCratesInRestrictedFiles) {
    GroupRun run;
    run.policy.raw_parser_packages = {"parser-core"};
    // Links the package name parser-core to the name parser_core used in Rust paths. The sources
    // contain the second, the findings print the first.
    run.dependencies.push_back(rust::WorkspaceDependency{"parser-core", "parser_core", {}, {}, true});
    const char* every_form =
        "use parser_core::File;\n"
        "extern crate parser_core;\n"
        "fn f(x: u8) -> parser_core::Tree {\n"
        "    parser_core::parse(x);\n"
        "}\n"
        "#[derive(parser_core::Node)]\n"
        "struct S;\n"
        "emit! { parser_core::Item }\n"
        "fn g() { let v: Vec<parser_core::Node> = a::<parser_core::X>(); }\n"
        "use parser_core::{A, B}; use parser_core::C;\n";
    const Lines all_lines = [] {
        Lines lines;
        for (int line : {1, 2, 3, 4, 6, 8, 9, 10})
            lines.push_back("RSL102 " + std::to_string(line) +
                            " restricted module accesses raw parser crate parser-core");
        return lines;
    }();
    const struct {
        const char* path;
        RustFileKind kind;
        bool source_side;
        // For a source file the entry rules covers the directory src/rules but not the file
        // src/rules.rs. For a test file the same entry matches nothing, and the path from the
        // repository root is needed.
        std::vector<std::string> restricted;
        Lines expected;
    } cases[] = {
        {"crates/engine/src/rules/apply.rs", RustFileKind::plain_module, true, {"rules"}, all_lines},
        {"crates/engine/src/rules.rs", RustFileKind::plain_module, true, {"rules"}, {}},
        {"crates/engine/tests/rules/test_apply.rs", RustFileKind::test_module, false, {"rules"}, {}},
        {"crates/engine/tests/rules/test_apply.rs",
         RustFileKind::test_module,
         false,
         {"crates/engine/tests/rules"},
         all_lines},
        {"crates/engine/src/rules/apply.rs", RustFileKind::plain_module, true, {}, {}},
    };
    for (const auto& c : cases) {
        // The run is shared by all rows, so this must be set for each one. The last row leaves the
        // list empty, which is why it is filled again after the loop.
        run.policy.raw_parser_restricted_paths = c.restricted;
        EXPECT_EQ(run(check_file_imports, source_file(c.path, every_form), c.kind, c.source_side), c.expected)
            << c.path;
    }

    // Names that are declarations or bindings are no paths; a local named
    // like the package is one when it is used.
    run.policy.raw_parser_restricted_paths = {"rules"};
    run.policy.raw_parser_packages = {"parser_core", "syn"};
    EXPECT_EQ(run(check_file_imports,
                  source_file("crates/engine/src/rules/a.rs",
                              "fn parser_core() {}\nfn f(parser_core: u8) {\n    let parser_core = 1;\n"
                              "    match v { parser_core => {} }\n    g(parser_core);\n}\n"
                              "struct T { parser_core: u8 }\nfn h() { syn::x(); parser_core::y(); }\n"),
                  RustFileKind::plain_module),
              (Lines{"RSL102 5 restricted module accesses raw parser crate parser_core",
                     "RSL102 8 restricted module accesses raw parser crate syn",
                     "RSL102 8 restricted module accesses raw parser crate parser_core"}));
}

// Only the package list is emptied; the restricted paths stay as GroupRun sets them up.
TEST(RustFileImports, PackagesOffReportsNothing) {
    GroupRun run;
    run.policy.raw_parser_packages = {};
    EXPECT_EQ(run(check_file_imports, source_file("crates/engine/src/rules/a.rs", "use parser_core::A;\n"),
                  RustFileKind::plain_module),
              Lines{});
}

}  // namespace
}  // namespace quorv::rust_rules
