/*
 * Turns parsed JSON values into plain C++ values, or into an error text that tells what was found
 * and what was expected. The readers test a value's kind before taking its content, and the
 * optional ones first turn null into an empty optional. A wrong kind is reported as "invalid
 * type", an integer outside the target range as "invalid value".
 */
#include "catalogue/json_field_reader.hpp"

#include <fmt/format.h>

#include "policy/policy_error.hpp"

namespace quorv::catalogue::json_fields {

using support::json::Kind;
using support::json::Value;

namespace {

// Floats always show a decimal point, as 10.0 rather than 10.
std::string float_text(double number) {
    std::string text = fmt::format("{}", number);
    // 10.0 is formatted as "10" and gets ".0" added. A text with an exponent, such as "1e+30", is
    // left alone, and the "n" does the same for "inf" and "nan".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Unsigned is tried first, so that values above the signed maximum print correctly. The value must
// be an integer, as the signed result is used without a test.
std::string integer_text(const Value& value) {
    if (auto u = value.as_u64()) return fmt::to_string(*u);
    return fmt::to_string(*value.as_i64());
}

}  // namespace

std::string describe(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return fmt::format("boolean `{}`", value.as_bool() ? "true" : "false");
        case Kind::Unsigned:
        case Kind::Signed: return fmt::format("integer `{}`", integer_text(value));
        case Kind::Float: return fmt::format("floating point `{}`", float_text(*value.as_f64()));
        case Kind::String: return "string " + policy::debug_quoted(value.as_string());
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    // Reached only for a kind outside the cases above; the switch has no default, which lets a
    // compiler warn when an enumerator is not handled.
    return "null";
}

std::string invalid_type(const Value& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

support::Result<std::string> read_string(const Value& value) {
    if (!value.is_string()) return support::fail(invalid_type(value, "a string"));
    return value.as_string();
}

support::Result<std::optional<std::string>> read_optional_string(const Value& value) {
    if (value.is_null()) return std::optional<std::string>();
    auto text = read_string(value);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

support::Result<bool> read_bool(const Value& value) {
    if (!value.is_bool()) return support::fail(invalid_type(value, "a boolean"));
    return value.as_bool();
}

support::Result<std::optional<bool>> read_optional_bool(const Value& value) {
    if (value.is_null()) return std::optional<bool>();
    auto flag = read_bool(value);
    if (!flag) return std::unexpected(std::move(flag.error()));
    return std::optional<bool>(*flag);
}

support::Result<std::vector<std::string>> read_string_list(const Value& value) {
    return read_list<std::string>(value, read_string);
}

// Null gives no list at all, which callers can tell from a list without items.
support::Result<std::optional<std::vector<std::string>>> read_optional_string_list(const Value& value) {
    if (value.is_null()) return std::optional<std::vector<std::string>>();
    auto list = read_string_list(value);
    if (!list) return std::unexpected(std::move(list.error()));
    return std::optional<std::vector<std::string>>(std::move(*list));
}

support::Result<std::optional<std::int64_t>> read_optional_i64(const Value& value) {
    if (value.is_null()) return std::optional<std::int64_t>();
    // The two failures differ: 1.5 is the wrong type, while 9223372036854775808 is an integer one
    // past the i64 maximum and so an invalid value.
    if (!value.is_integer()) return support::fail(invalid_type(value, "i64"));
    if (auto number = value.as_i64()) return std::optional<std::int64_t>(*number);
    return support::fail(fmt::format("invalid value: integer `{}`, expected i64", integer_text(value)));
}

support::Result<std::optional<std::uint64_t>> read_optional_usize(const Value& value) {
    if (value.is_null()) return std::optional<std::uint64_t>();
    if (!value.is_integer()) return support::fail(invalid_type(value, "usize"));
    // A negative number such as -1 passes the integer test but has no unsigned form, so it ends in
    // the "invalid value" error below.
    if (auto number = value.as_u64()) return std::optional<std::uint64_t>(*number);
    return support::fail(fmt::format("invalid value: integer `{}`, expected usize", integer_text(value)));
}

support::Result<std::uint32_t> read_u32(const Value& value) {
    if (!value.is_integer()) return support::fail(invalid_type(value, "u32"));
    auto number = value.as_u64();
    // The missing result is tested before the comparison reads it. 4294967295 is the last value
    // accepted, so the cast below cannot lose bits. Null is an error here, unlike in the optional
    // readers.
    if (!number || *number > UINT32_MAX) {
        return support::fail(fmt::format("invalid value: integer `{}`, expected u32", integer_text(value)));
    }
    return static_cast<std::uint32_t>(*number);
}

}  // namespace quorv::catalogue::json_fields
