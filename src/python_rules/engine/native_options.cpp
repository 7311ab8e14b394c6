/*
 * Gathers the options of the selected rules as JSON texts and looks single values up again for a
 * running rule. `collect_code_options` resolves one code, and `collect_native_options` merges the
 * results of several, taking a code from the already collected map when it is there. Configured
 * values are read under the selected code, but results are stored under the implementation code,
 * which is the key `native_option_value` expects.
 */
#include "python_rules/engine/native_options.hpp"

#include "catalogue/rule_metadata_json.hpp"
#include "catalogue/rule_option_values.hpp"
#include "python_rules/engine/native_identities.hpp"

namespace quorv::python_rules {
namespace {

// Null when the code has no entry, the entry is not a table, or the table lacks the name; all
// three fall back to the default.
const model::SettingValue* configured_option(const model::RuleOptionSettings& rule_options, const std::string& code,
                                             const std::string& name) {
    const model::SettingValue* entry = model::find_setting(rule_options, code);
    const model::SettingValue::Table* options = entry != nullptr ? entry->as_table() : nullptr;
    return options == nullptr ? nullptr : model::find_setting(*options, name);
}

// The configured value when there is one, else the declared default;
// nothing when neither exists.
support::Result<std::optional<std::string>> option_json_text(const model::RuleOptionMetadata& option,
                                                             const model::RuleOptionSettings& rule_options,
                                                             const std::string& code) {
    if (const model::SettingValue* configured = configured_option(rule_options, code, option.name)) {
        auto value = catalogue::deserialize_rule_option_value(*configured);
        if (!value) return std::unexpected(std::move(value.error()));
        return catalogue::serialize_rule_option_value(*value);
    }
    // An option with neither value is a success holding nothing, not an error, and the caller
    // leaves it out.
    if (!option.default_value) return std::optional<std::string>();
    return catalogue::serialize_rule_option_value(*option.default_value);
}

}  // namespace

support::Result<CodeOptions> collect_code_options(const std::string& code,
                                                  const model::RuleOptionSettings& rule_options) {
    auto rule = find_native_rule(code);
    if (!rule) return std::unexpected(std::move(rule.error()));
    CodeOptions collected{model::implementation_identity(**rule), {}};
    for (const model::RuleOptionMetadata& option : (*rule)->options) {
        auto text = option_json_text(option, rule_options, code);
        if (!text) return std::unexpected(std::move(text.error()));
        if (*text) collected.values.insert_or_assign(option.name, std::move(**text));
    }
    return collected;
}

support::Result<NativeOptions> collect_native_options(std::span<const std::string> selected_codes,
                                                      const model::RuleOptionSettings& rule_options) {
    return collect_native_options(selected_codes, rule_options, {});
}

support::Result<NativeOptions> collect_native_options(std::span<const std::string> selected_codes,
                                                      const model::RuleOptionSettings& rule_options,
                                                      const OptionsByCode& collected) {
    NativeOptions options;
    for (const std::string& code : selected_codes) {
        auto found = collected.find(code);
        // Declared outside the branch because `entry` may refer to it for the rest of the
        // iteration. Only codes absent from `collected` are resolved here.
        support::Result<CodeOptions> own;
        if (found == collected.end()) own = collect_code_options(code, rule_options);
        const support::Result<CodeOptions>& entry = found == collected.end() ? own : found->second;
        // An error stored in `collected` surfaces only when its code is among those selected.
        if (!entry) return std::unexpected(entry.error());
        // When two codes share an implementation, the later non-empty set replaces the earlier one
        // whole; the two are not merged.
        if (!entry->values.empty()) options.insert_or_assign(entry->implementation, entry->values);
    }
    return options;
}

std::optional<std::string_view> native_option_value(const NativeRuleContext& context, std::string_view code,
                                                    std::string_view option_name) {
    auto options = context.native_options.find(std::string(code));
    if (options == context.native_options.end()) return std::nullopt;
    auto value = options->second.find(std::string(option_name));
    if (value == options->second.end()) return std::nullopt;
    // The view points into the context's stored text, so it must not outlive that entry.
    return value->second;
}

}  // namespace quorv::python_rules
