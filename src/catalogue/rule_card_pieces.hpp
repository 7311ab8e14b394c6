#pragma once

// Pure pieces of the rule card that the skill content shares.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/analyzer.hpp"
#include "model/rule_metadata.hpp"

namespace quorv::catalogue {

// Lower-case analyzer names in list order.
std::vector<std::string> analyzer_names(std::span<const model::Analyzer> analyzers);

// "None" for an absent value, else its compact JSON text.
std::string render_option_value(const std::optional<model::RuleOptionValue>& value);

// The nine (label, value) rows of one option, in card order.
std::vector<std::pair<std::string, std::string>> render_rule_option_table(const model::RuleOptionMetadata& option);

// The configured naming contracts (records with `pattern` and `behavior`)
// whose behaviour the rule checks, in configured order.
template <class NamingContract>
std::vector<NamingContract> collect_rule_naming_contracts(std::span<const NamingContract> contracts,
                                                          const model::RuleMetadata& rule) {
    std::vector<NamingContract> matching;
    for (const NamingContract& contract : contracts) {
        for (const std::string& behavior : rule.contract_behaviors) {
            if (contract.behavior == behavior) {
                matching.push_back(contract);
                break;
            }
        }
    }
    return matching;
}

}  // namespace quorv::catalogue
