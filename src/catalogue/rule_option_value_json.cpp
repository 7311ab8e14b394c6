// Option values to and from JSON, and their compact text.

#include <fmt/format.h>

#include "catalogue/rule_metadata_json.hpp"

namespace quorv::catalogue {

using support::json::Value;

namespace {

// List items have their own message, but it is used just when an item is read by itself. A bad
// item inside an array is reported with the message for the whole value.
constexpr std::string_view untagged_value_error = "data did not match any variant of untagged enum RuleOptionValue";
constexpr std::string_view untagged_item_error = "data did not match any variant of untagged enum RuleOptionListValue";

// Says whether a value can be a list item and leaves the wording of the error to the caller, since
// the two callers report different ones. Booleans, nulls, floats and nested arrays give nothing.
std::optional<model::RuleOptionListValue> list_item_of(const Value& value) {
    if (value.is_integer()) {
        // Being an integer is not enough: it must also fit a signed 64-bit number.
        // 9223372036854775808, one past the largest, is refused and not wrapped.
        if (auto number = value.as_i64()) return model::RuleOptionListValue(*number);
        return std::nullopt;
    }
    if (value.is_string()) return model::RuleOptionListValue(value.as_string());
    return std::nullopt;
}

Value list_item_to_json(const model::RuleOptionListValue& item) {
    if (auto* number = std::get_if<std::int64_t>(&item)) return Value(*number);
    return Value(std::get<std::string>(item));
}

}  // namespace

support::Result<model::RuleOptionListValue> deserialize_rule_option_list_value_json(const Value& value) {
    if (auto item = list_item_of(value)) return std::move(*item);
    return support::fail(std::string(untagged_item_error));
}

support::Result<model::RuleOptionValue> deserialize_rule_option_value_json(const Value& value) {
    if (value.is_bool()) return model::RuleOptionValue(value.as_bool());
    if (value.is_integer()) {
        // The range check of the list items applies here too, and a number that fails it ends the
        // read at once instead of being tried as another type.
        if (auto number = value.as_i64()) return model::RuleOptionValue(*number);
        return support::fail(std::string(untagged_value_error));
    }
    if (value.is_string()) return model::RuleOptionValue(value.as_string());
    if (value.is_array()) {
        model::RuleOptionList items;
        // An empty array never enters the loop and is accepted as an empty list.
        items.reserve(value.as_array().size());
        for (const Value& element : value.as_array()) {
            auto item = list_item_of(element);
            if (!item) return support::fail(std::string(untagged_value_error));
            items.push_back(std::move(*item));
        }
        return model::RuleOptionValue(std::move(items));
    }
    return support::fail(std::string(untagged_value_error));
}

// Tests the alternatives one by one and takes the list as what remains. A new alternative in the
// variant needs its own branch above the loop, or std::get would throw for it.
Value rule_option_value_to_json(const model::RuleOptionValue& value) {
    if (auto* flag = std::get_if<bool>(&value)) return Value(*flag);
    if (auto* number = std::get_if<std::int64_t>(&value)) return Value(*number);
    if (auto* text = std::get_if<std::string>(&value)) return Value(*text);
    support::json::Array items;
    for (const model::RuleOptionListValue& item : std::get<model::RuleOptionList>(value)) {
        items.push_back(list_item_to_json(item));
    }
    return Value(std::move(items));
}

// Text is written as a quoted literal and a number bare, so the number 5 and the text 5 stay
// distinct in the result.
std::string serialize_rule_option_list_value(const model::RuleOptionListValue& item) {
    if (auto* number = std::get_if<std::int64_t>(&item)) return fmt::to_string(*number);
    std::string out;
    support::json::append_string_literal(out, std::get<std::string>(item));
    return out;
}

// The comma goes before each item but the first, so there is no trailing one and no space. A list
// of 1 and the text a gives [1,"a"], and an empty list gives [].
std::string serialize_rule_option_list(const model::RuleOptionList& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += serialize_rule_option_list_value(list[i]);
    }
    out += ']';
    return out;
}

std::string serialize_rule_option_value(const model::RuleOptionValue& value) {
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (auto* number = std::get_if<std::int64_t>(&value)) return fmt::to_string(*number);
    // The string converts to a list item on the way, so text is quoted by the same code whether it
    // stands alone or in a list.
    if (auto* text = std::get_if<std::string>(&value)) return serialize_rule_option_list_value(*text);
    return serialize_rule_option_list(std::get<model::RuleOptionList>(value));
}

}  // namespace quorv::catalogue
