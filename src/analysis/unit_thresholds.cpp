/*
 * Works out the threshold values for one unit by layering: the configuration's map, then the
 * values of the unit's role, then for each requested threshold the best matching override.
 * Override patterns are expanded and scored once into a table that runs parallel to the
 * configuration's override list, and each lookup walks both by the same indices. The table must
 * therefore be built from the same configuration that is passed with it. Failures come back as
 * error values, and a pattern's failure surfaces only when a lookup reaches that pattern.
 */
#include "analysis/unit_thresholds.hpp"

#include <algorithm>

#include "analysis/unit_roles.hpp"
#include "catalogue/builtin_catalogue.hpp"
#include "support/path_pattern.hpp"

namespace quorv::analysis {
namespace {

// Holds positions rather than copies: they index the configuration's overrides and the paths
// inside one, so the winning entry can be read back later.
struct OverrideChoice {
    std::size_t override_order = 0;
    std::size_t pattern_index = 0;
    ThresholdSpecificity specificity;
};

// Characters, not bytes: UTF-8 continuation bytes are not counted.
std::size_t character_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

ThresholdSpecificity specificity_of(std::string_view pattern) {
    ThresholdSpecificity specificity;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = pattern.find('/', start);
        std::string_view segment = pattern.substr(start, slash == std::string_view::npos ? slash : slash - start);
        std::size_t stars = static_cast<std::size_t>(std::ranges::count(segment, '*'));
        if (stars == 0) ++specificity.literal_segments;
        // Only a segment that is exactly "**" counts as a double star; "a**" adds two plain stars
        // instead.
        if (segment == "**") {
            ++specificity.double_star_segments;
        } else {
            specificity.stars += stars;
        }
        // Cannot wrap below zero: each star is itself one of the counted characters.
        specificity.literal_characters += character_count(segment) - stars;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return specificity;
}

// The greatest specificity among the pattern's matching alternatives.
support::Result<std::optional<ThresholdSpecificity>> pattern_specificity(std::string_view unit_path,
                                                                         const CompiledOverridePattern& pattern) {
    // The error is copied, not moved, because the compiled pattern is const and serves other units
    // too.
    if (!pattern.alternatives) return std::unexpected(pattern.alternatives.error());
    std::optional<ThresholdSpecificity> best;
    for (const CompiledOverridePattern::Alternative& alternative : *pattern.alternatives) {
        if (!alternative.globs.matches(unit_path)) continue;
        if (!best || alternative.specificity > *best) best = alternative.specificity;
    }
    return best;
}

// Later overrides and later patterns win among equally specific ones.
support::Result<std::optional<OverrideChoice>> choose_override(
    std::string_view unit_path, const std::vector<configuration::ThresholdOverride>& overrides,
    const CompiledThresholdOverrides& compiled, const std::string& threshold) {
    std::optional<OverrideChoice> best;
    for (std::size_t order = 0; order < overrides.size(); ++order) {
        const configuration::ThresholdOverride& entry = overrides[order];
        // Skips the override before its patterns are looked at, so a pattern that failed to expand
        // does no harm to thresholds its override leaves unset.
        if (!entry.thresholds.contains(threshold)) continue;
        for (std::size_t index = 0; index < entry.paths.size(); ++index) {
            auto specificity = pattern_specificity(unit_path, compiled[order][index]);
            if (!specificity) return std::unexpected(std::move(specificity.error()));
            if (!*specificity) continue;
            if (!best || **specificity >= best->specificity) best = OverrideChoice{order, index, **specificity};
        }
    }
    return best;
}

// Writes over values already in the map; a unit with no role, or a role the configuration does not
// list, leaves it untouched.
void apply_role_thresholds(configuration::ThresholdMap& thresholds, const ThresholdSubject& unit,
                           const configuration::Configuration& configuration) {
    auto role = module_role(path_components(unit.path), unit.scope);
    if (!role) return;
    auto entry = configuration.roles.find(std::string(module_role_name(*role)));
    if (entry == configuration.roles.end()) return;
    for (const auto& [name, value] : entry->second) thresholds.insert_or_assign(name, value);
}

}  // namespace

std::strong_ordering operator<=>(const ThresholdSpecificity& left, const ThresholdSpecificity& right) {
    if (auto order = left.literal_segments <=> right.literal_segments; order != 0) return order;
    if (auto order = left.literal_characters <=> right.literal_characters; order != 0) return order;
    if (auto order = right.double_star_segments <=> left.double_star_segments; order != 0) return order;
    return right.stars <=> left.stars;
}

// The pattern is scored as written, so braces left in it would count as literal characters.
std::optional<ThresholdSpecificity> compile_threshold_path_patterns(std::string_view unit_path,
                                                                    std::string_view pattern) {
    if (!support::path_matches_glob(unit_path, pattern)) return std::nullopt;
    return specificity_of(pattern);
}

CompiledThresholdOverrides compile_threshold_overrides(const std::vector<configuration::ThresholdOverride>& overrides) {
    CompiledThresholdOverrides compiled;
    compiled.reserve(overrides.size());
    for (const configuration::ThresholdOverride& entry : overrides) {
        std::vector<CompiledOverridePattern>& patterns = compiled.emplace_back();
        for (const std::string& path : entry.paths) {
            auto expanded = support::expand_path_pattern(path);
            if (!expanded) {
                // A failed expansion still takes its place in the list; leaving it out would shift
                // later patterns away from their index in `entry.paths`.
                patterns.push_back({std::unexpected(std::move(expanded.error()))});
                continue;
            }
            std::vector<CompiledOverridePattern::Alternative> alternatives;
            // Each alternative keeps its own score, so one written pattern can rank differently
            // depending on which alternative matches the unit.
            for (const std::string& alternative : *expanded)
                alternatives.push_back({support::compile_path_pattern(alternative), specificity_of(alternative)});
            patterns.push_back({std::move(alternatives)});
        }
    }
    return compiled;
}

support::Result<UnitThresholds> resolve_unit_thresholds(const ThresholdSubject& unit,
                                                        const configuration::Configuration& configuration,
                                                        std::span<const std::string> selected_codes) {
    // Compiles every override again on each call; a caller with many units should compile once and
    // use the overload that takes the table.
    return resolve_unit_thresholds(unit, configuration, selected_codes,
                                   compile_threshold_overrides(configuration.threshold_overrides));
}

support::Result<UnitThresholds> resolve_unit_thresholds(const ThresholdSubject& unit,
                                                        const configuration::Configuration& configuration,
                                                        std::span<const std::string> selected_codes,
                                                        const CompiledThresholdOverrides& compiled) {
    auto names = catalogue::collect_rule_thresholds(selected_codes);
    if (!names) return std::unexpected(std::move(names.error()));
    auto changes = resolve_unit_threshold_changes(unit, configuration, *names, compiled);
    if (!changes) return changes;
    // Starts from a full copy of the configuration's map, so thresholds that neither role nor
    // override touches keep their configured value.
    UnitThresholds result{configuration.thresholds, std::move(changes->uses)};
    for (const auto& [name, value] : changes->thresholds) result.thresholds.insert_or_assign(name, value);
    return result;
}

// Role values go in first so that an override replaces them. They are applied whether or not
// `threshold_names` contains them, while overrides are consulted for those names alone. The set's
// ordering also leaves `uses` sorted by threshold name.
UnitThresholdsResult resolve_unit_threshold_changes(const ThresholdSubject& unit,
                                                    const configuration::Configuration& configuration,
                                                    const std::set<std::string>& threshold_names,
                                                    const CompiledThresholdOverrides& compiled) {
    UnitThresholds result;
    apply_role_thresholds(result.thresholds, unit, configuration);
    for (const std::string& name : threshold_names) {
        auto choice = choose_override(unit.path, configuration.threshold_overrides, compiled, name);
        if (!choice) return std::unexpected(std::move(choice.error()));
        if (!*choice) continue;
        const configuration::ThresholdOverride& entry = configuration.threshold_overrides[(*choice)->override_order];
        // `at` finds the name because choose_override picks only among overrides that set it.
        std::uint32_t value = entry.thresholds.at(name);
        result.thresholds.insert_or_assign(name, value);
        // Records the pattern as configured, not the expanded alternative that matched. Values
        // that come from a role leave no such record.
        result.uses.push_back(model::ThresholdUse{std::string(unit.repository_path), name, (*choice)->override_order,
                                                  entry.paths[(*choice)->pattern_index], entry.reason, value});
    }
    return result;
}

}  // namespace quorv::analysis
