/*
 * Pulls JSON from a text one value at a time, straight from the bytes and without building a tree.
 * A caller opens a container, then asks for the next element or key until told that it has closed,
 * consuming one value after each positive answer. The shared state is a byte position and a stack
 * with one flag per open container. Failures come back as results whose line and column derive
 * from that position, so each step takes care what it has consumed before it reports. Once the
 * outermost value is read, `finish` rejects anything but white space.
 */
#include "support/json_cursor.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "support/json_errors.hpp"
#include "support/json_text_scan.hpp"
#include "support/unicode.hpp"

namespace quorv::support::json {

namespace {

// Plain comparisons, because `std::isdigit` is undefined for negative `char` values, which UTF-8
// bytes can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Cursor::Cursor(std::string_view text, ReadOptions options) : text_(text), options_(options) {}

// Accepts just the four white space bytes JSON allows; any other byte is left for the caller to
// judge.
void Cursor::skip_white_space() {
    while (!at_end()) {
        char c = current();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

// Line and column of the last byte read, as `parse` reports them.
std::unexpected<std::string> Cursor::error(std::string_view problem) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return std::unexpected(fmt::format("{} at line {} column {}", problem, line, column));
}

// Problems with an unexpected byte point at that byte.
std::unexpected<std::string> Cursor::error_at_next(std::string_view problem) const {
    // Advancing a copy leaves this cursor where it was. At the end of the text there is no byte to
    // point at, so the position stays that of the last byte.
    Cursor moved = *this;
    if (!moved.at_end()) ++moved.pos_;
    return moved.error(problem);
}

// Classifies the next value by its first byte and consumes nothing but white space, so calling it
// again gives the same answer. A returned token does not prove the value well formed: "nul" peeks
// as Null and fails later in `expect_literal`.
Result<Token> Cursor::peek() {
    skip_white_space();
    if (at_end()) return error("EOF while parsing a value");
    char c = current();
    switch (c) {
        case 'n': return Token::Null;
        case 't':
        case 'f': return Token::Bool;
        case '"': return Token::String;
        case '[': return Token::Array;
        case '{': return Token::Object;
        default:
            if (c == '-' || is_digit(c)) return Token::Number;
            return error_at_next("expected value");
    }
}

// The bracket is checked before the depth, and nothing is pushed on failure, so the size of
// `open_` stays equal to the number of containers being read. With a limit of 127, the 127th
// nested container opens and the 128th fails.
Status Cursor::open_container(char bracket) {
    skip_white_space();
    if (at_end()) return error("EOF while parsing a value");
    if (current() != bracket) return error_at_next(bracket == '[' ? "expected `[`" : "expected `{`");
    if (open_.size() + 1 > static_cast<std::size_t>(options_.max_depth))
        return error_at_next("recursion limit exceeded");
    ++pos_;
    // True means that no element or key has been asked for yet, so no comma is due.
    open_.push_back(true);
    return {};
}

Status Cursor::begin_array() { return open_container('['); }
Status Cursor::begin_object() { return open_container('{'); }

// True when another element or member follows; false once `closing` is read.
Result<bool> Cursor::advance_in_container(char closing, std::string_view eof_problem) {
    skip_white_space();
    if (at_end()) return error(eof_problem);
    bool first = open_.back();
    char c = current();
    // Tested before the first flag, which lets "[]" and "{}" close without an element.
    if (c == closing) {
        ++pos_;
        open_.pop_back();
        return false;
    }
    // No comma is looked for here. In "[,1]" this still answers true, and reading the element then
    // fails at the comma with "expected value".
    if (first) {
        open_.back() = false;
        return true;
    }
    if (c != ',') return error_at_next(closing == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
    ++pos_;
    skip_white_space();
    if (at_end()) return error(closing == ']' ? "EOF while parsing a value" : "EOF while parsing an object");
    if (current() == closing) return error_at_next("trailing comma");
    return true;
}

Result<bool> Cursor::next_element() {
    if (open_.empty()) return error("not inside a list");
    return advance_in_container(']', "EOF while parsing a list");
}

// Reads the key and its colon, leaving the cursor before the value, which the caller has to
// consume before asking for another key. An empty optional means the object has closed. Keys are
// not remembered here, so a repeated one is returned again like any other.
Result<std::optional<std::string>> Cursor::next_key() {
    if (open_.empty()) return error("not inside an object");
    auto more = advance_in_container('}', "EOF while parsing an object");
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::optional<std::string>();
    // `current()` needs no end check: a true answer leaves the cursor on a byte that is not white
    // space.
    if (current() != '"') return error_at_next("key must be a string");
    ++pos_;
    auto key = read_string_body();
    if (!key) return std::unexpected(key.error());
    skip_white_space();
    if (at_end()) return error("EOF while parsing an object");
    if (current() != ':') return error_at_next("expected `:`");
    ++pos_;
    return std::optional<std::string>(std::move(*key));
}

// Matches byte by byte so that an error points at the first wrong byte. What follows the word is
// not examined; in "nullx" the x is left for the next step to reject.
Status Cursor::expect_literal(std::string_view word) {
    for (char expected : word) {
        if (at_end()) return error("EOF while parsing a value");
        if (current() != expected) return error_at_next("expected ident");
        ++pos_;
    }
    return {};
}

// Needs the cursor on '-' or a digit, as `peek` ensures by answering Number. The grammar is
// checked by hand first, since `std::from_chars` is laxer than JSON and would take "01" or "1.".
// The span found is then converted, trying integers before floats.
Result<Cursor::Number> Cursor::read_number() {
    std::size_t start = pos_;
    bool negative = false;
    bool is_float = false;
    if (current() == '-') {
        negative = true;
        ++pos_;
        if (at_end()) return error("EOF while parsing a value");
    }
    if (current() == '0') {
        ++pos_;
        // A leading zero must stand alone, so "0" and "0.5" pass while "01" fails at the 1.
        if (!at_end() && is_digit(current())) return error_at_next("invalid number");
    } else if (current() >= '1' && current() <= '9') {
        while (!at_end() && is_digit(current())) ++pos_;
    } else {
        return error_at_next("invalid number");
    }
    if (!at_end() && current() == '.') {
        is_float = true;
        ++pos_;
        if (at_end()) return error("EOF while parsing a value");
        if (!is_digit(current())) return error_at_next("invalid number");
        while (!at_end() && is_digit(current())) ++pos_;
    }
    if (!at_end() && (current() == 'e' || current() == 'E')) {
        // An exponent makes a float even when the value is whole: "1e2" is 100.0, not the integer
        // 100.
        is_float = true;
        ++pos_;
        if (!at_end() && (current() == '+' || current() == '-')) ++pos_;
        if (at_end()) return error("EOF while parsing a value");
        if (!is_digit(current())) return error_at_next("invalid number");
        while (!at_end() && is_digit(current())) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    Number number;
    if (!is_float) {
        if (negative) {
            auto r = std::from_chars(first, last, number.signed_value);
            if (r.ec == std::errc() && r.ptr == last) {
                number.form = Number::Form::Signed;
                return number;
            }
        } else {
            auto r = std::from_chars(first, last, number.unsigned_value);
            // Returns without setting the form, so a freshly constructed `Number` has to mean
            // Unsigned.
            if (r.ec == std::errc() && r.ptr == last) return number;
        }
        // Integers beyond 64 bits read as floats.
    }
    // Reached by floats and by integers that overflowed above. 18446744073709551616, one more than
    // the largest 64-bit unsigned value, becomes a float, whereas 1e400 exceeds a double and is an
    // error.
    auto r = std::from_chars(first, last, number.float_value);
    if (r.ec != std::errc() || !std::isfinite(number.float_value)) return error("number out of range");
    number.form = Number::Form::Float;
    return number;
}

// Takes exactly four digits of either case, most significant first: "00e9" gives 14 * 16 + 9 =
// 233.
Result<unsigned> Cursor::read_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end()) return error("EOF while parsing a string");
        char c = current();
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return error_at_next("invalid escape");
        ++pos_;
        value = value * 16 + digit;
    }
    return value;
}

// Length of the multi-byte character at the cursor, or 0 when the bytes there form none.
// Candidates run from longest to shortest, so a stray continuation byte after a valid character is
// left out: C3 A9 80 gives 2, and the 80 fails on the next round.
std::size_t Cursor::utf8_sequence_length() const {
    std::size_t end = pos_ + 1;
    // Continuation bytes of one sequence, at most three.
    while (end < text_.size() && end < pos_ + 4 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
    for (std::size_t length = end - pos_; length > 1; --length) {
        if (unicode::is_valid_utf8(text_.substr(pos_, length))) return length;
    }
    return 0;
}

std::size_t Cursor::raw_string_length() const {
    std::size_t at = pos_;
    while (true) {
        at = plain_string_run_end(text_, at, false);
        if (at >= text_.size() || text_[at] == '"') break;
        at += text_[at] == '\\' ? 2 : 1;
    }
    // A backslash as the last byte moves `at` one past the end, hence the clamp.
    return std::min(at, text_.size()) - pos_;
}

// Reads after the opening quote up to and including the closing quote.
Result<std::string> Cursor::read_string_body() {
    // Most texts are plain ASCII without escapes: taken whole, found in one pass.
    if (const std::size_t end = plain_string_run_end(text_, pos_, true); end < text_.size() && text_[end] == '"') {
        std::string out(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return out;
    }
    std::string out;
    // One allocation even for a long text such as a stored report.
    out.reserve(raw_string_length());
    while (true) {
        if (at_end()) return error("EOF while parsing a string");
        unsigned char c = static_cast<unsigned char>(current());
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c == '\\') {
            ++pos_;
            if (at_end()) return error("EOF while parsing a string");
            char escape = current();
            ++pos_;
            switch (escape) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto first = read_hex4();
                    if (!first) return std::unexpected(first.error());
                    unsigned cp = *first;
                    // A low surrogate cannot come first. The digits are already consumed, so
                    // `error` points at the last of them.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (at_end()) return error("EOF while parsing a string");
                        if (current() != '\\') return error_at_next("unexpected end of hex escape");
                        ++pos_;
                        if (at_end()) return error("EOF while parsing a string");
                        if (current() != 'u') return error_at_next("unexpected end of hex escape");
                        ++pos_;
                        auto second = read_hex4();
                        if (!second) return std::unexpected(second.error());
                        if (*second < 0xDC00 || *second > 0xDFFF) return error("lone leading surrogate in hex escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
                    }
                    unicode::append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return error("invalid escape");
            }
            continue;
        }
        if (c < 0x20) return error_at_next("control character (\\u0000-\\u001F) found while parsing a string");
        if (c < 0x80) {
            // Long texts such as stored reports are mostly plain ASCII: copy runs at once.
            const std::size_t end = plain_string_run_end(text_, pos_ + 1, true);
            // The byte at `pos_` has passed the quote, backslash and control checks, so the scan
            // starts after it and at least one byte is copied, which keeps the loop advancing.
            out.append(text_.substr(pos_, end - pos_));
            pos_ = end;
            continue;
        }
        std::size_t length = utf8_sequence_length();
        if (length == 0) return error_at_next("invalid unicode code point");
        out.append(text_.substr(pos_, length));
        pos_ += length;
    }
}

std::string Cursor::describe_number(const Number& number) const {
    switch (number.form) {
        case Number::Form::Unsigned: return fmt::format("integer `{}`", number.unsigned_value);
        case Number::Form::Signed: return fmt::format("integer `{}`", number.signed_value);
        case Number::Form::Float: return describe_float(number.float_value);
    }
    return "number";
}

// Reads the offending scalar in full so that the message can quote it and the position falls on
// its last byte. If that scalar is itself malformed, its syntax error is returned instead. Arrays
// and objects are named but not entered, so the position stays before their bracket.
std::unexpected<std::string> Cursor::invalid_type(std::string_view expected) {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    std::string unexpected;
    switch (*token) {
        case Token::Null: {
            if (auto done = expect_literal("null"); !done) return std::unexpected(done.error());
            unexpected = "null";
            break;
        }
        case Token::Bool: {
            bool value = current() == 't';
            if (auto done = expect_literal(value ? "true" : "false"); !done) return std::unexpected(done.error());
            unexpected = fmt::format("boolean `{}`", value);
            break;
        }
        case Token::Number: {
            auto number = read_number();
            if (!number) return std::unexpected(number.error());
            unexpected = describe_number(*number);
            break;
        }
        case Token::String: {
            ++pos_;
            auto text = read_string_body();
            if (!text) return std::unexpected(text.error());
            unexpected = describe_string(*text);
            break;
        }
        case Token::Array: unexpected = "sequence"; break;
        case Token::Object: unexpected = "map"; break;
    }
    // Qualified because the member of the same name hides the free function that builds the
    // message.
    return error(json::invalid_type(unexpected, expected));
}

Result<std::string> Cursor::read_string(std::string_view expected) {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::String) return invalid_type(expected);
    ++pos_;
    return read_string_body();
}

Result<bool> Cursor::read_bool(std::string_view expected) {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Bool) return invalid_type(expected);
    bool value = current() == 't';
    if (auto done = expect_literal(value ? "true" : "false"); !done) return std::unexpected(done.error());
    return value;
}

// Meant for optional values: on false the value is still unread, and the caller can go on with the
// reader for its real type.
Result<bool> Cursor::skip_null() {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Null) return false;
    if (auto done = expect_literal("null"); !done) return std::unexpected(done.error());
    return true;
}

// `max` lets one reader serve narrower types. With 255, the text 300 is an invalid value, while
// 3.0 is an invalid type even though it is whole. Integers too large for 64 bits arrive as floats
// and so also count as a wrong type.
Result<std::uint64_t> Cursor::read_unsigned(std::uint64_t max, std::string_view expected) {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Number) return invalid_type(expected);
    auto number = read_number();
    if (!number) return std::unexpected(number.error());
    switch (number->form) {
        case Number::Form::Unsigned:
            if (number->unsigned_value <= max) return number->unsigned_value;
            return error(invalid_value(describe_number(*number), expected));
        // Any number written with a minus sign ends here, "-0" included.
        case Number::Form::Signed: return error(invalid_value(describe_number(*number), expected));
        case Number::Form::Float: break;
    }
    return error(json::invalid_type(describe_number(*number), expected));
}

// The range has to include zero: numbers without a minus sign are compared with `max` alone, after
// it is cast to unsigned, and a negative `max` would turn into a huge bound.
Result<std::int64_t> Cursor::read_signed(std::int64_t min, std::int64_t max, std::string_view expected) {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Number) return invalid_type(expected);
    auto number = read_number();
    if (!number) return std::unexpected(number.error());
    switch (number->form) {
        case Number::Form::Unsigned:
            if (number->unsigned_value <= static_cast<std::uint64_t>(max))
                return static_cast<std::int64_t>(number->unsigned_value);
            return error(invalid_value(describe_number(*number), expected));
        case Number::Form::Signed:
            if (number->signed_value >= min && number->signed_value <= max) return number->signed_value;
            return error(invalid_value(describe_number(*number), expected));
        case Number::Form::Float: break;
    }
    return error(json::invalid_type(describe_number(*number), expected));
}

Result<Value> Cursor::read_number_value() {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Number) return invalid_type("a number");
    auto number = read_number();
    if (!number) return std::unexpected(number.error());
    switch (number->form) {
        case Number::Form::Unsigned: return Value(number->unsigned_value);
        case Number::Form::Signed: return Value(number->signed_value);
        case Number::Form::Float: break;
    }
    return Value(number->float_value);
}

// Consumes one value under the full syntax rules, decoding strings and numbers just to check them.
// It recurses once per nesting level, and the depth limit in `open_container` bounds that
// recursion.
Status Cursor::skip_value() {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    switch (*token) {
        case Token::Null: return expect_literal("null");
        case Token::Bool: return expect_literal(current() == 't' ? "true" : "false");
        case Token::Number: {
            auto number = read_number();
            if (!number) return std::unexpected(number.error());
            return {};
        }
        case Token::String: {
            ++pos_;
            auto text = read_string_body();
            if (!text) return std::unexpected(text.error());
            return {};
        }
        case Token::Array: {
            if (auto opened = begin_array(); !opened) return opened;
            while (true) {
                auto more = next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) return {};
                if (auto skipped = skip_value(); !skipped) return skipped;
            }
        }
        case Token::Object: {
            if (auto opened = begin_object(); !opened) return opened;
            while (true) {
                auto key = next_key();
                if (!key) return std::unexpected(key.error());
                if (!*key) return {};
                if (auto skipped = skip_value(); !skipped) return skipped;
            }
        }
    }
    return {};
}

// Finds the end of an array or object by looking at quotes and brackets alone, without recursion
// or decoding; numbers, literals, commas and escapes inside go unexamined. Scalars take the
// `skip_value` path. `open_` is not touched, so the enclosing container continues as after any
// other value.
Status Cursor::skip_value_unread() {
    auto token = peek();
    if (!token) return std::unexpected(token.error());
    if (*token != Token::Array && *token != Token::Object) return skip_value();
    const std::size_t limit = static_cast<std::size_t>(std::max(options_.max_depth, 0));
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
        // The first byte is the opening bracket `peek` saw, so `depth` is at least 1 before a
        // closing bracket can lower it.
        const char c = text_[pos_++];
        if (c == '"') {
            // The closing quote is the first one after an even run of
            // backslashes.
            while (true) {
                const std::size_t quote = text_.find('"', pos_);
                if (quote == std::string_view::npos) {
                    pos_ = text_.size();
                    return error("EOF while parsing a string");
                }
                // Counting stops at `pos_`, so it cannot run back past the opening quote or an
                // earlier escaped one. In "a\\" the two backslashes pair up and the quote closes
                // the string; in "a\"b" the single one escapes the quote and the search goes on.
                std::size_t backslashes = 0;
                while (quote - backslashes > pos_ && text_[quote - backslashes - 1] == '\\') ++backslashes;
                pos_ = quote + 1;
                if (backslashes % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            // Containers already open count too, giving the same limit as `open_container`: with 2
            // open and a limit of 127, the 126th level in here fails.
            if (open_.size() + ++depth > limit) {
                // Steps back onto the bracket so that `error_at_next` reports its position rather
                // than the byte after it.
                --pos_;
                return error_at_next("recursion limit exceeded");
            }
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return {};
        }
    }
    return error("EOF while parsing a value");
}

// Call it after the outermost value; without it, text such as "1 2" would pass as the number 1.
Status Cursor::finish() {
    skip_white_space();
    if (!at_end()) return error_at_next("trailing characters");
    return {};
}

}  // namespace quorv::support::json
