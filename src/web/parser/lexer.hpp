#pragma once
// The scanner of the TypeScript/JavaScript parser. It reads one token at a
// time with the divide goal; the parser asks for a rescan where the grammar
// decides otherwise: a slash that starts a regular expression, a `}` that
// continues a template, a `>` that joins the next characters into a shift or
// comparison, text between JSX tags.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorv::web::parser {

enum class Tok : std::uint8_t {
    End,
    Identifier,   // names and every keyword; read by their text
    PrivateName,  // #x
    Number,
    String,
    Template,      // `...` without substitutions
    TemplateHead,  // `...${
    TemplateMiddle,
    TemplateTail,
    Regex,
    Punct,
    JsxText,
    Invalid,  // a character no token starts with, or an unterminated literal
};

struct Token {
    Tok type = Tok::End;
    bool newline_before = false;
    // An identifier written with a \u escape; a string or template piece
    // with a backslash in it.
    bool escaped = false;
    // The token's punctuator or word (token_codes.hpp), or 0.
    std::uint8_t code = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct Comment {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

class Lexer {
public:
    explicit Lexer(std::string_view text);

    std::string_view text() const { return text_; }
    std::uint32_t position() const { return pos_; }
    void reset(std::uint32_t position) { pos_ = position; }

    // The next token from the current position, with the divide goal,
    // written to `out` (the parser's current token, mostly).
    void next(Token& out) { next_from(pos_, false, out); }
    Token next() {
        Token t;
        next(t);
        return t;
    }
    // The token at `t.start` read again as a regular expression.
    Token rescan_regex(const Token& t);
    // The `}` at `t.start` read again as the continuation of a template.
    Token rescan_template(const Token& t);
    // The `>` at `t.start` joined with what follows (>>, >>>, >=, >>=, >>>=).
    Token rescan_greater(const Token& t);
    // JSX: the text from `from` up to the next `{` or `<`, or a tag token.
    Token scan_jsx_child(std::uint32_t from);
    // JSX: an identifier with dashes (`data-x`) at `t.start`.
    Token rescan_jsx_identifier(const Token& t);
    // JSX: a quoted attribute value, where escapes mean nothing.
    Token rescan_jsx_string(const Token& t);

    // Comments met so far, in source order.
    const std::vector<Comment>& comments() const { return comments_; }
    // The end of a leading `#!` line, or 0.
    std::uint32_t hashbang_end() const { return hashbang_end_; }

    // A token always lies within the text: no bounds check on this hot path.
    std::string_view text_of(const Token& t) const { return {text_.data() + t.start, t.end - t.start}; }

private:
    // True when a line terminator was passed.
    [[gnu::noinline]] bool skip_trivia_from(std::uint32_t position, bool newline);
    // The token from `p` on, after a line end when `newline`.
    void next_from(std::uint32_t p, bool newline, Token& out);
    // The token at the first byte next_from does not read itself: a
    // punctuator that may run on, a dot, other trivia, a literal.
    [[gnu::noinline]] void next_rarer(std::uint32_t p, bool newline, Token& out);
    // The token after the trivia at `from`: next_rarer makes no call that
    // returns to it, so it saves no registers.
    [[gnu::noinline]] void next_after_trivia(std::uint32_t from, bool newline, Token& out);
    // The name at `start`; one near the text's end, or with more than ASCII
    // in it, goes on to next_other.
    [[gnu::noinline]] void next_name(std::uint32_t start, bool newline, Token& out);
    // Any token at `start`, the rarer kinds included.
    [[gnu::noinline]] void next_other(std::uint32_t start, bool newline, Token& out);
    void note_comment(std::uint32_t start, std::uint32_t end);
    Token identifier_or_keyword(std::uint32_t start);
    Token number(std::uint32_t start);
    Token string(std::uint32_t start, char quote);
    Token template_part(std::uint32_t start, bool head);
    Token punctuator(std::uint32_t start);
    bool identifier_part_at(std::uint32_t at, std::uint32_t& length) const;

    std::string_view text_;
    std::uint32_t pos_ = 0;
    std::uint32_t hashbang_end_ = 0;
    std::vector<Comment> comments_;
};

// The length of a line terminator (LF, CR, CRLF, U+2028, U+2029) at `at`, or 0.
std::uint32_t line_terminator_at(std::string_view text, std::uint32_t at);
// The offset of the first line terminator in [from, limit), or limit.
std::uint32_t first_line_end(std::string_view text, std::uint32_t from, std::uint32_t limit);

}  // namespace quorv::web::parser
