/*
 * Turns one parsed TOML node into the variant that holds an option value, trying the accepted
 * types in turn and failing with one fixed message when none fits. Scalars are handled directly,
 * while arrays go element by element through a narrower helper. Both paths share the conversion of
 * dates and times to text.
 */
#include "catalogue/rule_option_toml.hpp"

#include <sstream>

namespace quorv::catalogue {

namespace {

constexpr std::string_view untagged_value_error = "data did not match any variant of untagged enum RuleOptionValue";

// Dates and times are kept as their TOML text.
template <class DateTime>
std::string toml_text(const DateTime& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// An empty result means that the node is no date or time, not that reading failed; callers go on
// to their next case.
std::optional<std::string> date_time_text(const toml::node& node) {
    if (auto* date = node.as_date()) return toml_text(date->get());
    if (auto* time = node.as_time()) return toml_text(time->get());
    if (auto* date_time = node.as_date_time()) return toml_text(date_time->get());
    return std::nullopt;
}

// Narrower than the scalar case: a boolean, a float or a nested array gives nothing here. So true
// is accepted alone, but [1, true] is not.
std::optional<model::RuleOptionListValue> list_item_of(const toml::node& node) {
    if (auto* number = node.as_integer()) return model::RuleOptionListValue(number->get());
    if (auto* text = node.as_string()) return model::RuleOptionListValue(text->get());
    if (auto text = date_time_text(node)) return model::RuleOptionListValue(std::move(*text));
    return std::nullopt;
}

}  // namespace

support::Result<model::RuleOptionValue> deserialize_rule_option_value(const toml::node& node) {
    if (auto* flag = node.as_boolean()) return model::RuleOptionValue(flag->get());
    if (auto* number = node.as_integer()) return model::RuleOptionValue(number->get());
    if (auto* text = node.as_string()) return model::RuleOptionValue(text->get());
    if (auto text = date_time_text(node)) return model::RuleOptionValue(std::move(*text));
    if (auto* array = node.as_array()) {
        model::RuleOptionList items;
        items.reserve(array->size());
        for (const toml::node& element : *array) {
            auto item = list_item_of(element);
            // One unsuitable element refuses the whole array; the items read so far are dropped
            // with the local list.
            if (!item) return support::fail(std::string(untagged_value_error));
            items.push_back(std::move(*item));
        }
        return model::RuleOptionValue(std::move(items));
    }
    return support::fail(std::string(untagged_value_error));
}

}  // namespace quorv::catalogue
