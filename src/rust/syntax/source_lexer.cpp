/*
 * Splits Rust source text into a flat list of tokens that hold byte offsets into the text, with
 * comments collected in a second list. `run` first steps over a shebang line, then alternates
 * between skipping white space and comments and lexing one token, until the text ends and an End
 * token is added. The methods share the cursor `at_`: a lexing method moves it past the token and
 * then calls `push`, which takes the cursor as the token's end. The first failure stops the run
 * and travels back as a message with the offset where the bad token or comment began.
 */
#include "rust/syntax/source_lexer.hpp"

#include <optional>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::rust::syntax {
namespace {

namespace unicode = support::unicode;

// Takes a decoded code point, not a byte, since several of these lie outside ASCII. U+FEFF counts
// as white here, so a byte order mark is skipped like a space.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029 || c == 0xFEFF;
}

// ASCII is settled without a table lookup, and `_` has to be named because the XID_Start property
// does not contain it.
bool is_ident_start(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return unicode::is_xid_start(c);
}

bool is_ident_continue(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return unicode::is_xid_continue(c);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Quotes are absent because `lex_token` deals with them before it looks here. A character that is
// neither here nor the start of another token, such as a backslash, ends in the "unknown start"
// failure.
constexpr std::string_view punctuation = ";,.(){}[]@#~?:$=!<>-&|+*/^%";

// Good for one pass over one text: the cursor starts at 0 and is not reset. It holds a reference
// to the caller's `LexedSource`, which must outlive it.
class SourceLexer {
public:
    // Clearing rather than replacing the vectors lets a caller reuse one `LexedSource` for many
    // files without allocating afresh.
    SourceLexer(std::string_view text, LexedSource& out) : text_(text), out_(out) {
        out_.tokens.clear();
        out_.comments.clear();
        out_.shebang_end = 0;
    }

    std::expected<void, LexFailure> run() {
        skip_shebang();
        while (true) {
            // Trivia goes first so that the end test below also catches a text that finishes in
            // spaces or a comment, and so that `lex_token` can read `text_[at_]` without a bounds
            // check.
            if (auto failed = skip_trivia()) return std::unexpected(std::move(*failed));
            if (at_ >= text_.size()) break;
            if (auto failed = lex_token()) return std::unexpected(std::move(*failed));
        }
        // The End token is empty and sits at the text's length. Its `comments_before` equals the
        // number of all comments, so comments after the last real token can still be found.
        push(LexKind::End, static_cast<std::uint32_t>(text_.size()));
        out_.tokens.back().start = static_cast<std::uint32_t>(text_.size());
        return {};
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    LexedSource& out_;
    // True when the last token was a lone `.`, as in a field access. In `t.0.1` it makes
    // `lex_number` read `0` and `1` as two integers instead of the float `0.1`.
    bool after_dot_ = false;

    // Gives NUL past the end, so lookahead such as `byte(at_ + 1)` needs no length check. NUL
    // matches none of the characters tested for.
    char byte(std::size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }

    // Sets `next` to the offset after the decoded character. At the end of the text it returns 0
    // and leaves `next` at `offset`, so a caller must not loop on it without its own end test.
    char32_t code_point(std::size_t offset, std::size_t& next) const {
        next = offset;
        if (offset >= text_.size()) return 0;
        return unicode::next_code_point(text_, next);
    }

    static LexFailure failure(std::string message, std::size_t offset) {
        return LexFailure{std::move(message), static_cast<std::uint32_t>(offset)};
    }

    // Call this after `at_` has moved past the token, and with `start` still at its first byte,
    // prefix included.
    void push(LexKind kind, std::uint32_t start) {
        out_.tokens.push_back(
            {kind, start, static_cast<std::uint32_t>(at_), static_cast<std::uint32_t>(out_.comments.size())});
        // Both neighbours are checked, so neither dot of `0..1.5` sets the flag and `1.5` remains
        // a float. The kind is tested first, which keeps `text_[start]` from being read for the
        // End token, whose start is the text's length.
        after_dot_ = kind == LexKind::Punctuation && text_[start] == '.' && byte(start + 1) != '.' &&
                     (start == 0 || text_[start - 1] != '.');
    }

    // `#!` on the first line starts a shebang unless an inner attribute follows.
    void skip_shebang() {
        if (!text_.starts_with("#!")) return;
        // Looks past white space and comments for a `[`. `#![allow(x)]` and `#! [allow(x)]` are
        // attributes, so the cursor stays at 0 and their tokens are lexed as usual;
        // `#!/usr/bin/env run` stops at `/` and its line is skipped.
        std::size_t look = 2;
        while (look < text_.size()) {
            std::size_t next = 0;
            const char32_t c = code_point(look, next);
            if (is_white(c)) {
                look = next;
            } else if (text_.substr(look).starts_with("//")) {
                look = text_.find('\n', look);
                if (look == std::string_view::npos) look = text_.size();
            } else if (text_.substr(look).starts_with("/*")) {
                const std::size_t close = text_.find("*/", look + 2);
                look = close == std::string_view::npos ? text_.size() : close + 2;
            } else {
                break;
            }
        }
        if (byte(look) == '[') return;
        const std::size_t end = text_.find('\n');
        // The newline belongs to the skipped part, so lexing resumes at the start of the second
        // line, or at the end when there is no second line.
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        out_.shebang_end = static_cast<std::uint32_t>(at_);
    }

    // Returns nothing both at the end of the text and in front of a token; the caller tells them
    // apart by `at_`. A `/` that opens no comment is left for `lex_token` as punctuation.
    std::optional<LexFailure> skip_trivia() {
        while (at_ < text_.size()) {
            std::size_t next = 0;
            const char32_t c = code_point(at_, next);
            if (is_white(c)) {
                at_ = next;
                continue;
            }
            if (c != '/') return std::nullopt;
            if (byte(at_ + 1) == '/') {
                const std::size_t start = at_;
                const std::size_t end = text_.find('\n', at_);
                // Stops before the newline, so the recorded comment does not contain it; the next
                // round skips it as white space.
                at_ = end == std::string_view::npos ? text_.size() : end;
                out_.comments.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at_), false});
                continue;
            }
            if (byte(at_ + 1) == '*') {
                const std::size_t start = at_;
                int depth = 0;
                while (at_ < text_.size()) {
                    if (text_[at_] == '/' && byte(at_ + 1) == '*') {
                        ++depth;
                        at_ += 2;
                    } else if (text_[at_] == '*' && byte(at_ + 1) == '/') {
                        at_ += 2;
                        if (--depth == 0) break;
                    } else {
                        ++at_;
                    }
                }
                if (depth != 0) return failure("unterminated block comment", start);
                out_.comments.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at_), true});
                continue;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Expects `at_` on a byte that is neither white space nor the start of a comment. The order of
    // the tests matters: prefixed literals come before identifiers, or the `b` of `b"x"` would
    // become a name.
    std::optional<LexFailure> lex_token() {
        const std::size_t start = at_;
        const char c = text_[at_];
        if (c == '"') return lex_quoted(start, start + 1, LexKind::String);
        if (c == '\'') return lex_quote_or_lifetime(start);
        if (is_digit(c)) {
            lex_number();
            push(number_kind_, static_cast<std::uint32_t>(start));
            return std::nullopt;
        }
        if (c == 'b' || c == 'c' || c == 'r') {
            // `look` ends up after the prefix letters: one for `r`, `b` or `c`, two for `br` or
            // `cr`. For `br##"a"##` it is start + 2, two hashes are counted, and the body begins
            // at start + 5. A word such as `break` also passes as `raw`, but no `#` or quote
            // follows, so it falls through to the identifier case.
            std::size_t look = at_ + 1;
            if (c != 'r' && byte(look) == 'r') ++look;
            const bool raw = c == 'r' || look > at_ + 1;
            if (raw && (byte(look) == '#' || byte(look) == '"')) {
                std::size_t hashes = 0;
                while (byte(look + hashes) == '#') ++hashes;
                if (byte(look + hashes) == '"') return lex_raw(start, look + hashes + 1, hashes);
                if (c == 'r' && hashes == 1 && look == at_ + 1) return lex_raw_identifier(start);
            }
            if (!raw && byte(look) == '"') return lex_quoted(start, look + 1, LexKind::String);
            if (c == 'b' && byte(at_ + 1) == '\'') {
                // Moves the cursor to the quote while `start` stays on the `b`. The callee sees
                // the two differ and so does not accept a lifetime.
                ++at_;
                return lex_quote_or_lifetime(start);
            }
        }
        std::size_t next = 0;
        const char32_t point = code_point(at_, next);
        if (is_ident_start(point)) {
            at_ = next;
            skip_identifier_rest();
            push(LexKind::Identifier, static_cast<std::uint32_t>(start));
            return std::nullopt;
        }
        // `c` is only the first byte of the character, so the ASCII test on the decoded point must
        // hold before it stands for the whole.
        if (point < 0x80 && punctuation.find(c) != std::string_view::npos) {
            ++at_;
            push(LexKind::Punctuation, static_cast<std::uint32_t>(start));
            return std::nullopt;
        }
        std::string shown;
        unicode::append_utf8(shown, point);
        return failure(fmt::format("unknown start of token `{}`", shown), start);
    }

    void skip_identifier_rest() {
        while (at_ < text_.size()) {
            std::size_t next = 0;
            if (!is_ident_continue(code_point(at_, next))) break;
            at_ = next;
        }
    }

    std::optional<LexFailure> lex_raw_identifier(std::size_t start) {
        // The caller has seen `r#` here, so two bytes can be stepped over. The token keeps the
        // prefix in its range, and the kind tells it from a plain identifier.
        at_ += 2;
        std::size_t next = 0;
        if (!is_ident_start(code_point(at_, next))) return failure("expected an identifier after `r#`", start);
        at_ = next;
        skip_identifier_rest();
        push(LexKind::RawIdentifier, static_cast<std::uint32_t>(start));
        return std::nullopt;
    }

    // A suffix such as the `u8` of `1u8` becomes part of the literal's range and is not checked
    // against the known suffixes.
    void skip_suffix() {
        std::size_t next = 0;
        if (at_ < text_.size() && is_ident_start(code_point(at_, next))) {
            at_ = next;
            skip_identifier_rest();
        }
    }

    // `body` is the offset just after the opening quote. A backslash takes the next byte with it,
    // so `\"` does not close the string. Going by bytes works for non-ASCII text too, since no
    // byte inside a multi-byte UTF-8 character equals a quote or a backslash.
    std::optional<LexFailure> lex_quoted(std::size_t start, std::size_t body, LexKind kind) {
        at_ = body;
        while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
        // With a backslash as the last byte the cursor jumps one past the end, hence `>=` here.
        if (at_ >= text_.size()) return failure("unterminated double quote string", start);
        ++at_;
        skip_suffix();
        push(kind, static_cast<std::uint32_t>(start));
        return std::nullopt;
    }

    std::optional<LexFailure> lex_raw(std::size_t start, std::size_t body, std::size_t hashes) {
        // Raw strings have no escapes; the first quote followed by as many hashes as opened the
        // string ends it. In `r#"a"b"#` the inner quote is followed by `b`, so the search goes on.
        std::string close = "\"";
        close.append(hashes, '#');
        const std::size_t end = text_.find(close, body);
        if (end == std::string_view::npos) return failure("unterminated raw string", start);
        at_ = end + close.size();
        skip_suffix();
        push(LexKind::RawString, static_cast<std::uint32_t>(start));
        return std::nullopt;
    }

    // `'a'`, `'\n'`, `b'x'`, or the lifetime or label `'a`.
    std::optional<LexFailure> lex_quote_or_lifetime(std::size_t start) {
        // `at_` must be on the quote; `start` is the same offset, or one less for a `b` prefix.
        const std::size_t quote = at_;
        if (byte(quote + 1) == '\\') {
            at_ = quote + 3;
            while (at_ < text_.size() && text_[at_] != '\'' && text_[at_] != '\n') at_ += text_[at_] == '\\' ? 2 : 1;
            if (byte(at_) != '\'') return failure("unterminated character literal", start);
            ++at_;
            skip_suffix();
            push(LexKind::Char, static_cast<std::uint32_t>(start));
            return std::nullopt;
        }
        std::size_t after = 0;
        const char32_t first = code_point(quote + 1, after);
        // A closing quote right after one character decides for a character literal, so `'a'` is
        // tested before the lifetime `'a`. `after` comes from decoding, which lets the character
        // take several bytes.
        if (quote + 1 < text_.size() && byte(after) == '\'' && first != '\n') {
            at_ = after + 1;
            skip_suffix();
            push(LexKind::Char, static_cast<std::uint32_t>(start));
            return std::nullopt;
        }
        if (start == quote) {
            std::size_t name = quote + 1;
            if (text_.substr(name).starts_with("r#")) name += 2;
            std::size_t next = 0;
            // The call on the left of `||` runs in both cases and sets `next`, which the digit
            // case relies on too. Names that begin with a digit, such as `'0`, are lexed as
            // lifetimes here.
            if (is_ident_start(code_point(name, next)) || (first >= '0' && first <= '9')) {
                at_ = next;
                skip_identifier_rest();
                push(LexKind::Lifetime, static_cast<std::uint32_t>(start));
                return std::nullopt;
            }
        }
        return failure("unterminated character literal", start);
    }

    // The second result of `lex_number`, which moves the cursor but does not push. `lex_token`
    // reads it straight after the call.
    LexKind number_kind_ = LexKind::Integer;

    void lex_number() {
        number_kind_ = LexKind::Integer;
        const bool after_dot = after_dot_;
        if (text_[at_] == '0' && (byte(at_ + 1) == 'x' || byte(at_ + 1) == 'o' || byte(at_ + 1) == 'b')) {
            const char base = byte(at_ + 1);
            at_ += 2;
            // Hex digits include `e` and `f`, so `0x1f32` is all digits with no suffix, while
            // `0xFFu8` stops at `u` and takes `u8` as its suffix.
            while (at_ < text_.size() && (is_hex(text_[at_]) || text_[at_] == '_')) {
                // A binary or octal literal ends before a letter: it is the suffix.
                if (base != 'x' && !is_digit(text_[at_]) && text_[at_] != '_') break;
                ++at_;
            }
            skip_suffix();
            return;
        }
        skip_digits();
        if (after_dot) {
            skip_suffix();
            return;
        }
        // A dot belongs to the number unless another dot or a name follows. `1.5` and `1.` are
        // floats; `1..2` and `1.max(2)` give the integer `1` and leave the dot as punctuation.
        if (byte(at_) == '.' && byte(at_ + 1) != '.') {
            std::size_t next = 0;
            const char32_t after = code_point(at_ + 1, next);
            if (is_digit(byte(at_ + 1))) {
                ++at_;
                skip_digits();
                number_kind_ = LexKind::Float;
            } else if (!is_ident_start(after)) {
                ++at_;
                number_kind_ = LexKind::Float;
                return;
            } else {
                return;
            }
        }
        // Looks ahead before moving: `1e5`, `1E-3` and `1e_5` have a digit after the optional sign
        // and underscores and become floats. In `1em` there is none, so `em` is taken as a suffix.
        // A suffix does not change the kind, so `1f32` is an Integer.
        if (byte(at_) == 'e' || byte(at_) == 'E') {
            std::size_t look = at_ + 1;
            if (byte(look) == '+' || byte(look) == '-') ++look;
            std::size_t digits = look;
            while (byte(digits) == '_') ++digits;
            if (is_digit(byte(digits))) {
                at_ = digits;
                skip_digits();
                number_kind_ = LexKind::Float;
            }
        }
        skip_suffix();
    }

    void skip_digits() {
        while (at_ < text_.size() && (is_digit(text_[at_]) || text_[at_] == '_')) ++at_;
    }
};

}  // namespace

// The tokens are offsets, so the caller must keep `text` to read them. After a failure `out` holds
// what was lexed up to that point, without an End token.
std::expected<void, LexFailure> lex_rust_source(std::string_view text, LexedSource& out) {
    return SourceLexer(text, out).run();
}

}  // namespace quorv::rust::syntax
