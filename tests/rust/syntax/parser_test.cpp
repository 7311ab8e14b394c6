/*
 * Parses Rust text and checks the tree, or the error, that comes back. Whole trees are dumped as
 * text and compared with stored files; smaller cases check only that the text is accepted, or that
 * a run of node kinds appears in it. Refusals are checked by message and line, and very deep
 * nesting must end in an ordinary error. The dump format is part of the stored files, so changing
 * it means rewriting them.
 */
#include "rust/syntax/parse_tree.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "build_paths.hpp"

namespace quorv::rust::syntax {
namespace {

// Keeps a leaf on one line of the dump. The cut to 60 bytes comes after escaping, so a newline
// uses two of them.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out.substr(0, 60);
}

// Pre-order lines of depth, kind, field, byte span, the named flag and a named leaf's text.
void dump(const ParsedTree& tree, std::string_view source, std::uint32_t id, int depth, std::string& out) {
    // Children follow their parent one level deeper, so depth and order together fix the shape.
    // Spans are byte offsets with the end excluded: in "fn f() {}" the leaf for f ends its line
    // with "3-4 n f".
    const NodeRecord& node = tree.node(id);
    const std::string_view field = field_name(node.field);
    out += fmt::format(
        "{} {} {} {}-{} {}{}\n", depth, tree.kind(id), field.empty() ? "-" : field, node.start, node.end,
        node.named ? "n" : "-",
        node.named && node.child_count == 0 ? " " + shown(source.substr(node.start, node.end - node.start)) : "");
    for (std::uint32_t index = 0; index < node.child_count; ++index)
        dump(tree, source, tree.child(id, index), depth + 1, out);
}

// Binary mode keeps the bytes as stored, which the spans rely on. A file that cannot be opened
// reads as empty, so a missing .tree file shows up as a mismatch.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint32_t line_of(std::string_view text, std::uint32_t offset) {
    std::uint32_t line = 1;
    for (std::uint32_t index = 0; index < offset && index < text.size(); ++index) line += text[index] == '\n';
    return line;
}

// Each trees/NAME.rs parses to trees/NAME.tree: the shapes the rules and
// facts read, as the tree-sitter grammar gave them before this parser.
TEST(RustParser, BuildsTheTreeTheRulesRead) {
    const std::filesystem::path directory = std::filesystem::path(quorv_test::source_dir) / "tests/rust/syntax/trees";
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".rs") sources.push_back(entry.path());
    // Directory order is unspecified; sorting makes failures appear in the same order on each run.
    std::sort(sources.begin(), sources.end());
    // Without this floor, an empty directory would let the test pass with nothing compared.
    ASSERT_GE(sources.size(), 10u);
    for (const std::filesystem::path& path : sources) {
        const std::string source = read(path);
        auto tree = parse_rust_tree(source);
        ASSERT_TRUE(tree) << path << ": " << tree.error().message;
        std::string built;
        dump(*tree, source, tree->root, 0, built);
        const std::string expected = read(std::filesystem::path(path).replace_extension(".tree"));
        // The first line that differs says most.
        std::size_t at = 0;
        while (at < built.size() && at < expected.size() && built[at] == expected[at]) ++at;
        // Steps back to the start of the line holding the first difference. With "a\nbc\n" and
        // "a\nbd\n" the texts part at 3, the newline before is at 1, and the comparison starts at
        // 2. For equal texts it starts at the end and both pieces are empty.
        const std::size_t line = built.rfind('\n', at) == std::string::npos ? 0 : built.rfind('\n', at) + 1;
        EXPECT_EQ(built.substr(line, 200), expected.substr(line, 200)) << path;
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
    // Only acceptance is checked here; the shape of these trees is left open.
    for (std::string_view text : cases) {
        auto tree = parse_rust_tree(text);
        EXPECT_TRUE(tree) << text << (tree ? "" : tree.error().message);
    }
}

// The named kinds in pre-order, blank-separated; the caller marks the end.
void named_kinds(const ParsedTree& tree, std::uint32_t id, std::string& out) {
    const NodeRecord& node = tree.node(id);
    // Unnamed nodes such as operators are left out but still descended into, so "a..=b" shows as
    // range_expression identifier identifier.
    if (node.named) fmt::format_to(std::back_inserter(out), "{} ", tree.kind(id));
    for (std::uint32_t index = 0; index < node.child_count; ++index) named_kinds(tree, tree.child(id, index), out);
}

// Forms of real crates that the grammar read otherwise than rustc does.
TEST(RustParser, ReadsTheFormsAsRustcDoes) {
    // The kinds pin down grouping. For "..x * y" the range comes first and holds the product, so
    // ".." binds more loosely than "*"; for "break (a, b)" the tuple is the value of the break.
    const struct {
        std::string_view text;
        std::string_view kinds;
    } cases[] = {
        {"fn f() -> Option<&dyn ::std::error::Error> { None }\n", "reference_type dynamic_type scoped_type_identifier"},
        {"fn f() { let r = a..=b; }\n", "let_declaration identifier range_expression identifier identifier"},
        {"fn f() { let r = ..x * y; }\n", "range_expression binary_expression identifier identifier"},
        {"fn f() { let c = (0..10).map(|x| 0..(x + 1)); }\n",
         "closure_expression closure_parameters identifier range_expression integer_literal parenthesized_expression"},
        {"fn f() { loop { break (a, b); } }\n", "break_expression tuple_expression identifier identifier"},
        {"fn f() { m! { x } (&mut y).await; }\n",
         "macro_invocation identifier token_tree identifier expression_statement await_expression"},
        {"fn f() { m!(1u256); }\n", "token_tree integer_literal (end)"},
    };
    for (const auto& c : cases) {
        auto tree = parse_rust_tree(c.text);
        ASSERT_TRUE(tree) << c.text << tree.error().message;
        std::string kinds;
        named_kinds(*tree, tree->root, kinds);
        // The marker lets a case state that nothing follows: "token_tree integer_literal (end)"
        // holds only if 1u256 is one literal and the last named node.
        kinds += "(end)";
        EXPECT_NE(kinds.find(std::string(c.kinds)), std::string::npos) << c.text << "\n" << kinds;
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
        {"struct S {\n", "unexpected end of file", 1},
        {"fn f() { \"open\n}\n", "unterminated double quote string", 1},
        {"/* never closed\nfn f() {}\n", "unterminated block comment", 1},
        {"fn f() { a ~ b }\n", "unexpected `~`", 1},
    };
    for (const auto& c : cases) {
        auto tree = parse_rust_tree(c.text);
        ASSERT_FALSE(tree) << c.text;
        EXPECT_EQ(tree.error().message, c.message) << c.text;
        EXPECT_EQ(line_of(c.text, tree.error().offset), c.line) << c.text;
    }
}

TEST(RustParser, RefusesDeepNestingWithoutCrashing) {
    // Depth 4000 is tried with parentheses and with modules, since expressions and items nest
    // separately. Each must give the error and not exhaust the stack.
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
    // The lower bound: whatever the limit is set to, 100 nested parentheses must still parse.
    std::string shallow = "fn f() { g(";
    for (int index = 0; index < 100; ++index) shallow += '(';
    shallow += '1';
    for (int index = 0; index < 100; ++index) shallow += ')';
    shallow += "); }\n";
    EXPECT_TRUE(parse_rust_tree(shallow));
}

}  // namespace
}  // namespace quorv::rust::syntax
