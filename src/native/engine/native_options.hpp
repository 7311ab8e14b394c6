#pragma once

// Native rule options: the declared options of the selected rules, with the
// configured value where there is one, as compact JSON texts.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/setting_value.hpp"
#include "native/engine/rule_context.hpp"
#include "support/result.hpp"

namespace quorv::native {

// Keyed by implementation code; codes whose rules declare no option leave no
// entry. `rule_options` is the configured table keyed by selected code.
support::Result<NativeOptions> collect_native_options(std::span<const std::string> selected_codes,
                                                      const model::RuleOptionSettings& rule_options);

// The stored JSON text, or nothing when the code or the option is absent.
std::optional<std::string_view> native_option_value(const NativeRuleContext& context, std::string_view code,
                                                    std::string_view option_name);

}  // namespace quorv::native
