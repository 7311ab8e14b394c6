/*
 * Pins down the findings for comments, lints, macros, unwraps, comparisons, existence probes and
 * untyped bindings in Rust files. Source text goes either through `GroupRun` with a whole group
 * check, or straight into a single finder whose result `finding_lines` turns into text. Each
 * expected line holds the rule code, the source line and the message. Lists are compared in order,
 * so the sequence of rules is part of what is tested.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

// Short names keep the case table readable; the kind decides which rules apply to a file.
constexpr RustFileKind lib = RustFileKind::lib_entry;
constexpr RustFileKind bin = RustFileKind::bin_entry;
constexpr RustFileKind module = RustFileKind::plain_module;

// The kind is given next to the path and is not derived from it: one case passes
// crates/app/src/a.rs as a library entry. Line numbers in `expected` count from 1 at the start of
// `source`, so adding a line to a source shifts every expectation below it.
struct HygieneCase {
    const char* description;
    const char* path;
    RustFileKind kind;
    const char* source;
    Lines expected;
};

TEST(RustHygiene, SourceFilesReportTheirFindingsInRuleOrder) {
    const HygieneCase cases[] = {
        {"comments: a doc run of three, a lone doc line, standalone comments, four slashes",
         "crates/app/src/a.rs",
         module,
         "/// one\n//! two\n/// three\nfn a() {}\n\n/// lone\n//\n// text\n//// ruler\nfn b() {} // trailing\n",
         {"RSH001 1 doc comment spans 3 lines", "RSH002 7 standalone comments are not allowed",
          "RSH002 8 standalone comments are not allowed"}},
        {"a blank line splits a doc run", "crates/app/src/a.rs", module, "/// a\n\n/// b\nfn a() {}\n", {}},
        {"indentation of tabs, spaces and Unicode white space before comments; other characters are not",
         "crates/app/src/a.rs",
         module,
         "fn a() {\n\t /// one\n\u00a0\t/// two\n\u3000// three\n\u00e9// four\n \u2003 //\n}\n",
         {"RSH001 2 doc comment spans 2 lines", "RSH002 4 standalone comments are not allowed",
          "RSH002 6 standalone comments are not allowed"}},
        {"an unparsable file keeps its text findings only",
         "crates/app/src/a.rs",
         lib,
         "// note\n/// a\n/// b\nfn f( { x.unwrap() }\n",
         {"RSH001 2 doc comment spans 2 lines", "RSH002 1 standalone comments are not allowed"}},
        {"crate root forbids unsafe code among other lints",
         "crates/app/src/lib.rs",
         lib,
         "#![forbid(unsafe_code, missing_docs)]\nmod a;\n",
         {}},
        {"deny is not forbid",
         "crates/app/src/lib.rs",
         lib,
         "#![deny(unsafe_code)]\nmod a;\n",
         {"RSH012 1 crate root does not forbid unsafe code"}},
        {"an outer forbid is not a file attribute",
         "crates/app/src/lib.rs",
         lib,
         "#[forbid(unsafe_code)]\nmod a;\n",
         {"RSH012 1 crate root does not forbid unsafe code"}},
        {"only crate roots need the forbid", "crates/app/src/main.rs", bin, "fn main() {}\n", {}},
        {"lint suppressions anywhere, cfg_attr not",
         "crates/app/src/a.rs",
         module,
         "#![allow(clippy::all)]\n#[allow(dead_code)]\nfn a() {\n    #[expect(unused)]\n    let x = 1;\n}\n"
         "#[cfg_attr(test, allow(unused))]\nfn b() {}\n#[deny(warnings)]\nfn c() {}\n",
         {"RSH013 1 inline lint suppression weakens workspace policy",
          "RSH013 2 inline lint suppression weakens workspace policy",
          "RSH013 4 inline lint suppression weakens workspace policy"}},
        {"printing, panics and assertions in library code; nothing inside macro arguments",
         "crates/app/src/a.rs",
         module,
         "fn a() {\n    std::println!(\"{}\", x.unwrap());\n    dbg!(1);\n    panic!(\"x\");\n"
         "    assert_eq!(x, 5);\n    todo!();\n    format!(\"{}\", 1);\n}\n",
         {"RSH011 2 library code writes to stdio via println!", "RSH011 3 library code writes to stdio via dbg!",
          "RSH003 4 library code invokes panic!", "RSH004 5 library code invokes assert_eq!",
          "RSH003 6 library code invokes todo!"}},
        {"a bin adapter may print but not panic",
         "crates/app/src/bin/tool.rs",
         bin,
         "fn main() {\n    println!(\"x\");\n    unreachable!();\n}\n",
         {"RSH003 3 library code invokes unreachable!"}},
        {"unwraps as methods and as paths, two on one line",
         "crates/app/src/a.rs",
         module,
         "fn a() {\n    x.unwrap(); y.expect(\"m\");\n    Option::unwrap(x);\n    r.unwrap_err();\n"
         "    (f)();\n    x.unwrap_or(1);\n}\n",
         {"RSH010 2 library code calls unwrap()", "RSH010 2 library code calls expect()",
          "RSH010 3 library code calls unwrap()", "RSH010 4 library code calls unwrap_err()"}},
        {"string literals compared by equality only",
         "crates/app/src/a.rs",
         module,
         "fn a() {\n    if x == \"a\" {}\n    if \"b\" != y {}\n    if c == 'c' {}\n    if s < \"z\" {}\n"
         "    if b == b\"x\" {}\n    if r == r\"raw\" {}\n}\n",
         {"RSH007 2 string literal directly controls a comparison",
          "RSH007 3 string literal directly controls a comparison",
          "RSH007 7 string literal directly controls a comparison"}},
        {"numeric literals other than -1, 0 and 1",
         "crates/app/src/a.rs",
         module,
         "fn a() {\n    x > 10;\n    x == 2;\n    y < -3;\n    ratio >= 0.5;\n    x > 1;\n    x == 0;\n"
         "    x != -1;\n    x > (10);\n    x == 0x1;\n    x == 1_000u32;\n    x == 1f32;\n    x + 7;\n}\n",
         {"RSH008 2 non-canonical numeric literal directly controls a comparison",
          "RSH008 3 non-canonical numeric literal directly controls a comparison",
          "RSH008 4 non-canonical numeric literal directly controls a comparison",
          "RSH008 5 non-canonical numeric literal directly controls a comparison",
          "RSH008 11 non-canonical numeric literal directly controls a comparison",
          "RSH008 12 non-canonical numeric literal directly controls a comparison"}},
        {"probes and untyped bindings follow the hygiene findings",
         "crates/app/src/a.rs",
         module,
         "fn a() {\n    let v = Vec::new();\n    if r.is_ok() {}\n    x.unwrap();\n}\n",
         {"RSH010 4 library code calls unwrap()", "RSH005 3 fallible result is converted into an existence probe",
          "RSA103 2 generic local binding `v` has no explicit type"}},
    };
    const GroupRun run;
    for (const HygieneCase& c : cases) {
        // The description is streamed into the failure because all cases share this one assertion.
        EXPECT_EQ(run(check_rust_hygiene, source_file(c.path, c.source), c.kind), c.expected) << c.description;
    }
}

// Test code is judged by a narrower set than library code: the `//` note, `expect`, `panic!`,
// `println!` and the string comparison in this source all pass. The doc run is still reported, at
// its first line.
TEST(RustHygiene, TestFilesReportDocRunsAndUnwrapsOnly) {
    const GroupRun run;
    const auto file = source_file("crates/app/tests/orders/test_place.rs",
                                  "/// a\n/// b\n// note\nfn t() {\n    x.unwrap();\n    y.unwrap_err();\n"
                                  "    z.expect(\"set\");\n    panic!();\n    println!();\n    if a == \"x\" {}\n}\n");
    EXPECT_EQ(run(check_test_unwrap, file, RustFileKind::test_module, false),
              (Lines{"RSH001 1 doc comment spans 2 lines", "RSH010 5 test code calls unwrap()",
                     "RSH010 6 test code calls unwrap()"}));
}

// `ok()` and `is_ok()` count on whatever receiver the table gives them, even inside a closure.
// `unwrap_or_default()` counts only when the receiver is directly a call the finder takes as
// fallible, such as `parse` or `read_to_string`; `map.get(k)` is not one. Parentheses or a `?`
// between the two calls end the match, so `(s.parse()).unwrap_or_default()` gives nothing.
TEST(RustExistenceProbes, FallibleResultsTurnedIntoAnswersOrDefaults) {
    const struct {
        const char* expression;
        bool probe;
    } cases[] = {
        {"value.ok()", true},
        {"fs::metadata(p).is_ok()", true},
        {"fs::read_to_string(p).unwrap_or_default()", true},
        {"s.parse().unwrap_or_default()", true},
        {"serde_json::from_str(s).unwrap_or_default()", true},
        {"(s.parse()).unwrap_or_default()", false},
        {"s.parse()?.unwrap_or_default()", false},
        {"map.get(k).unwrap_or_default()", false},
        {"items.iter().map(|x| x.ok())", true},
    };
    const GroupRun run;
    for (const auto& c : cases) {
        const std::string source = std::string("fn a() {\n    let _ = ") + c.expression + ";\n}\n";
        const Lines expected =
            c.probe ? Lines{"RSH005 2 fallible result is converted into an existence probe"} : Lines{};
        // Calling the finder alone keeps other hygiene rules out of the comparison.
        EXPECT_EQ(testing::finding_lines(existence_probe_findings(source_file("crates/app/src/a.rs", source))),
                  expected)
            << c.expression;
    }
    // A chain yields the probe once, for ok.
    EXPECT_EQ(testing::finding_lines(existence_probe_findings(
                  source_file("crates/app/src/a.rs", "fn a() {\n    a.ok()\n        .unwrap_or_default();\n}\n"))),
              Lines{"RSH005 2 fallible result is converted into an existence probe"});
}

// A binding is reported when its initializer leaves the type open and the `let` gives none. A type
// argument in the call settles it as well: `collect::<Vec<u8>>()` and `Vec::<u8>::new()` pass. So
// does `Config::default()`, which names its type, whereas `Default::default()` does not. Wrappers
// are looked through here, so `s.parse()?` and `(s.parse()).await` are both reported.
TEST(RustUntypedBindings, GenericConstructorsAndConversionsNeedATypedLet) {
    const struct {
        const char* statement;
        // Null means that no finding is expected. The name is the bare identifier, without `mut`
        // or `ref`; a tuple pattern such as `(tx, rx)` has no single name and is not reported.
        const char* flagged_name;
    } cases[] = {
        {"let items = iter.collect();", "items"},
        {"let n = s.parse()?;", "n"},
        {"let n = (s.parse()).await;", "n"},
        {"let items: Vec<u8> = iter.collect();", nullptr},
        {"let items = iter.collect::<Vec<u8>>();", nullptr},
        {"let v = Vec::new();", "v"},
        {"let m = std::collections::HashMap::new();", "m"},
        {"let v = Vec::<u8>::new();", nullptr},
        {"let v = Vec::with_capacity(4);", nullptr},
        {"let d = Default::default();", "d"},
        {"let d = Config::default();", nullptr},
        {"let ch = mpsc::channel();", "ch"},
        {"let (tx, rx) = mpsc::channel();", nullptr},
        {"let cfg = toml::from_str(text)?;", "cfg"},
        {"let cfg = my_format::from_str(text)?;", nullptr},
        {"let mut v = Vec::new();", "v"},
        {"let ref r = Vec::new();", "r"},
        {"let v;", nullptr},
    };
    for (const auto& c : cases) {
        const std::string source = std::string("fn a() {\n    ") + c.statement + "\n}\n";
        // The test for null must come first, since building a `std::string` from a null pointer is
        // undefined behavior.
        const Lines expected =
            c.flagged_name
                ? Lines{std::string("RSA103 2 generic local binding `") + c.flagged_name + "` has no explicit type"}
                : Lines{};
        EXPECT_EQ(testing::finding_lines(untyped_binding_findings(source_file("crates/app/src/a.rs", source))),
                  expected)
            << c.statement;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
