#include "rust/syntax/parse_tree.hpp"
#include "rust/syntax/syntax_tree.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace quorv::rust::syntax {
namespace {

// Pre-order lines of kind, field, span and the named flag.
void dump(const ParsedTree& tree, std::uint32_t id, int depth, std::string& out) {
    const NodeRecord& node = tree.node(id);
    out += fmt::format("{} {} {} {}-{} {}\n", depth, node.kind, field_name(node.field), node.start, node.end,
                       node.named ? "n" : "-");
    for (std::uint32_t index = 0; index < node.child_count; ++index) dump(tree, tree.child(id, index), depth + 1, out);
}

void dump(const Node& node, std::string_view field, int depth, std::string& out) {
    out += fmt::format("{} {} {} {}-{} {}\n", depth, node.kind(), field, node.start_byte(), node.end_byte(),
                       node.is_named() ? "n" : "-");
    TSTreeCursor cursor = ts_tree_cursor_new(node.raw());
    std::vector<std::string> fields;
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            const char* name = ts_tree_cursor_current_field_name(&cursor);
            fields.emplace_back(name == nullptr ? "" : name);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    const std::vector<Node> children = node.children();
    for (std::size_t index = 0; index < children.size(); ++index) dump(children[index], fields[index], depth + 1, out);
}

std::uint32_t line_of(std::string_view text, std::uint32_t offset) {
    std::uint32_t line = 1;
    for (std::uint32_t index = 0; index < offset && index < text.size(); ++index) line += text[index] == '\n';
    return line;
}

// The shapes the rules and facts read, written as the grammar in use today gives them.
TEST(RustParser, BuildsTheTreeTheRulesRead) {
    const std::string_view cases[] = {
        "//! crate doc\n#![allow(dead_code)]\n/// item doc\n#[derive(Debug, serde::Serialize)]\n"
        "pub(crate) struct S<'a, T: Clone + 'a> where T: Default { pub x: &'a T, y: Vec<Vec<u8>> }\n",
        "use std::collections::{HashMap, hash_map::Entry as E, self};\nuse ::a::*;\npub(in crate::m) use b as _;\n",
        "extern crate serde as s;\nmod m;\nmod n { pub fn g() {} }\nconst X: u32 = 1 << 3;\nstatic mut Y: &str = "
        "\"a\\nb\";\n",
        "enum E { A, B(u8), C { x: i32 } = 3 }\nunion U { a: u8 }\ntype T<X> = Vec<X>;\n",
        "impl<T: ?Sized> Foo for S<T> where T: 'static { fn f(&self, mut x: u8) -> Option<u8> { x += 1; Some(x) } }\n"
        "impl !Send for S {}\nunsafe impl<T> Sync for S<T> {}\n",
        "trait T: Sized + Send { type A: Clone; fn f(); const N: usize = 3; fn g(&mut self) -> impl Iterator<Item = "
        "u8> + '_; }\n",
        "macro_rules! m { ($x:expr, $($y:tt),*) => { $x + $crate::f($($y)*) }; () => {} }\nm!(1);\nm! { 2 }\n",
        "fn f() {\n    let v = vec![1, 2, 3];\n    for i in 0..10 { println!(\"{}\", i); }\n"
        "    match v.len() { 0 => {}, 1 | 2 => return, n if n > 3 => { break }, _ => () }\n"
        "    let c = |a: u8, b| a + b * 2 - 1;\n    x.iter().map(|x| x * 2).collect::<Vec<_>>();\n"
        "    // comment\n    'outer: loop { continue 'outer; }\n    while x < 3 && y { x += 1; }\n"
        "    let s = S { x: &1, ..Default::default() };\n    let t = (1, 2.5, 'c', b'x', r\"raw\", true, -1);\n"
        "    let r: &mut [u8; 4] = &mut [0; 4];\n    unsafe { *p = 1; }\n    async move { x.await? };\n"
        "    if let Some(x) = y { x } else if a { b } else { c };\n    <T as Tr>::f(Vec::<u8>::new());\n"
        "    let (a, ref mut b, [c, .., d], S { e, f: g, .. }, h @ 1..=9) = z;\n    t.0 as u64\n}\n",
        "fn g<F>(f: F) -> Box<dyn Fn(&str) -> u8 + Send> where F: for<'a> Fn(&'a u8) { let _ = f; todo!() }\n",
        "#!/usr/bin/env rust\nfn main() { /* block */ x = a..b; y = ..; z = &raw; }\n",
    };
    for (std::string_view text : cases) {
        auto before = parse_rust_source(std::string(text));
        ASSERT_TRUE(before) << text << before.error().message;
        auto after = parse_rust_tree(text);
        ASSERT_TRUE(after) << text << after.error().message;
        std::string expected;
        std::string built;
        dump((*before)->root(), "", 0, expected);
        dump(*after, after->root, 0, built);
        // The first line that differs says most.
        std::size_t at = 0;
        while (at < built.size() && at < expected.size() && built[at] == expected[at]) ++at;
        const std::size_t line = built.rfind('\n', at) == std::string::npos ? 0 : built.rfind('\n', at) + 1;
        EXPECT_EQ(built.substr(line, 200), expected.substr(line, 200)) << text;
    }
}

// Valid Rust that the grammar in use today refuses.
TEST(RustParser, ParsesWhatTheGrammarRefused) {
    const std::string_view cases[] = {
        "fn f() {\n    //~ ERROR mismatched types\n    let x = 1;\n}\n",
        "fn f() { g((1, #[cfg(test)] 2), [#[cfg(x)] 3], #[cfg(y)] 4); }\n",
        "unsafe extern \"C\" { pub safe fn abs(x: i32) -> i32; pub unsafe static X: u8; }\n",
        "fn f() -> usize { std::mem::size_of::<Vec::<u8>>() }\n",
        "fn f(s: S) { let S { #[cfg(test)] a, b: _, .. } = s; }\n",
        "fn f() { let r#type = 1; let s = r#\"raw \"quoted\"\"#; let c = c\"C string\"; let b = br\"x\"; }\n",
        "fn f() { let Some(x) = y else { return }; if let Some(a) = b && let Ok(c) = d && e { } }\n",
        "fn f() { let a = async || 1; let g = gen { yield 1; }; let h = async move { 2 }; }\n",
        "#[unsafe(no_mangle)]\npub extern \"C\" fn f() {}\n",
        "fn f<T: ~const Tr>() where for<'a> &'a T: Tr, {}\nfn g() -> impl Sized + use<'_> {}\n",
    };
    for (std::string_view text : cases) {
        auto tree = parse_rust_tree(text);
        EXPECT_TRUE(tree) << text << (tree ? "" : tree.error().message);
    }
}

TEST(RustParser, RefusesWithTheTextAndLineOfTheFault) {
    const struct {
        std::string_view text;
        std::string_view message;
        std::uint32_t line;
    } cases[] = {
        {"fn f() {}\nfn g( {\n", "unexpected `{`", 2},
        {"fn f() { let x = 1 }\n", "expected `;`", 1},
        {"fn f() {}\n\nlet x = 1;\n", "expected an item, found a statement", 3},
        {"mod m {\n    f();\n}\n", "unexpected `f`", 2},
        {"struct S {\n", "unexpected end of file", 2},
        {"fn f() { \"open\n}\n", "unterminated double quote string", 1},
        {"/* never closed\nfn f() {}\n", "unterminated block comment", 1},
        {"fn f() { a ~ b }\n", "expected `;`", 1},
    };
    for (const auto& c : cases) {
        auto tree = parse_rust_tree(c.text);
        ASSERT_FALSE(tree) << c.text;
        EXPECT_EQ(tree.error().message, c.message) << c.text;
        EXPECT_EQ(line_of(c.text, tree.error().offset), c.line) << c.text;
    }
}

TEST(RustParser, RefusesDeepNestingWithoutCrashing) {
    const int depth = 4000;
    std::string calls = "fn f() { g(";
    for (int index = 0; index < depth; ++index) calls += '(';
    calls += '1';
    for (int index = 0; index < depth; ++index) calls += ')';
    calls += "); }\n";
    std::string modules;
    for (int index = 0; index < depth; ++index) modules += "pub mod m {";
    for (int index = 0; index < depth; ++index) modules += '}';
    for (const std::string& text : {calls, modules}) {
        auto tree = parse_rust_tree(text);
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error().message, "nested too deeply");
    }
    std::string shallow = "fn f() { g(";
    for (int index = 0; index < 100; ++index) shallow += '(';
    shallow += '1';
    for (int index = 0; index < 100; ++index) shallow += ')';
    shallow += "); }\n";
    EXPECT_TRUE(parse_rust_tree(shallow));
}

}  // namespace
}  // namespace quorv::rust::syntax
