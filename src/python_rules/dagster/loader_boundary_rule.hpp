#pragma once

// What Dagster's autoload of the defs/ modules would run: external discovery
// (processes, networks, databases, remote clients) reached from module-level
// code or definitions providers, through project functions not approved as
// loader boundaries.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python_rules/dagster/dagster_facts.hpp"
#include "python_rules/engine/rule_family.hpp"
#include "support/result.hpp"

namespace quorv::python_rules::dagster {

// Findings, or the error of an invalid `approved_loader_boundaries` value.
FamilyAnswer check_loader_boundaries(const NativeRuleInput& input, std::string_view code);

// One JSON array of strings, taken as they are.
support::Result<std::vector<std::string>> parse_approved_loader_boundaries(std::string_view text);

// The callee's dotted parts with its first name replaced by what the
// module's imports bind to it.
std::vector<std::string> resolve_call_target(const CallRecord& call, std::span<const ImportRecord> imports);

bool is_external_discovery_target(std::span<const std::string> parts);

}  // namespace quorv::python_rules::dagster
