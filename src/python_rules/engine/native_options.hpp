#pragma once

// Native rule options: the declared options of the selected rules, with the
// configured value where there is one, as compact JSON texts.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/setting_value.hpp"
#include "python_rules/engine/rule_context.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

// Keyed by implementation code; codes whose rules declare no option leave no
// entry. `rule_options` is the configured table keyed by selected code.
support::Result<NativeOptions> collect_native_options(std::span<const std::string> selected_codes,
                                                      const model::RuleOptionSettings& rule_options);

// One selected code's options under its implementation code.
struct CodeOptions {
    std::string implementation;
    std::map<std::string, std::string> values;
};
support::Result<CodeOptions> collect_code_options(const std::string& code,
                                                  const model::RuleOptionSettings& rule_options);

// Selected code → its options, collected once for every unit of a target.
using OptionsByCode = std::unordered_map<std::string, support::Result<CodeOptions>>;

// The same, reading the codes of `collected` from there.
support::Result<NativeOptions> collect_native_options(std::span<const std::string> selected_codes,
                                                      const model::RuleOptionSettings& rule_options,
                                                      const OptionsByCode& collected);

// The stored JSON text, or nothing when the code or the option is absent.
std::optional<std::string_view> native_option_value(const NativeRuleContext& context, std::string_view code,
                                                    std::string_view option_name);

}  // namespace quorv::python_rules
