/*
 * Reads fields from values of a built tree, where no cursor or position is involved. Each reader
 * checks the value's kind or has a helper do so, and assigns the target only on success, so a
 * failure leaves it unchanged.
 */
#include "support/json_record_table.hpp"

#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "support/json_errors.hpp"

namespace quorv::support::json {

namespace {

// The maximum of the target type goes along as the limit, and the narrowing cast below relies on
// it.
template <class Number>
Status read_unsigned_value(const Value& value, Number& target, std::string_view expected) {
    auto number = unsigned_of(value, std::numeric_limits<Number>::max(), expected);
    if (!number) return std::unexpected(number.error());
    target = static_cast<Number>(*number);
    return {};
}

}  // namespace

Status TextKind::read_value(const Value& value, std::string& target) {
    auto text = string_of(value);
    if (!text) return std::unexpected(text.error());
    target = std::move(*text);
    return {};
}

Status FlagKind::read_value(const Value& value, bool& target) {
    if (!value.is_bool()) return fail(invalid_type(describe_value(value), "a boolean"));
    target = value.as_bool();
    return {};
}

Status U64Kind::read_value(const Value& value, std::uint64_t& target) {
    return read_unsigned_value(value, target, "u64");
}

Status U32Kind::read_value(const Value& value, std::uint32_t& target) {
    return read_unsigned_value(value, target, "u32");
}

}  // namespace quorv::support::json
