#pragma once

// The rules a target can choose from: the core rules and those of its
// configured packs, and among them the rules of its analyzer.

#include <span>
#include <string>
#include <vector>

#include "catalogue/rule_selection.hpp"
#include "model/analyzer.hpp"
#include "model/rule_metadata.hpp"

namespace quorv::catalogue {

// Every rule without a pack, and every rule whose pack is one of `packs`,
// in catalogue order.
RuleRefs collect_rules_by_code(std::span<const model::RuleMetadata> rules, std::span<const std::string> packs);

// The rules whose analyzers include `analyzer`, in order.
RuleRefs rules_for_analyzer(const RuleRefs& rules, model::Analyzer analyzer);

}  // namespace quorv::catalogue
