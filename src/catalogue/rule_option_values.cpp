// Configured option values on pack rules, and the catalogue index by code.

#include "catalogue/rule_option_values.hpp"

#include <fmt/format.h>

#include "catalogue/rule_option_toml.hpp"

namespace quorv::catalogue {

namespace {

support::Status apply_rule_entry(model::RuleMetadata& rule, const toml::table& entry) {
    for (model::RuleOptionMetadata& option : rule.options) {
        const toml::node* configured = entry.get(option.name);
        if (configured == nullptr) continue;
        auto value = deserialize_rule_option_value(*configured);
        if (!value) {
            return support::fail(
                fmt::format("Rule {} option {} has an invalid value: {}.", rule.code, option.name, value.error()));
        }
        option.current_value = std::move(*value);
    }
    return {};
}

}  // namespace

support::Status apply_rule_option_values(std::vector<model::RuleMetadata>& rules, const toml::table& rule_options) {
    if (rules.empty() || rule_options.empty()) return {};
    for (model::RuleMetadata& rule : rules) {
        // Core rules take no configured options.
        if (!rule.pack) continue;
        const toml::table* entry = rule_options.get_as<toml::table>(rule.code);
        if (entry == nullptr) continue;
        if (auto status = apply_rule_entry(rule, *entry); !status) return status;
    }
    return {};
}

support::Result<std::vector<model::RuleMetadata>> apply_configured_rule_options(std::vector<model::RuleMetadata> rules,
                                                                               const toml::table& rule_options) {
    if (auto status = apply_rule_option_values(rules, rule_options); !status) {
        return std::unexpected(std::move(status.error()));
    }
    return rules;
}

std::map<std::string, model::RuleMetadata> index_catalogue_rules(const std::vector<model::RuleMetadata>& rules) {
    std::map<std::string, model::RuleMetadata> index;
    for (const model::RuleMetadata& rule : rules) index.insert_or_assign(rule.code, rule);
    return index;
}

}  // namespace quorv::catalogue
