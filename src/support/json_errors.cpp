/*
 * Words the problems met while reading records, as plain strings without positions. The problem
 * builders take a value already put into words, which the `describe_` functions supply, and the
 * two for unknown names pass their candidates through `one_of`. Nothing here keeps state, so text
 * readers and value readers can share the wording.
 */
#include "support/json_errors.hpp"

#include <fmt/format.h>

namespace quorv::support::json {

// An empty list gives "nothing", so an unknown field of a record without fields ends in "expected
// nothing".
std::string one_of(std::span<const std::string_view> names) {
    if (names.empty()) return "nothing";
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

std::string unknown_field(std::string_view field, std::span<const std::string_view> expected) {
    return fmt::format("unknown field `{}`, expected {}", field, one_of(expected));
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
    return fmt::format("unknown variant `{}`, expected {}", variant, one_of(expected));
}

// The search also looks for an exponent and for the letter n: 3 becomes "3.0", while "1e+20",
// "inf" and "nan" stay as they are.
std::string describe_float(double value) {
    std::string text = fmt::format("{}", value);
    // Keep a whole number recognisable as a float, as in "3.0".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return fmt::format("floating point `{}`", text);
}

std::string describe_string(std::string_view text) {
    std::string out = "string ";
    append_string_literal(out, text);
    return out;
}

// Each number is dereferenced only under its own kind, so a new case must pair the kind with the
// accessor that holds a value for it.
std::string describe_value(const Value& value) {
    switch (value.kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return fmt::format("boolean `{}`", value.as_bool());
        case Kind::Unsigned: return fmt::format("integer `{}`", *value.as_u64());
        case Kind::Signed: return fmt::format("integer `{}`", *value.as_i64());
        case Kind::Float: return describe_float(*value.as_f64());
        case Kind::String: return describe_string(value.as_string());
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    // Reached only by a kind outside the cases above; without a default label, compilers can warn
    // when an enumerator is not handled.
    return "value";
}

}  // namespace quorv::support::json
