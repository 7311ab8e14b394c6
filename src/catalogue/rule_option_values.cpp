// Configured option values on pack rules, and the catalogue index by code.

#include "catalogue/rule_option_values.hpp"

#include <fmt/format.h>

namespace quorv::catalogue {

namespace {

constexpr std::string_view untagged_value_error = "data did not match any variant of untagged enum RuleOptionValue";

// The settings counterpart of the scalar cases below, without booleans. A date or time already
// carries its text here and needs no formatting.
std::optional<model::RuleOptionListValue> list_item_of(const model::SettingValue& setting) {
    if (const auto* number = setting.as_integer()) return model::RuleOptionListValue(*number);
    if (const auto* text = setting.as_string()) return model::RuleOptionListValue(*text);
    if (const auto* date_time = setting.as_date_time()) return model::RuleOptionListValue(date_time->text);
    return std::nullopt;
}

}  // namespace

support::Result<model::RuleOptionValue> deserialize_rule_option_value(const model::SettingValue& setting) {
    if (const auto* flag = setting.as_boolean()) return model::RuleOptionValue(*flag);
    if (const auto* number = setting.as_integer()) return model::RuleOptionValue(*number);
    if (const auto* text = setting.as_string()) return model::RuleOptionValue(*text);
    if (const auto* date_time = setting.as_date_time()) return model::RuleOptionValue(date_time->text);
    if (const auto* array = setting.as_array()) {
        model::RuleOptionList items;
        items.reserve(array->size());
        for (const model::SettingValue& element : *array) {
            auto item = list_item_of(element);
            // The first element that can't be a list item fails the whole array, so a caller never
            // gets a shortened list.
            if (!item) return support::fail(std::string(untagged_value_error));
            items.push_back(std::move(*item));
        }
        return model::RuleOptionValue(std::move(items));
    }
    return support::fail(std::string(untagged_value_error));
}

// Walks the options the rule declares and looks each up in the entry, not the other way round.
// Keys of the entry that name no declared option are therefore never read and cause no error.
support::Status apply_rule_entry(model::RuleMetadata& rule, const model::SettingValue::Table& entry) {
    for (model::RuleOptionMetadata& option : rule.options) {
        const model::SettingValue* configured = model::find_setting(entry, option.name);
        // An option that isn't configured keeps the current value it came with.
        if (configured == nullptr) continue;
        auto value = deserialize_rule_option_value(*configured);
        if (!value) {
            return support::fail(
                fmt::format("Rule {} option {} has an invalid value: {}.", rule.code, option.name, value.error()));
        }
        // The default stays as it was, so a reader of the record can still compare the two. The
        // assignment comes after the check, so an option with an unreadable value isn't touched.
        option.current_value = std::move(*value);
    }
    return {};
}

// The returned pointer leads into the settings and not to a copy, so it must not outlive them or
// be kept across a change to them.
const model::SettingValue::Table* configured_rule_options(const model::RuleMetadata& rule,
                                                          const model::RuleOptionSettings& rule_options) {
    // Core rules take no configured options.
    if (rule_options.empty() || !rule.pack) return nullptr;
    const model::SettingValue* configured = model::find_setting(rule_options, rule.code);
    return configured != nullptr ? configured->as_table() : nullptr;
}

support::Status apply_rule_option_values(std::vector<model::RuleMetadata>& rules,
                                         const model::RuleOptionSettings& rule_options) {
    for (model::RuleMetadata& rule : rules) {
        const model::SettingValue::Table* entry = configured_rule_options(rule, rule_options);
        // No entry is the usual case and no error; the rule passes through unchanged.
        if (entry == nullptr) continue;
        if (auto status = apply_rule_entry(rule, *entry); !status) return status;
    }
    return {};
}

// Takes the rules by value and edits that copy in place. On failure the copy is discarded along
// with the changes already made to it, so the caller gets either the full list or the error, never
// a half-configured list.
support::Result<std::vector<model::RuleMetadata>> apply_configured_rule_options(
    std::vector<model::RuleMetadata> rules, const model::RuleOptionSettings& rule_options) {
    if (auto status = apply_rule_option_values(rules, rule_options); !status) {
        return std::unexpected(std::move(status.error()));
    }
    return rules;
}

// The index holds copies, so later edits to the list don't show in it. Iterating it goes in code
// order and not in catalogue order.
std::map<std::string, model::RuleMetadata> index_catalogue_rules(const std::vector<model::RuleMetadata>& rules) {
    std::map<std::string, model::RuleMetadata> index;
    // A plain insert would keep the first rule of a repeated code; this call lets the last one
    // win.
    for (const model::RuleMetadata& rule : rules) index.insert_or_assign(rule.code, rule);
    return index;
}

}  // namespace quorv::catalogue
