#pragma once

// Rust source text as token trees, the shape a procedural macro sees:
// delimited groups, identifiers, single punctuation characters with their
// joined flag, and literals. Comments are dropped; doc comments come back as
// the attribute they stand for. The check reads attribute arguments and
// macro bodies through it, and duplicate-code units are built on it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::rust::syntax {

// `line` counts from 1, `column` in characters (Unicode scalar values) from 0
// within the line, `offset` in bytes from the start of the lexed text.
struct TokenPosition {
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    std::uint32_t offset = 0;

    friend bool operator==(const TokenPosition&, const TokenPosition&) = default;
    friend auto operator<=>(const TokenPosition& a, const TokenPosition& b) { return a.offset <=> b.offset; }
};

enum class TokenTreeKind : std::uint8_t { Group, Identifier, Punctuation, Literal };

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };

struct TokenTree {
    TokenTreeKind kind = TokenTreeKind::Punctuation;
    TokenPosition position;
    // Identifier: its text, "r#" kept on a raw one. Literal: as written
    // (suffix included). Punctuation: the one character.
    std::string text;
    // Punctuation: the next source character is punctuation too.
    bool joined = false;
    // Group only.
    Delimiter delimiter = Delimiter::None;
    TokenPosition close;
    std::vector<TokenTree> stream;

    char punctuation() const { return text.empty() ? '\0' : text.front(); }
    bool is_punctuation(char c) const { return kind == TokenTreeKind::Punctuation && punctuation() == c; }
    bool is_identifier(std::string_view name) const { return kind == TokenTreeKind::Identifier && text == name; }
};

using TokenStream = std::vector<TokenTree>;

struct LexError {
    std::string message;
    TokenPosition position;
};

// The characters whose runs join into operators.
bool is_rust_punctuation(char32_t c);

// Fails on text that is no valid token syntax: an unknown character, an
// unterminated literal or block comment, unbalanced delimiters.
std::expected<TokenStream, LexError> lex_token_trees(std::string_view text);

// The text form of a tree or stream: tokens separated by one blank, except
// after a joined punctuation character; groups in their delimiters.
std::string token_tree_text(const TokenTree& tree);
std::string token_stream_text(const TokenStream& stream);

// The tokens of `text` run together with every blank removed, the form in
// which paths and types are compared; nullopt when `text` does not lex.
std::optional<std::string> render_token_text(std::string_view text);

}  // namespace quorv::rust::syntax
