#include "support/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::support::json {

// ---- Object and Value ----------------------------------------------------

const Value* Object::find(std::string_view key) const {
    for (const Member& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

Value* Object::find(std::string_view key) {
    for (Member& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

Value& Object::set(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    members_.push_back(Member{std::move(key), std::move(value)});
    return members_.back().value;
}

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

Value::Value(std::int64_t v) {
    // Non-negative integers are held unsigned so that equal numbers compare equal.
    if (v >= 0)
        data_ = static_cast<std::uint64_t>(v);
    else
        data_ = v;
}

std::optional<std::uint64_t> Value::as_u64() const {
    if (auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
    return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
    if (auto* s = std::get_if<std::int64_t>(&data_)) return *s;
    if (auto* u = std::get_if<std::uint64_t>(&data_))
        if (*u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(*u);
    return std::nullopt;
}

std::optional<double> Value::as_f64() const {
    if (auto* d = std::get_if<double>(&data_)) return *d;
    if (auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
    if (auto* s = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*s);
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    return as_object().find(key);
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

// ---- Reader --------------------------------------------------------------

namespace {

class Reader {
public:
    Reader(std::string_view text, ReadOptions options) : text_(text), options_(options) {}

    Result<Value> read_document() {
        skip_whitespace();
        if (at_end()) return error_here("EOF while parsing a value");
        auto value = read_value(0);
        if (!value) return value;
        skip_whitespace();
        if (!at_end()) return error_at_next("trailing characters");
        return value;
    }

private:
    std::string_view text_;
    ReadOptions options_;
    std::size_t pos_ = 0;

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_whitespace() {
        while (!at_end()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                ++pos_;
            else
                break;
        }
    }

    // Line and column of the byte just consumed (column 0 at a line start).
    std::pair<std::size_t, std::size_t> position_of(std::size_t consumed) const {
        std::size_t line = 1, column = 0;
        for (std::size_t i = 0; i < consumed && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return {line, column};
    }

    std::unexpected<std::string> error_with(std::string_view problem, std::size_t consumed) const {
        auto [line, column] = position_of(consumed);
        return std::unexpected(fmt::format("{} at line {} column {}", problem, line, column));
    }
    // Errors about input already read point at its last byte.
    std::unexpected<std::string> error_here(std::string_view problem) const { return error_with(problem, pos_); }
    // Errors about an unexpected byte point at that byte.
    std::unexpected<std::string> error_at_next(std::string_view problem) const {
        return error_with(problem, pos_ + 1);
    }

    Result<Value> read_value(int depth) {
        if (at_end()) return error_here("EOF while parsing a value");
        char c = peek();
        switch (c) {
            case 'n': return read_literal("null", Value(nullptr));
            case 't': return read_literal("true", Value(true));
            case 'f': return read_literal("false", Value(false));
            case '"': {
                ++pos_;
                auto s = read_string_body();
                if (!s) return std::unexpected(s.error());
                return Value(std::move(*s));
            }
            case '[': return read_array(depth + 1);
            case '{': return read_object(depth + 1);
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return read_number();
                return error_at_next("expected value");
        }
    }

    Result<Value> read_literal(std::string_view word, Value value) {
        for (char expected : word) {
            if (at_end()) return error_here("EOF while parsing a value");
            if (peek() != expected) return error_at_next("expected ident");
            ++pos_;
        }
        return value;
    }

    Result<Value> read_number() {
        std::size_t start = pos_;
        bool negative = false;
        bool is_float = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
            if (at_end()) return error_here("EOF while parsing a value");
        }
        if (peek() == '0') {
            ++pos_;
            if (!at_end() && peek() >= '0' && peek() <= '9') return error_at_next("invalid number");
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return error_at_next("invalid number");
        }
        if (!at_end() && peek() == '.') {
            is_float = true;
            ++pos_;
            if (at_end()) return error_here("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9')) return error_at_next("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (at_end()) return error_here("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9')) return error_at_next("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (!is_float) {
            if (negative) {
                std::int64_t v = 0;
                auto r = std::from_chars(first, last, v);
                if (r.ec == std::errc() && r.ptr == last) return Value(v);
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(first, last, v);
                if (r.ec == std::errc() && r.ptr == last) return Value(v);
            }
            // Integers beyond 64 bits read as floats.
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        if (r.ec != std::errc() || !std::isfinite(d)) return error_here("number out of range");
        return Value(d);
    }

    Result<unsigned> read_hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return error_here("EOF while parsing a string");
            char c = peek();
            unsigned digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return error_at_next("invalid escape");
            ++pos_;
            value = value * 16 + digit;
        }
        return value;
    }



    // Length of the valid UTF-8 sequence starting at `pos_`, or 0.
    std::size_t utf8_sequence_length() const {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[pos_ + i]); };
        unsigned char b0 = byte(0);
        std::size_t left = text_.size() - pos_;
        auto cont = [&](std::size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
        if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (!cont(1) || !cont(2)) return 0;
            unsigned cp = ((b0 & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
            return 3;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return 0;
            unsigned cp = ((b0 & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) return 0;
            return 4;
        }
        return 0;
    }

    // Reads after the opening quote up to and including the closing quote.
    Result<std::string> read_string_body() {
        std::string out;
        while (true) {
            if (at_end()) return error_here("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                ++pos_;
                if (at_end()) return error_here("EOF while parsing a string");
                char e = peek();
                ++pos_;
                switch (e) {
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
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (at_end()) return error_here("EOF while parsing a string");
                            if (peek() != '\\') return error_at_next("unexpected end of hex escape");
                            ++pos_;
                            if (at_end()) return error_here("EOF while parsing a string");
                            if (peek() != 'u') return error_at_next("unexpected end of hex escape");
                            ++pos_;
                            auto second = read_hex4();
                            if (!second) return std::unexpected(second.error());
                            if (*second < 0xDC00 || *second > 0xDFFF) return error_here("lone leading surrogate in hex escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
                        }
                        unicode::append_utf8(out, cp);
                        break;
                    }
                    default: return error_here("invalid escape");
                }
                continue;
            }
            if (c < 0x20) return error_at_next("control character (\\u0000-\\u001F) found while parsing a string");
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            std::size_t length = utf8_sequence_length();
            if (length == 0) return error_at_next("invalid unicode code point");
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    Result<Value> read_array(int depth) {
        if (depth > options_.max_depth) return error_at_next("recursion limit exceeded");
        ++pos_;  // '['
        Array items;
        skip_whitespace();
        if (at_end()) return error_here("EOF while parsing a list");
        if (peek() == ']') {
            ++pos_;
            return Value(std::move(items));
        }
        while (true) {
            auto item = read_value(depth);
            if (!item) return item;
            items.push_back(std::move(*item));
            skip_whitespace();
            if (at_end()) return error_here("EOF while parsing a list");
            char c = peek();
            if (c == ',') {
                ++pos_;
                skip_whitespace();
                if (at_end()) return error_here("EOF while parsing a value");
                if (peek() == ']') return error_at_next("trailing comma");
                continue;
            }
            if (c == ']') {
                ++pos_;
                return Value(std::move(items));
            }
            return error_at_next("expected `,` or `]`");
        }
    }

    Result<Value> read_object(int depth) {
        if (depth > options_.max_depth) return error_at_next("recursion limit exceeded");
        ++pos_;  // '{'
        Object object;
        skip_whitespace();
        if (at_end()) return error_here("EOF while parsing an object");
        if (peek() == '}') {
            ++pos_;
            return Value(std::move(object));
        }
        while (true) {
            if (at_end()) return error_here("EOF while parsing an object");
            if (peek() != '"') {
                if (peek() == '}') return error_at_next("trailing comma");
                return error_at_next("key must be a string");
            }
            ++pos_;
            auto key = read_string_body();
            if (!key) return std::unexpected(key.error());
            skip_whitespace();
            if (at_end()) return error_here("EOF while parsing an object");
            if (peek() != ':') return error_at_next("expected `:`");
            ++pos_;
            skip_whitespace();
            auto value = read_value(depth);
            if (!value) return value;
            if (object.contains(*key)) return error_here(fmt::format("duplicate key `{}`", *key));
            object.members().push_back(Member{std::move(*key), std::move(*value)});
            skip_whitespace();
            if (at_end()) return error_here("EOF while parsing an object");
            char c = peek();
            if (c == ',') {
                ++pos_;
                skip_whitespace();
                continue;
            }
            if (c == '}') {
                ++pos_;
                return Value(std::move(object));
            }
            return error_at_next("expected `,` or `}`");
        }
    }
};

// ---- Writers -------------------------------------------------------------

void append_u_escape(std::string& out, unsigned unit) {
    out += fmt::format("\\u{:04x}", unit);
}

// Decodes one UTF-8 sequence; invalid bytes stand for themselves.
unsigned decode_utf8(std::string_view text, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = b(i);
    std::size_t length = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (i + length > text.size()) {
        ++i;
        return b0;
    }
    unsigned cp = length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    i += length;
    return cp;
}

void write_float(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string_view text(buffer, r.ptr - buffer);
    out += text;
    // Keep a float recognisable as one when it reads back.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void write_value(std::string& out, const Value& value, bool ascii_only) {
    switch (value.kind()) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: out += value.as_bool() ? "true" : "false"; break;
        case Kind::Unsigned: out += fmt::to_string(*value.as_u64()); break;
        case Kind::Signed: out += fmt::to_string(*value.as_i64()); break;
        case Kind::Float: write_float(out, *value.as_f64()); break;
        case Kind::String: append_string_literal(out, value.as_string(), ascii_only); break;
        case Kind::Array: {
            out += '[';
            bool first = true;
            for (const Value& item : value.as_array()) {
                if (!first) out += ',';
                first = false;
                write_value(out, item, ascii_only);
            }
            out += ']';
            break;
        }
        case Kind::Object: {
            out += '{';
            bool first = true;
            for (const Member& m : value.as_object().members()) {
                if (!first) out += ',';
                first = false;
                append_string_literal(out, m.key, ascii_only);
                out += ':';
                write_value(out, m.value, ascii_only);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

Result<Value> parse(std::string_view text, ReadOptions options) {
    return Reader(text, options).read_document();
}

void append_string_literal(std::string& out, std::string_view text, bool ascii_only) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (!ascii_only) {
                out += static_cast<char>(c);
                ++i;
                continue;
            }
            unsigned cp = decode_utf8(text, i);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                append_u_escape(out, 0xD800 + (cp >> 10));
                append_u_escape(out, 0xDC00 + (cp & 0x3FF));
            } else {
                append_u_escape(out, cp);
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20)
                    append_u_escape(out, c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string write_compact(const Value& value, bool ascii_only) {
    std::string out;
    write_value(out, value, ascii_only);
    return out;
}

Value canonicalize(Value value) {
    if (value.is_array()) {
        for (Value& item : value.as_array()) item = canonicalize(std::move(item));
        return value;
    }
    if (value.is_object()) {
        std::vector<Member>& members = value.as_object().members();
        // Byte-wise key order; std::string compares as unsigned char.
        std::sort(members.begin(), members.end(),
                  [](const Member& a, const Member& b) { return a.key < b.key; });
        for (Member& m : members) m.value = canonicalize(std::move(m.value));
        return value;
    }
    return value;
}

std::string write_canonical(const Value& value, bool ascii_only) {
    return write_compact(canonicalize(value), ascii_only);
}

}  // namespace quorv::support::json
