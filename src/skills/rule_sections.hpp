#pragma once

// The rule reference of a SKILL.md: one section per active rule, sorted by
// code, with its constraints, thresholds, contracts, inputs, limits and
// options.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/rule_list.hpp"
#include "configuration/configuration.hpp"
#include "model/rule_metadata.hpp"
#include "skills/guidance_lines.hpp"

namespace quorv::skills {

GuidanceLines render_rule_section(std::string_view label, const catalogue::RuleList& rules,
                                  const configuration::Configuration& config);

GuidanceLines render_skill_rule_options(const model::RuleMetadata& rule);

// "None" when absent, else the spaced canonical JSON of the value.
std::string render_option_value(const std::optional<model::RuleOptionValue>& value);

}  // namespace quorv::skills
