/*
 * Checks extract_rust_units, which takes a path, a text and a switch for including tests, and
 * returns units, a parsed flag and path prefixes to exclude. Unlike the Python and web extractors
 * it keeps type annotations, as tokens of their own. The path matters only for the prefixes: a
 * test module declared without a body names files elsewhere, and where those lie depends on the
 * declaring file. Token texts depend on the extraction result, so a result has to outlive its use.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dupes/units/rust_units.hpp"
#include "dupes/units/units_test_support.hpp"
#include "support/text.hpp"

namespace quorv::dupes {
namespace {

using test_support::names_of;

TEST(RustUnits, NormalisedTokens) {
    struct Case {
        const char* label;
        std::string source;
        std::string normalised;
        // Left empty where only the normalised form is of interest; the loop then skips the raw
        // comparison.
        std::string raw;
    };
    // Rows worth a second look: << is split into two < tokens while <<= stays whole. A name called
    // with explicit type arguments, a::<u8>(), becomes $id, but new in Vec::new() is kept. The
    // underscore counts as a name. The outer doc comment and the #[doc] attribute before the let
    // leave nothing behind, whereas the inner doc comment turns into the tokens of an attribute.
    const Case cases[] = {
        {"the worked example", "fn add(a: i32, b: i32) -> i32 { a + b }",
         "fn $id ( $id : $id , $id : $id ) -> $id { $id + $id }", "fn add ( a : i32 , b : i32 ) -> i32 { a + b }"},
        {"called names and macros stay", "fn f(x: Vec<u8>) { foo(x.len()); println!(\"{}\", Some(1)); Vec::new(); }",
         "fn $id ( $id : $id < $id > ) { foo ( $id . len ( ) ) ; println ! ( $str , Some ( $num ) ) ; $id :: new ( ) "
         "; }",
         ""},
        {"lifetimes", "fn f<'a>(s: &'a str) -> &'a str { s }",
         "fn $id < $life > ( $id : & $life $id ) -> & $life $id { $id }",
         "fn f < 'a > ( s : & 'a str ) -> & 'a str { s }"},
        {"literals", "fn f() { (42, 1.5e3, b'x', b\"b\", br\"r\", \"s\", r\"t\", c\"c\", 'c'); }",
         "fn $id ( ) { ( $num , $num , $byte , $bstr , $bstr , $str , $str , $str , $char ) ; }", ""},
        {"joined operators and shifts",
         "fn f(x: u8) { let _ = x<<2; x <<= 1; a::<u8>(); for _ in 0..=3 {} let y =- 1; }",
         "fn $id ( $id : $id ) { let $id = $id < < $num ; $id <<= $num ; $id :: < $id > ( ) ; for $id in $num ..= "
         "$num { } let $id = - $num ; }",
         ""},
        {"doc comments inside bodies", "fn f() {\n    /// outer\n    #[doc = \"x\"]\n    let a = 1;\n    //! inner\n}",
         "fn $id ( ) { let $id = $num ; # ! [ $id = $str ] }", ""},
        {"qualifiers stay outside", "pub async unsafe fn f() {}", "fn $id ( ) { }", "fn f ( ) { }"},
    };
    for (const Case& c : cases) {
        ExtractedUnits extracted = extract_rust_units("src/lib.rs", c.source, false);
        ASSERT_TRUE(extracted.parsed) << c.label;
        // Guards the units[0] accesses below.
        ASSERT_EQ(extracted.units.size(), 1u) << c.label;
        EXPECT_EQ(support::join(extracted.units[0].tokens, " "), c.normalised) << c.label;
        if (!std::string(c.raw).empty()) {
            EXPECT_EQ(support::join(extracted.units[0].raw_tokens, " "), c.raw) << c.label;
        }
    }
    // The arrow is one token: fn, name, ten for the parameter list with its parentheses up to the
    // arrow, then the arrow, the return type and five for the body would miscount, so the figure
    // is best checked against the first row's normalised text.
    EXPECT_EQ(extract_rust_units("src/lib.rs", cases[0].source, false).units[0].tokens.size(), 18u);
}

TEST(RustUnits, WhichItemsBecomeUnits) {
    struct Case {
        const char* label;
        std::string source;
        bool include_tests;
        std::vector<std::string> names;
    };
    // Methods are named after their owner, as in Stack::push, and references are looked through; a
    // tuple owner has no name, so go stands alone. Modules add nothing, hence deep and not
    // a::b::deep. A function without a body gives no unit. Only the plain cfg(test) hides a module
    // here: all(test, unix) and not(test) leave theirs visible.
    const Case cases[] = {
        {"impl methods by owner",
         "struct Stack<T>(Vec<T>);\nimpl<T> Stack<T> { fn push(&mut self) {} const N: u8 = 1; }",
         false,
         {"Stack::push"}},
        {"reference and tuple owners",
         "impl Show for &Point { fn show(&self) {} }\nimpl X for (u8, u8) { fn go() {} }",
         false,
         {"Point::show", "go"}},
        {"trait default methods only",
         "trait Shape { fn area(&self) -> f64 { 0.0 } fn sides(&self) -> u8; }",
         false,
         {"Shape::area"}},
        {"inline modules at any depth",
         "mod a { mod b { fn deep() {} } }\nfn top() { fn nested() {} }",
         false,
         {"deep", "top"}},
        {"test functions", "#[test]\nfn t() {}\n#[tokio::test]\nasync fn u() {}\nfn kept() {}", false, {"kept"}},
        {"test functions with tests included", "#[test]\nfn t() {}", true, {"t"}},
        {"cfg test modules",
         "#[cfg(test)]\nmod tests { fn a() {} }\n#[cfg(all(test, unix))]\nmod b { fn c() {} }\n"
         "#[cfg(not(test))]\nmod d { fn e() {} }",
         false,
         {"c", "e"}},
        {"macros define no units", "macro_rules! m { () => { fn x() {} } }\nm!();\nconst C: u8 = 1;", false, {}},
    };
    for (const Case& c : cases) {
        ExtractedUnits extracted = extract_rust_units("src/lib.rs", c.source, c.include_tests);
        // A text without units still counts as parsed, as the macro row shows; an empty list alone
        // is no sign of failure.
        EXPECT_TRUE(extracted.parsed) << c.label;
        EXPECT_EQ(names_of(extracted), c.names) << c.label;
    }
}

TEST(RustUnits, LinesIgnoreMarkAndShebang) {
    const std::string body = "\n\npub\nasync fn f() {\n    g();\n}\n";
    for (const std::string& source :
         {body, "\xEF\xBB\xBF" + body, "#!/usr/bin/env run" + body, "\xEF\xBB\xBF#!/x" + body}) {
        ExtractedUnits extracted = extract_rust_units("src/main.rs", source, false);
        ASSERT_EQ(extracted.units.size(), 1u) << source;
        // The range starts at pub, although the tokens start only at fn, one line further down.
        EXPECT_EQ(extracted.units[0].start_line, 3u);
        EXPECT_EQ(extracted.units[0].end_line, 6u);
        EXPECT_EQ(extracted.units[0].tokens.front(), "fn");
    }
    // An inner attribute on the first line is no shebang.
    EXPECT_EQ(extract_rust_units("src/lib.rs", "#![allow(dead_code)]\nfn f() {}\n", false).units.size(), 1u);
}

TEST(RustUnits, OutOfLineTestModulesExcludePaths) {
    struct Case {
        std::string path;
        std::vector<std::string> prefixes;
    };
    // mod.rs and lib.rs have their child modules beside them, while parser.rs has them in a
    // directory named after it. Each test module gives two prefixes, one for its file and one for
    // its directory. The closing slash matters: without it src/tests would also match
    // src/testsuite.ts.
    const Case cases[] = {
        {"src/net/mod.rs", {"src/net/tests.rs", "src/net/tests/"}},
        {"src/lib.rs", {"src/tests.rs", "src/tests/"}},
        {"src/parser.rs", {"src/parser/tests.rs", "src/parser/tests/"}},
        {"parser.rs", {"parser/tests.rs", "parser/tests/"}},
    };
    for (const Case& c : cases) {
        // other has no cfg(test) and must add no prefix.
        ExtractedUnits extracted = extract_rust_units(c.path, "#[cfg(test)]\nmod tests;\nmod other;\n", false);
        EXPECT_EQ(extracted.excluded_prefixes, c.prefixes) << c.path;
        EXPECT_TRUE(extract_rust_units(c.path, "#[cfg(test)]\nmod tests;\n", true).excluded_prefixes.empty());
    }
}

TEST(RustUnits, TextsThatDoNotParseGiveNothing) {
    // A missing brace, an unclosed string and a missing return type. The last has balanced
    // brackets, so matching brackets is not enough to pass.
    for (const char* source : {"fn f() {\n    let x = 1;\n", "fn f() { let s = \"open; }", "fn f() -> { }"}) {
        ExtractedUnits extracted = extract_rust_units("src/lib.rs", source, false);
        EXPECT_FALSE(extracted.parsed) << source;
        EXPECT_TRUE(extracted.units.empty());
        EXPECT_TRUE(extracted.excluded_prefixes.empty());
    }
}

TEST(RustUnits, RenamedCopiesShareNormalisedTokens) {
    // The token texts live as long as the extraction results.
    const ExtractedUnits first = extract_rust_units("a.rs", "fn f(x: u8) -> u8 { let y = x + 1; y }", false);
    // Function, parameter, local and number all differ from the first text, but each has the same
    // kind of token in the same place.
    const ExtractedUnits second = extract_rust_units("b.rs", "fn g(p: u8) -> u8 { let q = p + 9; q }", false);
    // at() throws on an empty list, so a failed extraction ends the test instead of reading past
    // the end.
    const RawDuplicateUnit& a = first.units.at(0);
    const RawDuplicateUnit& b = second.units.at(0);
    EXPECT_EQ(a.tokens, b.tokens);
    EXPECT_NE(a.raw_tokens, b.raw_tokens);
}

}  // namespace
}  // namespace quorv::dupes
