/*
 * Checks how the token lexer turns Rust text into token trees: their shapes, their positions, its
 * errors and the text rendered back from them. `shapes` reduces the lexed stream to short strings
 * so that a whole stream can be compared as a list, while the position and error tests read the
 * result of `lex_token_trees` directly.
 */
#include "rust/syntax/token_lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::rust::syntax {
namespace {

// Each top-level tree as kind letter and text: I ident, P punct (+ when
// joined), L literal, G group (its text form).
std::vector<std::string> shapes(std::string_view text) {
    auto stream = lex_token_trees(text);
    EXPECT_TRUE(stream) << text << ": " << (stream ? "" : stream.error().message);
    std::vector<std::string> out;
    // The failure is already recorded above; returning here keeps the loop from reading a stream
    // that does not exist.
    if (!stream) return out;
    for (const TokenTree& tree : *stream) {
        switch (tree.kind) {
            case TokenTreeKind::Identifier: out.push_back("I " + tree.text); break;
            case TokenTreeKind::Literal: out.push_back("L " + tree.text); break;
            // The plus sign marks punctuation that directly touches the next token it may combine
            // with, so `<<=` reads `<+`, `<+`, `=`.
            case TokenTreeKind::Punctuation: out.push_back("P " + tree.text + (tree.joined ? "+" : "")); break;
            case TokenTreeKind::Group: out.push_back("G " + token_tree_text(tree)); break;
        }
    }
    return out;
}

using Shapes = std::vector<std::string>;

TEST(RustTokenLexer, TokenForms) {
    const struct {
        std::string_view text;
        Shapes expected;
    } cases[] = {
        {"r#type x_1 _", {"I r#type", "I x_1", "I _"}},
        {"a::b", {"I a", "P :+", "P :", "I b"}},
        {"x <<= 1", {"I x", "P <+", "P <+", "P =", "L 1"}},
        {"&'a str 'label: loop", {"P &+", "P '+", "I a", "I str", "P '+", "I label", "P :", "I loop"}},
        {"'c' b'x' '\\n' '\\''", {"L 'c'", "L b'x'", "L '\\n'", "L '\\''"}},
        {R"("a\"b" r#"q"x"# br"raw" b"bytes" c"cstr" "s"suffix)",
         {R"(L "a\"b")", R"(L r#"q"x"#)", R"(L br"raw")", R"(L b"bytes")", R"(L c"cstr")", R"(L "s"suffix)"}},
        {"42 1.5e3 0xffu8 1_000i64 2. 1..2 1.foo",
         {"L 42", "L 1.5e3", "L 0xffu8", "L 1_000i64", "L 2.", "L 1", "P .+", "P .", "L 2", "L 1", "P .", "I foo"}},
        {"f(a, [b]) { }", {"I f", "G (a , [b])", "G {}"}},
        {"// plain\n/* nested /* twice */ */ x", {"I x"}},
        {"/// outer doc\nfn", {"P #", "G [doc = \" outer doc\"]", "I fn"}},
        {"//! inner \"q\"", {"P #", "P !", "G [doc = \" inner \\\"q\\\"\"]"}},
        {"/** block */ /**/ /*** not doc */ x", {"P #", "G [doc = \" block \"]", "I x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << c.text;
}

TEST(RustTokenLexer, PositionsCountCharactersAndLines) {
    auto stream = lex_token_trees("é = x;\n  (y)");
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->size(), 5u);
    // The fields are line, column in characters and offset in bytes: `é` takes one column but two
    // bytes, so `=` is at column 2 and byte 3.
    EXPECT_EQ((*stream)[1].position, (TokenPosition{1, 2, 3}));
    EXPECT_EQ((*stream)[2].position, (TokenPosition{1, 4, 5}));
    const TokenTree& group = (*stream)[4];
    EXPECT_EQ(group.position, (TokenPosition{2, 2, 10}));
    EXPECT_EQ(group.close, (TokenPosition{2, 4, 12}));
    EXPECT_EQ(group.stream.front().position, (TokenPosition{2, 3, 11}));
}

TEST(RustTokenLexer, RejectsInvalidTokenSyntax) {
    const struct {
        std::string_view text;
        std::string_view message;
        std::uint32_t line;
    } cases[] = {
        {"fn f() {", "unclosed delimiter `{`", 1},
        {"a\n)", "unexpected closing delimiter `)`", 2},
        {"(]", "unexpected closing delimiter `]`", 1},
        {"\"open", "unterminated string literal", 1},
        {"r#\"open\"", "unterminated raw string literal", 1},
        {"x /* never", "unterminated block comment", 1},
        {"a\n  `b`", "unknown start of token ``` ", 2},
    };
    for (const auto& c : cases) {
        auto stream = lex_token_trees(c.text);
        ASSERT_FALSE(stream) << c.text;
        // Only the beginning of the message is compared, up to the length of the expected text, so
        // longer messages pass too. A trailing blank in the expected text is cut off first.
        EXPECT_EQ(stream.error().message.substr(0, c.message.size() - (c.message.ends_with(' ') ? 1 : 0)),
                  c.message.substr(0, c.message.size() - (c.message.ends_with(' ') ? 1 : 0)))
            << c.text;
        EXPECT_EQ(stream.error().position.line, c.line) << c.text;
    }
}

// Blanks go even inside string literals, so `"a b"` renders as `"ab"`. Text that does not lex
// gives nullopt instead of a partial rendering.
TEST(RustTokenLexer, RenderedTextDropsBlanksAndComments) {
    EXPECT_EQ(render_token_text("app :: text :: Render"), "app::text::Render");
    EXPECT_EQ(render_token_text("Table< Row /* rows */ >"), "Table<Row>");
    EXPECT_EQ(render_token_text("&mut T"), "&mutT");
    EXPECT_EQ(render_token_text("\"a b\""), "\"ab\"");
    EXPECT_EQ(render_token_text("\"open"), std::nullopt);
}

}  // namespace
}  // namespace quorv::rust::syntax
