/*
 * Checks the Rust parser and what is read off its trees: items with their attributes and
 * visibility, flattened `use` paths, and the visitor walks. Source text goes through
 * `parse_rust_source`, directly where a refusal is expected and through `parsed` where success is,
 * and the tests then read the tree from its root. The walk tests compare a recording visitor with
 * a plain recursion over the general node accessors, so the two ways of reading a tree check each
 * other. Expected lines count from 1 and columns from 0.
 */
#include "rust/syntax/syntax_tree.hpp"
#include "rust/syntax/items.hpp"
#include "rust/syntax/use_tree.hpp"
#include "rust/syntax/visitor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::rust::syntax {
namespace {

// A failed parse is recorded here with its message but does not end the calling test, because
// EXPECT does not return. The caller gets null instead and has to check it before touching the
// tree, which is why callers follow up with ASSERT_TRUE or an early return.
std::shared_ptr<const SyntaxTree> parsed(std::string text) {
    auto tree = parse_rust_source(std::move(text));
    EXPECT_TRUE(tree) << (tree ? "" : tree.error().message);
    return tree ? *tree : nullptr;
}

TEST(RustSyntaxTree, WholeFileOrTheFirstProblem) {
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
    };
    for (const auto& c : cases) {
        auto tree = parse_rust_source(std::string(c.text));
        ASSERT_FALSE(tree) << c.text;
        EXPECT_EQ(tree.error().message, c.message) << c.text;
        EXPECT_EQ(tree.error().line, c.line) << c.text;
    }
    // Item-level macro calls are items, not statements.
    EXPECT_TRUE(parse_rust_source("foo!(x);\nbar! { y }\nmod m { baz!(); }\n"));
}

TEST(RustSyntaxTree, ItemsCarryAttributesDocCommentsAndVisibility) {
    auto tree = parsed(R"(//! crate doc
/// A thing.
// plain comment between
#[derive(Debug, Clone,)]
#[derive(serde::Serialize)]
pub(crate) struct Thing { x: u8 }

pub(in crate::domain) fn r#type() {}
pub(super) enum E {}
pub trait T {}
const C: u8 = 1;
impl<T> From<Code> for &mut Wrapper<T> {}
impl !Send for Thing {}
mod inline { fn nested() {} }
mod outline;
)");
    ASSERT_TRUE(tree);
    // The nine items are the top-level ones only; `nested` is reached through its module's
    // `body_items()` further down.
    std::vector<Item> items = items_of(tree->root());
    ASSERT_EQ(items.size(), 9u);

    const Item& thing = items[0];
    EXPECT_EQ(thing.kind(), ItemKind::Struct);
    EXPECT_EQ(thing.name_text(), "Thing");
    EXPECT_EQ(thing.visibility().render(), "crate");
    EXPECT_EQ(thing.first_token_start(), (SourcePosition{2, 0}));
    std::vector<Attribute> attributes = thing.attributes();
    // One doc comment and two derives. The plain comment between them neither counts as an
    // attribute nor cuts the doc comment off from the item.
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_TRUE(attributes[0].doc);
    EXPECT_EQ(attributes[0].path_text(), "doc");
    EXPECT_EQ(attributes[1].path_text(), "derive");
    // The trailing comma in `derive(Debug, Clone,)` must not add an empty third entry.
    EXPECT_EQ(attribute_path_list(attributes[1]), (std::vector<std::string>{"Debug", "Clone"}));
    EXPECT_EQ(attribute_path_list(attributes[2]), (std::vector<std::string>{"serde::Serialize"}));
    // The `//!` line belongs to the root, so it turns up here and not among the three attributes
    // of `Thing`.
    EXPECT_EQ(inner_attributes(tree->root()).size(), 1u);

    // The `r#` prefix stays part of the name, so a comparison with plain `type` would not match.
    EXPECT_EQ(items[1].name_text(), "r#type");
    EXPECT_EQ(items[1].visibility().render(), "restricted:crate::domain");
    EXPECT_EQ(items[2].visibility().render(), "restricted:super");
    EXPECT_EQ(items[3].visibility().render(), "public");
    EXPECT_EQ(items[4].visibility().render(), "private");

    const Item& from = items[5];
    EXPECT_EQ(from.kind(), ItemKind::Impl);
    // An impl has no name of its own, so code that handles items in general must expect a null
    // node here.
    EXPECT_TRUE(from.name().is_null());
    EXPECT_EQ(render_path_text(from.impl_trait()), "From<Code>");
    // Path text is rendered without blanks, even where one separates two words: `&mut Wrapper<T>`
    // becomes `&mutWrapper<T>`. Comparisons have to use the same rendered form.
    EXPECT_EQ(render_path_text(from.impl_type()), "&mutWrapper<T>");
    EXPECT_EQ(from.impl_keyword().start(), (SourcePosition{12, 0}));
    EXPECT_FALSE(from.negative_impl());
    EXPECT_TRUE(items[6].negative_impl());
    EXPECT_EQ(render_path_text(items[6].impl_trait()), "Send");

    EXPECT_TRUE(items[7].has_body());
    ASSERT_EQ(items[7].body_items().size(), 1u);
    EXPECT_EQ(items[7].body_items()[0].name_text(), "nested");
    // `mod outline;` ends in a semicolon, so it has no body, unlike `mod inline { ... }` above.
    EXPECT_FALSE(items[8].has_body());
}

// Two outcomes are kept apart: nullopt for arguments that do not form a comma-separated list of
// paths, including a bare `#[derive]` without parentheses, and an empty list for `#[derive()]`,
// which is well formed and names nothing.
TEST(RustSyntaxTree, DeriveArgumentsThatAreNoPathListAreRefused) {
    auto tree = parsed("#[derive]\n#[derive(= x)]\n#[derive(a b)]\n#[derive()]\nstruct S;\n");
    ASSERT_TRUE(tree);
    std::vector<Attribute> attributes = items_of(tree->root())[0].attributes();
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attribute_path_list(attributes[0]), std::nullopt);
    EXPECT_EQ(attribute_path_list(attributes[1]), std::nullopt);
    EXPECT_EQ(attribute_path_list(attributes[2]), std::nullopt);
    EXPECT_EQ(attribute_path_list(attributes[3]), std::vector<std::string>{});
}

TEST(RustSyntaxTree, ColumnsCountCharacters) {
    auto tree = parsed("const É: &str = \"ü\"; fn après() {}\n");
    ASSERT_TRUE(tree);
    std::vector<Item> items = items_of(tree->root());
    ASSERT_EQ(items.size(), 2u);
    // Counted in characters, `après` starts at column 24 and ends, exclusively, at 29. Counted in
    // UTF-8 bytes it would start at 26, since `É` and `ü` before it take two bytes each.
    EXPECT_EQ(items[1].name().start(), (SourcePosition{1, 24}));
    EXPECT_EQ(items[1].name().end(), (SourcePosition{1, 29}));
}

// Flattens the first item of the text, which therefore has to be a `use` item. After a failed
// parse the result is empty, just as for `use a::{};`, but `parsed` has already marked the test as
// failed by then.
std::vector<std::vector<std::string>> flattened(std::string_view use_item) {
    auto tree = parsed(std::string(use_item));
    std::vector<std::vector<std::string>> out;
    if (!tree) return out;
    flatten_use_tree(items_of(tree->root()).front().use_tree(), {}, out);
    return out;
}

using Paths = std::vector<std::vector<std::string>>;

// Aliases are dropped, a glob yields the path in front of it, `self` yields the path of its group,
// and a leading `::` leaves no segment. Hence `use *;` gives one path without segments, while `use
// a::{};` gives no path at all.
TEST(RustSyntaxTree, UseTreesFlattenToTheirPaths) {
    const struct {
        std::string_view text;
        Paths expected;
    } cases[] = {
        {"use a::{b, c as d, e::*, self};", {{"a", "b"}, {"a", "c"}, {"a", "e"}, {"a"}}},
        {"use ::std::io::{self, Read as R};", {{"std", "io"}, {"std", "io", "Read"}}},
        {"pub use crate::x;", {{"crate", "x"}}},
        {"use super::super::Config;", {{"super", "super", "Config"}}},
        {"use r#mod::r#type;", {{"r#mod", "r#type"}}},
        {"use a::{};", {}},
        {"use *;", {{}}},
        {"use a as b;", {{"a"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(flattened(c.text), c.expected) << c.text;
}

// Notes calls in the order the walk meets them. The return value of each hook decides whether the
// walk goes on into that node's children.
struct CallCounter : SyntaxVisitor {
    std::vector<std::string> seen;
    bool visit_method_call(const MethodCall& call) override {
        seen.push_back("method " + std::string(call.name.text()) + (call.turbofish ? " turbofish" : ""));
        // Going on into the children is what lets `a.b(g(1))` record `call g` after `method b`.
        return true;
    }
    bool visit_call(const Call& call) override {
        seen.push_back("call " + std::string(call.callee.text()));
        return true;
    }
    bool visit_macro_invocation(const MacroInvocation& invocation) override {
        seen.push_back("macro " + std::string(invocation.path.text()));
        // Stops at the macro, so `h()` inside `m!(h())` is not recorded.
        return false;
    }
    // Closures are neither recorded nor entered, which keeps `inner` in `|| inner()` out of the
    // list.
    bool visit_closure(const Node&) override { return false; }
};

TEST(RustSyntaxTree, VisitorTellsCallsApartAndHonoursSkips) {
    auto tree = parsed("fn f() { a.b(g(1)); x.parse::<u8>(); m!(h()); let c = || inner(); }\n");
    ASSERT_TRUE(tree);
    CallCounter counter;
    walk(tree->root(), counter);
    EXPECT_EQ(counter.seen, (std::vector<std::string>{"method b", "call g", "method parse turbofish", "macro m"}));
}

// `try` and `raw` are plain names in some places and syntax in others. `&raw` followed by `)`,
// `.`, `::` or `[` borrows something called `raw`, whereas `&raw const x` and `&raw mut x` are raw
// borrows; `try { ... }` is a block whose calls are still seen. Names that merely begin with these
// words, such as `rawness`, must not be split.
TEST(RustSyntaxTree, TryAndRawServeAsNamesWhereRustAllowsIt) {
    const struct {
        std::string_view text;
        std::vector<std::string> seen;
    } cases[] = {
        {"fn f() { try!(g()); }\n", {"macro try"}},
        {"fn f() { try::g(); r#try!(h()); }\n", {"call try::g", "macro r#try"}},
        {"fn f(try: u8) { g(try); }\n", {"call g"}},
        {"fn f() { let x = try { g()? }; }\n", {"call g"}},
        {"fn f(raw: u8) { g(&raw); h(& raw.x); k(&&raw::C); m(&raw[0]); }\n", {"call g", "call h", "call k", "call m"}},
        {"fn f(x: u8) { g(&raw const x, &raw mut x); }\n", {"call g"}},
        {"fn retry(raw: u8) { try_again(&rawness, & raw); }\n", {"call try_again"}},
    };
    for (const auto& c : cases) {
        auto tree = parse_rust_source(std::string(c.text));
        // The streamed part of a gtest assertion runs only when the check fails, so `error()` is
        // not read from a successful parse.
        ASSERT_TRUE(tree) << c.text << ": " << tree.error().message;
        CallCounter counter;
        walk((*tree)->root(), counter);
        EXPECT_EQ(counter.seen, c.seen) << c.text;
    }
}

// Tokens the grammar lacks (`~`, a `$` before neither a name nor `(`) are
// accepted in macro input, and refused elsewhere with their own text.
TEST(RustSyntaxTree, ForeignTokensBelongToMacroInputOnly) {
    // Besides macro patterns, bodies and arguments, the list covers attribute arguments, string
    // and character literals and comments, where the same characters are ordinary text.
    const std::string_view accepted[] = {
        "macro_rules! m { (~) => { 1 }; ($x:ident, ~=) => { 2 }; }\n",
        "fn f() { m!(a ~ b); n![~]; }\n",
        "#[a(~)]\nfn f() { let s = \"~\"; let c = '~'; let r = r\"~\"; } // ~\n/* ~ */\n",
        "macro_rules! punct { ([$]) => { 1 }; ($ $x:tt) => { $crate::g($x) }; ($($y:expr),*) => {}; }\n",
        "fn f() { m!($ x); n!{$}; let s = \"$\"; let c = '$'; } // $\n",
    };
    for (std::string_view text : accepted) {
        auto tree = parse_rust_source(std::string(text));
        EXPECT_TRUE(tree) << text << ": " << tree.error().message;
    }
    const struct {
        std::string_view text;
        std::uint32_t line;
        std::string_view message;
    } refused[] = {
        {"fn f() {\n    let x = ~y;\n}\n", 2, "unexpected `~`"},
        {"fn f() { m!(~); }\nfn g() { x ~= 1; }\n", 2, "unexpected `~`"},
        {"fn f() { m!([$]); }\n$[derive(Debug)]\nstruct S;\n", 2, "unexpected `$`"},
        // Refused with the text as written, not with the stand-in's.
        {"fn f() {\n    g(~, 1);\n}\n", 2, "unexpected `~`"},
    };
    for (const auto& c : refused) {
        auto tree = parse_rust_source(std::string(c.text));
        ASSERT_FALSE(tree) << c.text;
        EXPECT_EQ(tree.error().message, c.message) << c.text;
        EXPECT_EQ(tree.error().line, c.line) << c.text;
    }
}

struct OrderRecorder : SyntaxVisitor {
    std::vector<std::string> events;
    // Returning true leaves the choice of what to enter to the walk itself, so the events show its
    // built-in rules alone.
    bool visit_node(const Node& node) override {
        events.push_back("visit " + std::string(node.kind()));
        return true;
    }
    void leave_node(const Node& node) override { events.push_back("leave " + std::string(node.kind())); }
};

// What the walk must do, read through the general accessors.
void expected_walk(const Node& node, std::vector<std::string>& events) {
    // Comments leave no event at all, neither a visit nor a leave.
    if (node.kind() == "line_comment" || node.kind() == "block_comment") return;
    events.push_back("visit " + std::string(node.kind()));
    // Token trees are themselves visited and left, but nothing inside them is, so their two events
    // stand next to each other.
    if (node.kind() != "token_tree" && node.kind() != "token_tree_pattern")
        for (const Node& child : node.named_children()) expected_walk(child, events);
    events.push_back("leave " + std::string(node.kind()));
}

// Goes through `children()` rather than `named_children()`, because the tokens whose kind is their
// own text are needed too when kinds are compared.
void every_node(const Node& node, std::vector<Node>& out) {
    out.push_back(node);
    for (const Node& child : node.children()) every_node(child, out);
}

// Kinds are numbers or, for tokens, their own text, which may spell a kind
// (`$x:line_comment`, `pub(crate)`): a kind test must agree with the text,
// and the walk must visit in pre-order every named node but comments and
// the insides of token trees, leaving each after its children.
TEST(RustSyntaxTree, KindsReadAsTheirTextAndTheWalkFollowsThem) {
    const std::vector<std::string> sources{
        "macro_rules! m { ($x:line_comment, $y:block_comment) => { $x }; }\n",
        "// a\n/// doc\npub(crate) fn f(self_: u8) -> u8 { /* b */ g(self_, [1, 2]) }\n",
        "#[derive(Debug)] struct S { a: u8 } impl S { fn m(&self) { crate::x!(self.a); } }\n",
    };
    for (const std::string& source : sources) {
        auto tree = parsed(source);
        ASSERT_TRUE(tree) << source;
        std::vector<Node> nodes;
        every_node(tree->root(), nodes);
        for (const Node& node : nodes)
            EXPECT_EQ(is_comment(node), node.kind() == "line_comment" || node.kind() == "block_comment")
                << source << node.kind();
        OrderRecorder recorder;
        walk(tree->root(), recorder);
        std::vector<std::string> expected;
        expected_walk(tree->root(), expected);
        EXPECT_EQ(recorder.events, expected) << source;
    }
}

// Records every visit and leave, and skips the children of nodes of one kind.
struct SkippingRecorder : SyntaxVisitor {
    // The parameter hides the member of the same name, so the initialiser moves from the argument
    // into the field.
    explicit SkippingRecorder(std::string skipped) : skipped(std::move(skipped)) {}
    std::string skipped;
    std::vector<std::string> events;
    bool visit_node(const Node& node) override {
        // The start byte tells apart nodes of the same kind, so events belonging to a different
        // subtree cannot pass for the expected ones.
        events.push_back("visit " + std::string(node.kind()) + " " + std::to_string(node.start_byte()));
        // False skips the children only; the matching leave event is still expected, as
        // `expected_skipping_walk` shows.
        return node.kind() != skipped;
    }
    void leave_node(const Node& node) override {
        events.push_back("leave " + std::string(node.kind()) + " " + std::to_string(node.start_byte()));
    }
};

// What a walk skipping the children of `skipped` nodes must record, read
// through the general accessors.
void expected_skipping_walk(const Node& node, const std::string& skipped, std::vector<std::string>& events) {
    if (node.kind() == "line_comment" || node.kind() == "block_comment") return;
    const std::string at = std::string(node.kind()) + " " + std::to_string(node.start_byte());
    events.push_back("visit " + at);
    if (node.kind() != skipped && node.kind() != "token_tree" && node.kind() != "token_tree_pattern")
        for (const Node& child : node.named_children()) expected_skipping_walk(child, skipped, events);
    events.push_back("leave " + at);
}

// Visitors walked together each see what a walk of their own would show
// them, whichever subtrees the others skip: all of them, none, or nested ones.
TEST(RustSyntaxTree, VisitorsWalkedTogetherSeeTheirOwnWalk) {
    auto tree =
        parsed("mod m { fn f() { if a { g(|| h(1)); } } }\n// c\nfn k() -> u8 { m!(x); let y = [1, 2]; y[0] }\n");
    ASSERT_TRUE(tree);
    const std::vector<std::string> skips{"",           "source_file",        "function_item", "block",
                                         "mod_item",   "closure_expression", "token_tree",    "if_expression",
                                         "identifier", "integer_literal"};
    std::vector<SkippingRecorder> together;
    for (const std::string& skip : skips) together.emplace_back(skip);
    // The pointers are taken only once `together` is complete, because growing the vector could
    // move its elements and leave earlier pointers dangling. `many` has its full size from the
    // start for the same reason.
    std::vector<SyntaxVisitor*> visitors;
    for (SkippingRecorder& recorder : together) visitors.push_back(&recorder);
    // More visitors than one walk tracks at once.
    std::vector<SkippingRecorder> many(40, SkippingRecorder("block"));
    for (SkippingRecorder& recorder : many) visitors.push_back(&recorder);
    walk_all(tree->root(), visitors);
    // The expected events are compared both with the joint walk and with a walk by a single
    // visitor, so a failure shows whether sharing the walk is what changed the result.
    for (std::size_t index = 0; index < skips.size(); ++index) {
        std::vector<std::string> expected;
        expected_skipping_walk(tree->root(), skips[index], expected);
        EXPECT_EQ(together[index].events, expected) << skips[index];
        SkippingRecorder alone(skips[index]);
        walk(tree->root(), alone);
        EXPECT_EQ(alone.events, expected) << skips[index];
    }
    std::vector<std::string> expected;
    expected_skipping_walk(tree->root(), "block", expected);
    // All 40 share one skipped kind, so one expected list serves for each of them, including those
    // beyond the first batch.
    for (const SkippingRecorder& recorder : many) EXPECT_EQ(recorder.events, expected);
}

// A node's own field answers whether it is its parent's field: the answer
// must be the parent's, for every field, with the first of two same-named
// children winning.
TEST(RustSyntaxTree, OwnFieldAgreesWithTheParentsField) {
    // The sources mix lists, patterns, generics, a where clause and match arms, so that many kinds
    // of parent with named fields and repeated children occur.
    const std::vector<std::string> sources{
        "static T: &[M] = &[Valid, Ignored, Mapped(S { a: 1 }), x::Y];\n",
        "fn f<T: Into<u8>>(a: T, (b, c): (u8, u8)) -> u8 where T: Copy { let [d, ..] = [a.into(); 2]; d }\n",
        "impl<T> Tr for S<T> { type A = T; fn g(&self) { match self { S { a: b, .. } | S(b) => b.m::<u8>(), } } }\n",
    };
    for (const std::string& source : sources) {
        auto tree = parsed(source);
        ASSERT_TRUE(tree) << source;
        std::vector<Node> nodes;
        every_node(tree->root(), nodes);
        for (const Node& node : nodes) {
            // Field values serve as indexes into `field_names`, so counting up to its size tries
            // each named field on each node.
            for (std::size_t field = 0; field < field_names.size(); ++field) {
                const FieldKey key(static_cast<Field>(field));
                const Node parent = node.parent();
                // The right side is the definition being tested. The root has a null parent and so
                // must answer false for each field; the null check comes first so that `field` is
                // not asked of a null node.
                EXPECT_EQ(node.is_field_of(parent, key), !parent.is_null() && parent.field(key) == node)
                    << source << node.kind() << " " << field_names[field];
                EXPECT_FALSE(node.is_field_of(node, key)) << source << node.kind();
            }
        }
    }
}

TEST(RustSyntaxTree, DeepNestingIsWalkedOrRefused) {
    // `nested(2)` gives `fn f() { let x = ((1)); }`.
    const auto nested = [](int depth) {
        std::string text = "fn f() { let x = ";
        for (int i = 0; i < depth; ++i) text += "(";
        text += "1";
        for (int i = 0; i < depth; ++i) text += ")";
        return text + "; }\n";
    };
    auto tree = parse_rust_source(nested(300));
    ASSERT_TRUE(tree) << tree.error().message;
    CallCounter counter;
    walk((*tree)->root(), counter);
    // Parentheses around a literal contain no call, so an empty list is right; the point is that
    // the walk gets through 300 levels.
    EXPECT_TRUE(counter.seen.empty());
    // At 5000 levels the parser must return an ordinary error with a line, rather than exhaust the
    // stack.
    auto deep = parse_rust_source(nested(5000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "nested too deeply");
    EXPECT_EQ(deep.error().line, 1u);
}

}  // namespace
}  // namespace quorv::rust::syntax
