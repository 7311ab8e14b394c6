#pragma once

// The checks a custom-rule host's reply must pass before any of its
// findings becomes a fault: distinct tiers, dependency evidence of the
// host's kinds, findings only of selected custom codes in their own tier,
// and paths confined to the project.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "hosts/reply_records.hpp"
#include "support/result.hpp"

namespace quorv::check {

inline constexpr std::string_view kProjectRuleMarker = ".quorv-project-rule";
inline constexpr std::string_view kRepositoryRuleMarker = ".quorv-repository-rule";

// A relative path of plain name components: no backslash, no root or
// drive, no "." or ".." component, no component ending in ":".
bool is_valid_project_path(std::string_view path);

// `source_paths`: the target-relative path of every source of the target.
support::Status validate_web_custom_rule_response(const hosts::WebCustomRuleResponse& reply,
                                                  const std::set<std::string>& source_paths);
support::Status validate_rust_custom_rule_response(const hosts::RustCustomRuleResponse& reply,
                                                   const std::set<std::string>& source_paths);

// The first non-custom code of the blocking tier, then of the warning tier.
std::optional<std::string> first_non_custom_code(const std::set<std::string>& blocking,
                                                 const std::set<std::string>& warning);

// `target_names`: the names of the targets the payload carried.
support::Status validate_repository_custom_rule_response(const hosts::RepositoryCustomRuleResponse& reply,
                                                         const std::set<std::string>& target_names);

}  // namespace quorv::check
