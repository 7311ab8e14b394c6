#pragma once

// Directories a unit's context names: its source root, its top-level and
// leaf domains, its role container, and the project's ownership roots with
// the structural groups above them.

#include <filesystem>
#include <optional>
#include <string_view>

#include "python_rules/engine/rule_context.hpp"
#include "python_rules/placement/directory_scans.hpp"

namespace quorv::python_rules {

// The target root joined with the deepest source root of the unit's kind
// that holds the unit, else the first root of that kind, or the target root
// itself.
std::filesystem::path unit_root_directory(const NativeRuleContext& context);
std::optional<std::filesystem::path> top_level_domain_directory(const NativeRuleContext& context);
std::optional<std::filesystem::path> leaf_domain_directory(const NativeRuleContext& context);
// Present when the unit's first role directory is `role`: the source root
// joined with the segments up to it.
std::optional<std::filesystem::path> role_container_directory(const NativeRuleContext& context, std::string_view role);

// Path order, equal neighbours collapsed.
Paths sorted_ownership_roots(const NativeRuleContext& context);
// The domain packages directly in the ownership roots, in path order.
Paths top_level_domains(const NativeRuleContext& context);
// The directories between each ownership root and the runtime root that
// holds it, the root itself excluded, in path order.
Paths structural_group_directories(const NativeRuleContext& context);

}  // namespace quorv::python_rules
