#pragma once

// The second check of a target's selectors: against the rules of the
// configured catalogue, once a target's rules are chosen.

#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "model/rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

using RuleRefs = std::vector<const model::RuleMetadata*>;

// `applicable`: the candidates that serve the target's analyzer;
// `candidates`: the core rules and those of the enabled packs.
support::Status validate_rule_selectors(std::string_view key_name, const std::vector<std::string>& selectors,
                                        const RuleRefs& applicable, const RuleRefs& candidates,
                                        model::Analyzer analyzer);

// `select`, `warn`, `ignore`, then the `rules` of every `rule_ignores` entry.
support::Status validate_selector_keys(const Configuration& configuration, const RuleRefs& applicable,
                                       const RuleRefs& candidates);

}  // namespace quorv::configuration
