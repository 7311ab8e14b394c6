#pragma once

// JSON values whose objects keep insertion order, a strict reader and the
// compact and canonical writers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/result.hpp"

namespace quorv::support::json {

class Value;
struct Member;
class Cursor;

using Array = std::vector<Value>;

// Members in insertion order; keys are unique.
class Object {
public:
    Object() = default;

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, else appends.
    Value& set(std::string key, Value value);
    std::size_t size() const;
    bool empty() const;

    std::vector<Member>& members() { return members_; }
    const std::vector<Member>& members() const { return members_; }

    friend bool operator==(const Object&, const Object&);

private:
    std::vector<Member> members_;
};

enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int v) : Value(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : data_(static_cast<std::uint64_t>(v)) {}
    Value(std::int64_t v);
    Value(std::uint64_t v) : data_(v) {}
    Value(long long v) : Value(static_cast<std::int64_t>(v)) {}
    Value(unsigned long long v) : data_(static_cast<std::uint64_t>(v)) {}
    Value(double v) : data_(v) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }
    bool is_number() const {
        auto k = kind();
        return k == Kind::Unsigned || k == Kind::Signed || k == Kind::Float;
    }
    bool is_integer() const {
        auto k = kind();
        return k == Kind::Unsigned || k == Kind::Signed;
    }

    bool as_bool() const { return std::get<bool>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    std::string& as_string() { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }
    Object& as_object() { return std::get<Object>(data_); }
    // Integers that fit; std::nullopt otherwise.
    std::optional<std::uint64_t> as_u64() const;
    std::optional<std::int64_t> as_i64() const;
    std::optional<double> as_f64() const;

    // Object member lookup; nullptr when this is not an object or lacks it.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value&, const Value&);

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member&, const Member&) = default;
};

struct ReadOptions {
    // Arrays and objects deeper than this fail with "recursion limit exceeded".
    int max_depth = 127;
};

// Reads exactly one JSON value surrounded by optional white space. Errors
// read "{problem} at line {line} column {column}", with problems such as
// "EOF while parsing a value", "trailing characters", "duplicate key `k`"
// and "recursion limit exceeded".
Result<Value> parse(std::string_view text, ReadOptions options = {});

// The next value of a cursor as a tree, with the same rules as `parse`.
Result<Value> read_value(Cursor& cursor);

// A text, or null when it is absent.
Value optional_text_value(const std::optional<std::string>& text);
// The texts as an array of strings, in order.
Value text_array_value(std::span<const std::string> texts);

// Compact form: no white space, members in insertion order, non-ASCII kept
// as UTF-8, floats in shortest round-trip form, non-finite floats as null.
// With `ascii_only`, every non-ASCII character is written as \uXXXX
// (lower-case hex, surrogate pairs beyond the BMP).
std::string write_compact(const Value& value, bool ascii_only = false);

// Indented form: every member and element on its own line, `indent` spaces
// per level, ": " after keys, "[]" and "{}" when empty; no final newline.
std::string write_indented(const Value& value, int indent = 2);

// Compact writing of the canonical form: keys sorted byte-wise at every
// depth, arrays in their order.
std::string write_canonical(const Value& value, bool ascii_only = false);

// Appends `text` as a JSON string literal with the compact writer's escapes.
void append_string_literal(std::string& out, std::string_view text, bool ascii_only = false);

}  // namespace quorv::support::json
