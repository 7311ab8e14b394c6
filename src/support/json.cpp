/*
 * Holds JSON values as a tree, builds that tree from text and writes it back out. Parsing drives a
 * Cursor through one recursive function that takes one value per call and stops at the first
 * error. Compact, appended and canonical output share one recursive writer, steered by two flags;
 * indented output has its own, which hands scalars and empty containers to the shared one. Strings
 * and keys in both go through append_string_literal, and the text is added to the caller's buffer
 * as the tree is walked.
 */
#include "support/json.hpp"

#include "support/json_cursor.hpp"
#include "support/json_framing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "support/json_text_scan.hpp"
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
    // An existing key keeps its place and only its value changes. The returned reference, like a
    // pointer from find, may dangle after the next insertion, since the members sit in a vector.
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    members_.push_back(Member{std::move(key), std::move(value)});
    return members_.back().value;
}

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }

// Order counts: {"a":1,"b":2} and {"b":2,"a":1} are not equal.
bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

Value::Value(std::int64_t v) {
    // Non-negative integers are held unsigned so that equal numbers compare equal.
    if (v >= 0)
        data_ = static_cast<std::uint64_t>(v);
    else
        data_ = v;
}

std::optional<std::uint64_t> Value::as_u64() const {
    // The constructor keeps negative integers signed, so they give nothing here, and neither does
    // a float such as 1.0.
    if (auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
    return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
    if (auto* s = std::get_if<std::int64_t>(&data_)) return *s;
    // Unsigned values above INT64_MAX have no signed form and give nothing.
    if (auto* u = std::get_if<std::uint64_t>(&data_))
        if (*u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(*u);
    return std::nullopt;
}

std::optional<double> Value::as_f64() const {
    if (auto* d = std::get_if<double>(&data_)) return *d;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
    if (auto* s = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*s);
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    return as_object().find(key);
}

// The held type counts too, so the integer 1 and the float 1.0 differ.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

// ---- Reader --------------------------------------------------------------

// Builds the tree over the pull reader, so there is one lexer; the cursor
// bounds the nesting, and with it this recursion.
Result<Value> read_value(Cursor& cursor) {
    auto token = cursor.peek();
    if (!token) return std::unexpected(token.error());
    switch (*token) {
        case Token::Null: {
            auto null = cursor.skip_null();
            if (!null) return std::unexpected(null.error());
            return Value(nullptr);
        }
        case Token::Bool: {
            auto b = cursor.read_bool("a boolean");
            if (!b) return std::unexpected(b.error());
            return Value(*b);
        }
        case Token::Number: return cursor.read_number_value();
        case Token::String: {
            auto text = cursor.read_string("a string");
            if (!text) return std::unexpected(text.error());
            return Value(std::move(*text));
        }
        case Token::Array: {
            if (auto opened = cursor.begin_array(); !opened) return std::unexpected(opened.error());
            Array items;
            while (true) {
                auto more = cursor.next_element();
                if (!more) return std::unexpected(more.error());
                if (!*more) return Value(std::move(items));
                auto item = read_value(cursor);
                if (!item) return item;
                items.push_back(std::move(*item));
            }
        }
        case Token::Object: {
            if (auto opened = cursor.begin_object(); !opened) return std::unexpected(opened.error());
            Object object;
            while (true) {
                auto key = cursor.next_key();
                if (!key) return std::unexpected(key.error());
                if (!*key) return Value(std::move(object));
                auto value = read_value(cursor);
                if (!value) return value;
                // The check comes after the value is read but before the key is moved away.
                // {"a":1,"a":2} is refused instead of letting one value win, and the push below
                // can then skip the search that set would make.
                if (object.contains(**key)) return cursor.error(fmt::format("duplicate key `{}`", **key));
                object.members().push_back(Member{std::move(**key), std::move(*value)});
            }
        }
    }
    return Value();
}

namespace {

// ---- Writers -------------------------------------------------------------

void append_u_escape(std::string& out, unsigned unit) { out += fmt::format("\\u{:04x}", unit); }

// Decodes one UTF-8 sequence; invalid bytes stand for themselves.
unsigned decode_utf8(std::string_view text, std::size_t& i) {
    // The caller has seen a byte of 0x80 or more at i. The length comes from that byte alone, and
    // the bytes after it are not checked.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = b(i);
    std::size_t length = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text yields its first byte and moves on by one, so the
    // caller's loop still advances.
    if (i + length > text.size()) {
        ++i;
        return b0;
    }
    unsigned cp = length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    // 0xE2 0x82 0xAC gives 2, then 0x82, then 0x20AC, the euro sign.
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    i += length;
    return cp;
}

void write_float(std::string& out, double d) {
    // JSON has no form for NaN or infinity, so reading such a value back gives null.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buffer[64];
    // This form is the shortest that reads back as the same double and needs far less than 64
    // bytes. 1.0 comes out as "1" and gets its ".0" below; "1e+30" already shows what it is.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string_view text(buffer, r.ptr - buffer);
    out += text;
    // Keep a float recognisable as one when it reads back.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

// Members in insertion order, or in byte-wise key order for the canonical
// form; sorting pointers leaves the tree untouched.
void write_value(std::string& out, const Value& value, bool ascii_only, bool sorted_keys) {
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
                write_value(out, item, ascii_only, sorted_keys);
            }
            out += ']';
            break;
        }
        case Kind::Object: {
            out += '{';
            bool first = true;
            auto write_member = [&](const Member& m) {
                if (!first) out += ',';
                first = false;
                append_string_literal(out, m.key, ascii_only);
                out += ':';
                write_value(out, m.value, ascii_only, sorted_keys);
            };
            const std::vector<Member>& members = value.as_object().members();
            if (!sorted_keys) {
                for (const Member& m : members) write_member(m);
            } else {
                std::vector<const Member*> order;
                order.reserve(members.size());
                for (const Member& m : members) order.push_back(&m);
                // Byte-wise key order; std::string compares as unsigned char.
                std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
                for (const Member* m : order) write_member(*m);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

Result<Value> parse(std::string_view text, ReadOptions options) {
    Cursor cursor(text, options);
    auto value = read_value(cursor);
    if (!value) return value;
    // Reading a value stops at its end, so the tree is returned only once the cursor has accepted
    // what follows it.
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return value;
}

void append_string_literal(std::string& out, std::string_view text, bool ascii_only) {
    // Most texts need few escapes: room for them as they stand.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    // Each round copies one plain run and then handles the single character that ended it, until a
    // run reaches the end of the text.
    for (std::size_t i = 0; i < text.size();) {
        // Runs that need no escape go in whole.
        const std::size_t run = plain_string_run_end(text, i, ascii_only);
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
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

namespace {

void write_indented_value(std::string& out, const Value& value, int indent, int depth) {
    auto newline = [&](int level) {
        out += '\n';
        // The indent must not be negative, as the cast would turn it into a huge count. With 0 the
        // line breaks remain.
        out.append(static_cast<std::size_t>(indent * level), ' ');
    };
    // Only containers with content are spread over lines, and their closing bracket goes back to
    // the container's own depth. With indent 2, {"a":[1]} puts "a" two spaces in, 1 four spaces
    // in, and the closing square bracket at two.
    if (value.is_array() && !value.as_array().empty()) {
        out += '[';
        bool first = true;
        for (const Value& item : value.as_array()) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            write_indented_value(out, item, indent, depth + 1);
        }
        newline(depth);
        out += ']';
    } else if (value.is_object() && !value.as_object().empty()) {
        out += '{';
        bool first = true;
        for (const Member& m : value.as_object().members()) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            append_string_literal(out, m.key);
            out += ": ";
            write_indented_value(out, m.value, indent, depth + 1);
        }
        newline(depth);
        out += '}';
    } else {
        // Here an empty container comes out as [] or {} without a line break.
        write_value(out, value, false, false);
    }
}

}  // namespace

std::string write_indented(const Value& value, int indent) {
    std::string out;
    write_indented_value(out, value, indent, 0);
    return out;
}

std::string write_compact(const Value& value, bool ascii_only) {
    std::string out;
    write_value(out, value, ascii_only, false);
    return out;
}

void append_value(std::string& out, const Value& value, bool sorted_keys) {
    // Text already in the buffer stays, so callers can build a larger document piece by piece.
    write_value(out, value, false, sorted_keys);
}

std::string write_canonical(const Value& value, bool ascii_only) {
    std::string out;
    // Keys are sorted at every depth while arrays keep their order, so two objects that differ
    // only in insertion order give the same text.
    write_value(out, value, ascii_only, true);
    return out;
}

// An empty string stays a string; only a missing one becomes null.
Value optional_text_value(const std::optional<std::string>& text) { return text ? Value(*text) : Value(nullptr); }

Value text_array_value(std::span<const std::string> texts) {
    Array array;
    array.reserve(texts.size());
    for (const std::string& text : texts) array.emplace_back(text);
    return array;
}

}  // namespace quorv::support::json
