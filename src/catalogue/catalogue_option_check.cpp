// Consistency of the option descriptions of a host-supplied catalogue rule.

#include <algorithm>
#include <cctype>
#include <set>

#include <fmt/format.h>

#include "catalogue/rule_option_values.hpp"

namespace quorv::catalogue {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parts split at "_", each non-empty, starting with a lower-case letter and
// holding only lower-case letters and digits.
bool is_snake_case_word(std::string_view name) {
    // Each round takes the part up to the next underscore, so "max_items2" is tested as "max" and
    // then "items2", and the round that finds no further underscore ends the loop.
    std::size_t start = 0;
    while (true) {
        std::size_t end = name.find('_', start);
        std::string_view part =
            name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The empty test must come first, as front() on an empty view is undefined. It also turns
        // down "", "_a", "a__b" and "a_", each of which yields an empty part.
        if (part.empty() || !is_lower(part.front())) return false;
        if (!std::all_of(part.begin(), part.end(), [](char c) { return is_lower(c) || is_digit(c); })) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// An empty text counts as blank, since all_of holds over nothing. Characters are taken as unsigned
// char because isspace is undefined for negative values other than EOF.
bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// A value that is not a list counts as size 0, so it fails a minimum of one or more.
std::size_t list_size(const model::RuleOptionValue& value) {
    auto* list = std::get_if<model::RuleOptionList>(&value);
    return list == nullptr ? 0 : list->size();
}

const std::string* string_value(const model::RuleOptionValue& value) { return std::get_if<std::string>(&value); }

// Bounds and item minimums have no meaning for a string and are refused. Without choices any
// string will do; with them, the list must be non-empty and free of duplicates, and must hold both
// the current and the default value.
bool string_kind_is_consistent(const model::RuleOptionMetadata& option) {
    if (option.minimum || option.maximum || option.minimum_items) return false;
    if (!option.choices) return true;
    const std::vector<std::string>& choices = *option.choices;
    if (choices.empty()) return false;
    // The set drops repeats: "a", "b", "a" leaves 2 names against 3 choices, so the option fails.
    if (std::set<std::string>(choices.begin(), choices.end()).size() != choices.size()) return false;
    auto is_choice = [&](const model::RuleOptionValue& value) {
        const std::string* text = string_value(value);
        return text != nullptr && std::find(choices.begin(), choices.end(), *text) != choices.end();
    };
    // With no default, the current value stands in and is simply tested twice.
    return is_choice(option.current_value) && is_choice(option.default_value.value_or(option.current_value));
}

// Both bounds are inclusive and a missing one leaves its side open: with minimum 1 and maximum 5,
// the values 1 and 5 pass while 0 and 6 fail.
bool within_bounds(const model::RuleOptionMetadata& option, const model::RuleOptionValue& value) {
    auto* number = std::get_if<std::int64_t>(&value);
    if (number == nullptr) return false;
    if (option.minimum && *number < *option.minimum) return false;
    if (option.maximum && *number > *option.maximum) return false;
    return true;
}

bool integer_kind_is_consistent(const model::RuleOptionMetadata& option) {
    if (option.choices || option.minimum_items) return false;
    // Equal bounds are allowed and leave one legal value; only a minimum above the maximum is
    // refused.
    if (option.minimum && option.maximum && *option.minimum > *option.maximum) return false;
    if (!within_bounds(option, option.current_value)) return false;
    return !option.default_value || within_bounds(option, *option.default_value);
}

bool list_kind_is_consistent(const model::RuleOptionMetadata& option) {
    if (option.choices || option.minimum || option.maximum) return false;
    if (!option.minimum_items) return true;
    // The size test applies to the current value and to a default if there is one. An empty list
    // passes only when the minimum is 0.
    if (list_size(option.current_value) < *option.minimum_items) return false;
    return !option.default_value || list_size(*option.default_value) >= *option.minimum_items;
}

// The last return takes every kind not named above it. An unknown kind does not get that far from
// option_is_consistent, because option_value_fits_kind has already refused it.
bool kind_rules_hold(const model::RuleOptionMetadata& option) {
    if (option.kind == "string") return string_kind_is_consistent(option);
    if (option.kind == "boolean") return !option.choices && !option.minimum && !option.maximum && !option.minimum_items;
    if (option.kind == "integer") return integer_kind_is_consistent(option);
    return list_kind_is_consistent(option);
}

// `seen_names` is shared by the options of one rule, so a name used twice fails at its second use.
// The kind tests run before kind_rules_hold, which can then count on values of the right type.
bool option_is_consistent(const model::RuleOptionMetadata& option, std::set<std::string>& seen_names) {
    if (!is_snake_case_word(option.name)) return false;
    if (!seen_names.insert(option.name).second) return false;
    // An option is either required or has a default, exactly one of the two: equal flags mean both
    // or neither, and fail.
    if (option.required == option.default_value.has_value()) return false;
    if (!option_value_fits_kind(option.current_value, option.kind)) return false;
    if (option.default_value && !option_value_fits_kind(*option.default_value, option.kind)) return false;
    if (option.description && is_blank(*option.description)) return false;
    return kind_rules_hold(option);
}

template <class Item>
bool all_items_are(const model::RuleOptionList& list) {
    return std::all_of(list.begin(), list.end(), [](const auto& item) { return std::holds_alternative<Item>(item); });
}

}  // namespace

// The stored type must match exactly, with no conversion: an integer does not fit "boolean". An
// empty list fits both list kinds, and an unknown kind fits no value.
bool option_value_fits_kind(const model::RuleOptionValue& value, std::string_view kind) {
    if (kind == "string") return std::holds_alternative<std::string>(value);
    if (kind == "boolean") return std::holds_alternative<bool>(value);
    if (kind == "integer") return std::holds_alternative<std::int64_t>(value);
    auto* list = std::get_if<model::RuleOptionList>(&value);
    if (list == nullptr) return false;
    if (kind == "string_list") return all_items_are<std::string>(*list);
    if (kind == "integer_list") return all_items_are<std::int64_t>(*list);
    return false;
}

// Stops at the first option that fails, so the error names one option even when several are wrong.
// A rule without options passes.
support::Status check_catalogue_option_metadata(const model::RuleMetadata& rule) {
    std::set<std::string> seen_names;
    for (const model::RuleOptionMetadata& option : rule.options) {
        if (!option_is_consistent(option, seen_names)) {
            return support::fail(
                fmt::format("Catalogue rule {} option {} contains incompatible metadata.", rule.code, option.name));
        }
    }
    return {};
}

}  // namespace quorv::catalogue
