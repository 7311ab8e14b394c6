/*
 * Lexes Rust text into nested token trees, where a pair of delimiters becomes one group holding
 * its own stream, and writes such trees back as text. `run` keeps a stack of the groups still open
 * and adds each finished token to the innermost one. Doc comments come out as the attribute tokens
 * they stand for, and a lifetime as an apostrophe followed by an identifier. The text writers
 * recurse through the groups, either with spaces between tokens or with spaces dropped.
 */
#include "rust/syntax/token_lexer.hpp"

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::rust::syntax {
namespace {

namespace unicode = support::unicode;

// The apostrophe is listed because a lifetime's quote is a punctuation token. Brackets, braces and
// parentheses are not, since they form groups.
constexpr std::string_view punctuation_characters = "~!@#$%^&*-=+|;:,<.>/?'";

bool is_pattern_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029;
}

bool is_identifier_start(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return unicode::is_xid_start(c);
}

bool is_identifier_continue(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return unicode::is_xid_continue(c);
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A group with `Delimiter::None` is written as its contents alone, hence the empty text.
std::string_view delimiter_open(Delimiter delimiter) {
    switch (delimiter) {
        case Delimiter::Parenthesis: return "(";
        case Delimiter::Brace: return "{";
        case Delimiter::Bracket: return "[";
        case Delimiter::None: return "";
    }
    return "";
}

std::string_view delimiter_close(Delimiter delimiter) {
    switch (delimiter) {
        case Delimiter::Parenthesis: return ")";
        case Delimiter::Brace: return "}";
        case Delimiter::Bracket: return "]";
        case Delimiter::None: return "";
    }
    return "";
}

// The text of a doc comment as the string literal of its attribute.
std::string doc_literal(std::string_view content) {
    std::string out = "\"";
    std::size_t offset = 0;
    while (offset < content.size()) {
        char32_t c = unicode::next_code_point(content, offset);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    unicode::append_utf8(out, c);
                }
        }
    }
    out += '"';
    return out;
}

// One instance lexes one text. Movement goes through `advance`, which keeps offset, line and
// column in step; setting `position_.offset` elsewhere would break the reported positions.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    std::expected<TokenStream, LexError> run() {
        // A group whose closing delimiter has not been seen yet: where it opened and what it holds
        // so far.
        struct Open {
            Delimiter delimiter;
            TokenPosition position;
            TokenStream stream;
        };
        std::vector<Open> open;
        TokenStream top;
        // Looked up afresh at each use, because pushing to or popping from `open` changes the
        // innermost stream and may move the others. Do not keep the reference across such a
        // change.
        auto current = [&]() -> TokenStream& { return open.empty() ? top : open.back().stream; };
        while (true) {
            // Trivia gets the current stream since a doc comment adds tokens to it, inside
            // whichever group it was written.
            if (auto skipped = skip_trivia(current()); !skipped) return std::unexpected(skipped.error());
            if (at_end()) break;
            const TokenPosition start = position_;
            const char32_t c = peek();
            if (c == '(' || c == '[' || c == '{') {
                advance();
                open.push_back({c == '('   ? Delimiter::Parenthesis
                                : c == '[' ? Delimiter::Bracket
                                           : Delimiter::Brace,
                                start,
                                {}});
                continue;
            }
            if (c == ')' || c == ']' || c == '}') {
                const Delimiter closing = c == ')'   ? Delimiter::Parenthesis
                                          : c == ']' ? Delimiter::Bracket
                                                     : Delimiter::Brace;
                // A closer must match the innermost open group: `(]` fails at the `]`, and a lone
                // `)` fails because nothing is open.
                if (open.empty() || open.back().delimiter != closing)
                    return fail(fmt::format("unexpected closing delimiter `{}`", static_cast<char>(c)), start);
                advance();
                TokenTree group;
                group.kind = TokenTreeKind::Group;
                group.delimiter = closing;
                group.position = open.back().position;
                group.close = start;
                group.stream = std::move(open.back().stream);
                // The contents are moved out before this pop, and `current()` is asked after it,
                // so the finished group lands in the stream around it. For `a(b)`, `b` is
                // collected in the open entry and the group then follows `a` in `top`.
                open.pop_back();
                current().push_back(std::move(group));
                continue;
            }
            auto token = lex_token(start);
            if (!token) return std::unexpected(token.error());
            current().push_back(std::move(*token));
            // Must follow the push of the apostrophe at once, so that the two halves of a lifetime
            // stay side by side in the same stream.
            if (pending_identifier_) {
                current().push_back(std::move(*pending_identifier_));
                pending_identifier_.reset();
            }
        }
        // The innermost open group is the one reported, at its opening delimiter, not at the end
        // of the text.
        if (!open.empty())
            return fail(fmt::format("unclosed delimiter `{}`", delimiter_open(open.back().delimiter)),
                        open.back().position);
        return top;
    }

private:
    std::string_view text_;
    TokenPosition position_;
    // The name of a lifetime, left here by `lex_quote` because `lex_token` can return one token.
    // `run` empties it before it lexes the next.
    std::optional<TokenTree> pending_identifier_;

    bool at_end() const { return position_.offset >= text_.size(); }

    // `ahead` counts characters, not bytes, and each call decodes again from the cursor. Past the
    // end it gives 0; a NUL in the text gives 0 as well, so `at_end` is the test for the end.
    char32_t peek(std::size_t ahead = 0) const {
        std::size_t offset = position_.offset;
        char32_t c = 0;
        for (std::size_t i = 0; i <= ahead; ++i) {
            if (offset >= text_.size()) return 0;
            c = unicode::next_code_point(text_, offset);
        }
        return c;
    }

    bool starts_with(std::string_view prefix) const { return text_.substr(position_.offset).starts_with(prefix); }

    // Moves over one character and needs one to be there. Columns count characters from 0 and
    // start again after a newline.
    void advance() {
        std::size_t offset = position_.offset;
        const char32_t c = unicode::next_code_point(text_, offset);
        position_.offset = static_cast<std::uint32_t>(offset);
        if (c == '\n') {
            ++position_.line;
            position_.column = 0;
        } else {
            ++position_.column;
        }
    }

    // `count` is in characters. A distance found by a byte search has to be converted with
    // `code_point_count` first, or the cursor would overrun on non-ASCII text.
    void advance_by(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) advance();
    }

    std::string_view since(const TokenPosition& start) const {
        return text_.substr(start.offset, position_.offset - start.offset);
    }

    static std::unexpected<LexError> fail(std::string message, TokenPosition position) {
        return std::unexpected(LexError{std::move(message), position});
    }

    // Turns `/// hi` into the tokens of `#[doc = " hi"]`, and an inner comment into the `#![...]`
    // form. The tokens all carry the position of the comment's start, as they have no place of
    // their own in the text.
    void push_doc(TokenStream& out, const TokenPosition& start, bool inner, std::string_view content) {
        TokenTree hash;
        hash.kind = TokenTreeKind::Punctuation;
        hash.text = "#";
        hash.position = start;
        // Pushed as a copy, since `hash` is still the model for the `!` and `=` tokens below.
        out.push_back(hash);
        if (inner) {
            TokenTree bang = hash;
            bang.text = "!";
            out.push_back(bang);
        }
        TokenTree group;
        group.kind = TokenTreeKind::Group;
        group.delimiter = Delimiter::Bracket;
        group.position = start;
        group.close = start;
        TokenTree doc;
        doc.kind = TokenTreeKind::Identifier;
        doc.text = "doc";
        doc.position = start;
        TokenTree equals = hash;
        equals.text = "=";
        TokenTree literal;
        literal.kind = TokenTreeKind::Literal;
        literal.text = doc_literal(content);
        literal.position = start;
        group.stream = {std::move(doc), std::move(equals), std::move(literal)};
        out.push_back(std::move(group));
    }

    // White space and comments; doc comments become attribute tokens.
    std::expected<void, LexError> skip_trivia(TokenStream& out) {
        while (!at_end()) {
            const char32_t c = peek();
            if (is_pattern_white_space(c)) {
                advance();
                continue;
            }
            if (starts_with("//")) {
                const TokenPosition start = position_;
                // Exactly three slashes make an outer doc comment; a row of four or more is an
                // ordinary comment and leaves no tokens.
                const bool outer = starts_with("///") && !starts_with("////");
                const bool inner = starts_with("//!");
                std::size_t end = text_.find('\n', position_.offset);
                if (end == std::string_view::npos) end = text_.size();
                const std::string_view comment = text_.substr(position_.offset, end - position_.offset);
                advance_by(unicode::code_point_count(comment));
                // Drops the three marker characters but keeps the space that usually follows them.
                if (outer || inner) push_doc(out, start, inner, comment.substr(3));
                continue;
            }
            if (starts_with("/*")) {
                const TokenPosition start = position_;
                const bool outer = starts_with("/**") && !starts_with("/***") && !starts_with("/**/");
                const bool inner = starts_with("/*!");
                advance_by(2);
                // The opening is already consumed, so depth starts at 1. Nested openings raise it,
                // and the comment ends when it is back at 0.
                int depth = 1;
                while (depth > 0) {
                    if (at_end()) return fail("unterminated block comment", start);
                    if (starts_with("/*")) {
                        ++depth;
                        advance_by(2);
                    } else if (starts_with("*/")) {
                        --depth;
                        advance_by(2);
                    } else {
                        advance();
                    }
                }
                if (outer || inner) {
                    const std::string_view comment = since(start);
                    push_doc(out, start, inner, comment.substr(3, comment.size() - 5));
                }
                continue;
            }
            break;
        }
        return {};
    }

    void take_identifier_rest() {
        while (!at_end() && is_identifier_continue(peek())) advance();
    }

    // Call this with the cursor just after the literal's body. The text is copied as written, with
    // prefix, quotes, escapes and suffix.
    TokenTree literal_from(const TokenPosition& start) {
        // A literal may carry a suffix written right after it.
        if (!at_end() && is_identifier_start(peek())) take_identifier_rest();
        TokenTree tree;
        tree.kind = TokenTreeKind::Literal;
        tree.position = start;
        tree.text = std::string(since(start));
        return tree;
    }

    // The cursor must already be past the opening quote; on success it is past the closing one. A
    // string may run over several lines, while a bare newline ends a character literal with an
    // error.
    std::expected<void, LexError> quoted_body(const TokenPosition& start, char32_t quote) {
        while (true) {
            if (at_end())
                return fail(quote == '"' ? "unterminated string literal" : "unterminated character literal", start);
            const char32_t c = peek();
            if (c == '\\') {
                advance();
                // A backslash at the very end has nothing to escape; going round again reports the
                // literal as unterminated instead of advancing past the text.
                if (at_end()) continue;
                advance();
                continue;
            }
            advance();
            if (c == quote) return {};
            if (quote == '\'' && c == '\n') return fail("unterminated character literal", start);
        }
    }

    std::expected<void, LexError> raw_body(const TokenPosition& start) {
        // Starts at the first `#` or the quote, after the prefix letters. The count of hashes
        // decides which quote closes the string.
        std::size_t hashes = 0;
        while (peek() == '#') {
            ++hashes;
            advance();
        }
        if (peek() != '"') return fail("invalid raw string literal", start);
        advance();
        const std::string terminator = "\"" + std::string(hashes, '#');
        const std::size_t end = text_.find(terminator, position_.offset);
        if (end == std::string_view::npos) return fail("unterminated raw string literal", start);
        // The search gives a byte offset, so the body is counted in characters before advancing.
        // The terminator is ASCII, so its size is already a character count.
        advance_by(unicode::code_point_count(text_.substr(position_.offset, end - position_.offset)) +
                   terminator.size());
        return {};
    }

    // `r"`, `r#"`, `br"`, `cr#"` and the like, after their prefix letters.
    bool at_raw_string(std::size_t prefix) const {
        // `prefix` is the number of letters to step over. Requiring a quote after the hashes keeps
        // `r#name` out, which `lex_token` then takes as a raw identifier.
        std::size_t ahead = prefix;
        while (peek(ahead) == '#') ++ahead;
        return peek(ahead) == '"';
    }

    // Integers and floats both become plain literals. The token before is not considered, so
    // `t.0.1` ends in the single literal `0.1`, unlike in `SourceLexer`.
    std::expected<TokenTree, LexError> lex_number(const TokenPosition& start) {
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            // Binary and octal literals take decimal digits alone, so a letter such as the `u` of
            // `0b1u8` is left to `literal_from` as the suffix.
            const bool hex = peek(1) == 'x';
            advance_by(2);
            while (!at_end() && ((hex ? is_hex_digit(peek()) : is_digit(peek())) || peek() == '_')) advance();
            return literal_from(start);
        }
        while (!at_end() && (is_digit(peek()) || peek() == '_')) advance();
        // The dot is taken for `1.5` and `1.`, but stays out of `1..2` and `1.max(2)`, where it
        // starts a range or a method call.
        if (peek() == '.' && peek(1) != '.' && !is_identifier_start(peek(1))) {
            advance();
            while (!at_end() && (is_digit(peek()) || peek() == '_')) advance();
        }
        if (peek() == 'e' || peek() == 'E') {
            // In `2e-3`, `ahead` goes to 2, finds the `3`, and the cursor moves there. Without a
            // digit nothing is consumed, so the `em` of `1em` becomes a suffix.
            std::size_t ahead = 1;
            if (peek(ahead) == '+' || peek(ahead) == '-') ++ahead;
            while (peek(ahead) == '_') ++ahead;
            if (is_digit(peek(ahead))) {
                advance_by(ahead);
                while (!at_end() && (is_digit(peek()) || peek() == '_')) advance();
            }
        }
        return literal_from(start);
    }

    // Tries literals with a prefix before identifiers, since `r`, `b` and `c` are also ordinary
    // first letters of names. `start` must equal the current position.
    std::expected<TokenTree, LexError> lex_token(const TokenPosition& start) {
        const char32_t c = peek();
        if (is_digit(c)) return lex_number(start);
        if (c == '"') {
            advance();
            if (auto body = quoted_body(start, '"'); !body) return std::unexpected(body.error());
            return literal_from(start);
        }
        if (c == '\'') return lex_quote(start);
        if (c == 'r' && at_raw_string(1)) {
            advance();
            if (auto body = raw_body(start); !body) return std::unexpected(body.error());
            return literal_from(start);
        }
        if ((c == 'b' || c == 'c') && peek(1) == 'r' && at_raw_string(2)) {
            advance_by(2);
            if (auto body = raw_body(start); !body) return std::unexpected(body.error());
            return literal_from(start);
        }
        if ((c == 'b' || c == 'c') && peek(1) == '"') {
            advance_by(2);
            if (auto body = quoted_body(start, '"'); !body) return std::unexpected(body.error());
            return literal_from(start);
        }
        // After `b` a quote always opens a byte literal, so this bypasses the lifetime test of
        // `lex_quote`.
        if (c == 'b' && peek(1) == '\'') {
            advance_by(2);
            if (auto body = quoted_body(start, '\''); !body) return std::unexpected(body.error());
            return literal_from(start);
        }
        if (c == 'r' && peek(1) == '#' && is_identifier_start(peek(2))) {
            // Steps over `r#` to the first letter, which `take_identifier_rest` accepts because a
            // character that may start a name may also continue one. The token text keeps the
            // `r#`.
            advance_by(2);
            take_identifier_rest();
            return identifier_from(start);
        }
        if (is_identifier_start(c)) {
            advance();
            take_identifier_rest();
            return identifier_from(start);
        }
        if (c < 0x80 && punctuation_characters.find(static_cast<char>(c)) != std::string_view::npos) {
            advance();
            TokenTree tree;
            tree.kind = TokenTreeKind::Punctuation;
            tree.position = start;
            tree.text = std::string(1, static_cast<char>(c));
            // Tells whether another punctuation character follows directly. In `a >> b` the first
            // `>` is joined and the second is not, which is how `>>` can be told from `> >`.
            tree.joined = !at_end() && is_rust_punctuation(peek());
            return tree;
        }
        // Decodes one character to learn its length in bytes, so the message shows a whole
        // character even when it is not ASCII.
        return fail(fmt::format("unknown start of token `{}`",
                                std::string(text_.substr(start.offset,
                                                         [&] {
                                                             std::size_t offset = start.offset;
                                                             unicode::next_code_point(text_, offset);
                                                             return offset - start.offset;
                                                         }()))),
                    start);
    }

    TokenTree identifier_from(const TokenPosition& start) {
        TokenTree tree;
        tree.kind = TokenTreeKind::Identifier;
        tree.position = start;
        tree.text = std::string(since(start));
        return tree;
    }

    // A lifetime or label ('a, 'static) is an apostrophe and an identifier;
    // anything else after the apostrophe is a character literal.
    std::expected<TokenTree, LexError> lex_quote(const TokenPosition& start) {
        const char32_t first = peek(1);
        const bool raw = first == 'r' && peek(2) == '#' && is_identifier_start(peek(3));
        // A quote right after one name character means a literal: `'a'` goes on to `quoted_body`,
        // while `'a,` and `'ab` are lifetimes. `'r#x` is recognised separately.
        if ((is_identifier_start(first) && peek(2) != '\'') || raw) {
            advance();
            TokenTree apostrophe;
            apostrophe.kind = TokenTreeKind::Punctuation;
            apostrophe.position = start;
            apostrophe.text = "'";
            // Set without looking, so that writing the tokens back gives `'a` and not `' a`.
            apostrophe.joined = true;
            const TokenPosition name_start = position_;
            if (raw) advance_by(2);
            // Passes the first character of the name, already checked above. The name's position
            // starts after the apostrophe and includes `r#` if there is one.
            advance();
            take_identifier_rest();
            pending_identifier_ = identifier_from(name_start);
            return apostrophe;
        }
        advance();
        if (auto body = quoted_body(start, '\''); !body) return std::unexpected(body.error());
        return literal_from(start);
    }
};

// Declared ahead because the two functions call each other for nested groups.
void append_tree_text(std::string& out, const TokenTree& tree);

// Puts one space between neighbours except after joined punctuation, whatever the source spacing
// was. `a::b` becomes `a :: b`, and `f(a, b)` becomes `f (a , b)`.
void append_stream_text(std::string& out, const TokenStream& stream) {
    bool joined = false;
    for (std::size_t index = 0; index < stream.size(); ++index) {
        if (index > 0 && !joined) out += ' ';
        append_tree_text(out, stream[index]);
        joined = stream[index].kind == TokenTreeKind::Punctuation && stream[index].joined;
    }
}

void append_tree_text(std::string& out, const TokenTree& tree) {
    if (tree.kind != TokenTreeKind::Group) {
        out += tree.text;
        return;
    }
    out += delimiter_open(tree.delimiter);
    append_stream_text(out, tree.stream);
    out += delimiter_close(tree.delimiter);
}

// Drops the spaces inside token text too, so `"a b"` comes out as `"ab"`; tabs and newlines in a
// literal stay. As nothing separates the tokens, `let x` gives `letx`, so the result suits
// comparing rather than lexing again.
void append_compact(std::string& out, const TokenStream& stream) {
    for (const TokenTree& tree : stream) {
        if (tree.kind == TokenTreeKind::Group) {
            out += delimiter_open(tree.delimiter);
            append_compact(out, tree.stream);
            out += delimiter_close(tree.delimiter);
        } else {
            for (char c : tree.text)
                if (c != ' ') out += c;
        }
    }
}

}  // namespace

bool is_rust_punctuation(char32_t c) {
    // The range test must come before the cast: U+0121 cut down to one byte would be 0x21, an
    // exclamation mark. Zero is refused because `peek` returns it at the end of the text.
    return c < 0x80 && c != 0 && punctuation_characters.find(static_cast<char>(c)) != std::string_view::npos;
}

std::expected<TokenStream, LexError> lex_token_trees(std::string_view text) { return Lexer(text).run(); }

std::string token_tree_text(const TokenTree& tree) {
    std::string out;
    append_tree_text(out, tree);
    return out;
}

std::string token_stream_text(const TokenStream& stream) {
    std::string out;
    append_stream_text(out, stream);
    return out;
}

// Gives nothing when the text does not lex, for example on an unclosed delimiter; empty text gives
// an empty string instead. Comments vanish, except that a doc comment `/// a` appears as
// `#[doc="a"]`.
std::optional<std::string> render_token_text(std::string_view text) {
    auto stream = lex_token_trees(text);
    if (!stream) return std::nullopt;
    std::string out;
    append_compact(out, *stream);
    return out;
}

}  // namespace quorv::rust::syntax
