#pragma once

// A unit's effective thresholds: the target's map, then its role's, then
// the most specific threshold override that matches its path.

#include <compare>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/root_kind.hpp"
#include "model/check_result.hpp"
#include "support/glob.hpp"
#include "support/result.hpp"

namespace quorv::analysis {

// Compared by `rank`: more literal segments, then more literal characters,
// then fewer "**" segments, then fewer stars is more specific.
struct ThresholdSpecificity {
    std::size_t literal_segments = 0;
    std::size_t literal_characters = 0;
    std::size_t double_star_segments = 0;
    std::size_t stars = 0;

    friend bool operator==(const ThresholdSpecificity&, const ThresholdSpecificity&) = default;
    friend std::strong_ordering operator<=>(const ThresholdSpecificity& left, const ThresholdSpecificity& right);
};

// What the thresholds of one source file depend on.
struct ThresholdSubject {
    // Target-relative, "/" separators: what override patterns and roles read.
    std::string_view path;
    // Repository-relative: what a threshold use shows.
    std::string_view repository_path;
    configuration::RootKind scope = configuration::RootKind::Runtime;
};

struct UnitThresholds {
    configuration::ThresholdMap thresholds;
    std::vector<model::ThresholdUse> uses;
};

// One override path pattern, expanded and compiled once for every unit.
struct CompiledOverridePattern {
    struct Alternative {
        support::GlobSet globs;
        ThresholdSpecificity specificity;
    };
    // The expansion's failure is the failure of every unit that consults it.
    support::Result<std::vector<Alternative>> alternatives;
};

// Indexed like the overrides and, inside each, like its paths.
using CompiledThresholdOverrides = std::vector<std::vector<CompiledOverridePattern>>;

CompiledThresholdOverrides compile_threshold_overrides(const std::vector<configuration::ThresholdOverride>& overrides);

using UnitThresholdsResult = support::Result<UnitThresholds>;

// Only the thresholds the selected codes' rules list consult the overrides.
// `compiled` is `compile_threshold_overrides` of the configuration's.
support::Result<UnitThresholds> resolve_unit_thresholds(const ThresholdSubject& unit,
                                                        const configuration::Configuration& configuration,
                                                        std::span<const std::string> selected_codes,
                                                        const CompiledThresholdOverrides& compiled);
support::Result<UnitThresholds> resolve_unit_thresholds(const ThresholdSubject& unit,
                                                        const configuration::Configuration& configuration,
                                                        std::span<const std::string> selected_codes);
// Only what differs from the configuration's own thresholds (its role's
// and the overrides' values), with the thresholds of the selected rules
// already collected: for a target that resolves many units against one
// selection and falls back to the configuration's values itself.
UnitThresholdsResult resolve_unit_threshold_changes(const ThresholdSubject& unit,
                                                    const configuration::Configuration& configuration,
                                                    const std::set<std::string>& threshold_names,
                                                    const CompiledThresholdOverrides& compiled);

// The specificity of one brace-free pattern when `unit_path` matches it.
std::optional<ThresholdSpecificity> compile_threshold_path_patterns(std::string_view unit_path,
                                                                    std::string_view pattern);

}  // namespace quorv::analysis
