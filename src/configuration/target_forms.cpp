/*
 * Turns a parsed top-level table into the targets of a run. The presence of `targets` selects the
 * form: explicit tables go through checked_explicit_targets and parse_target, while a legacy table
 * is copied without `dupes` and gets the default analyzer. select_target_names answers which
 * targets to load, and select_configured_target returns the table of one of them. Both check every
 * explicit target first, so an error in one target also stops a request for another. The input
 * table is not changed, since the edits are made on copies.
 */
#include "configuration/target_forms.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "configuration/path_patterns.hpp"
#include "configuration/repository_rules.hpp"
#include "configuration/target_validation.hpp"
#include "configuration/thresholds.hpp"
#include "configuration/toml_values.hpp"
#include "model/analyzer.hpp"

namespace quorv::configuration {

namespace {

using model::Analyzer;
using support::fail;

// Replaces the table under `key` of `holder` by its folded form.
support::Status fold_in_place(toml::table& holder, std::string_view key, std::string_view context) {
    // An absent key or a value of another type is left as it is; parse_configuration_table sees
    // the table after folding.
    auto* thresholds = holder.get_as<toml::table>(key);
    if (thresholds == nullptr) return {};
    // The folded values are built apart and assigned only on success, so an error leaves the table
    // as it was.
    auto folded = merge_threshold_values(*thresholds, context);
    if (!folded) return std::unexpected(folded.error());
    *thresholds = std::move(*folded);
    return {};
}

// Covers the three places that hold threshold values: the target's own table, each role, and the
// `thresholds` of each override. Entries that are not tables are skipped, not reported, at this
// stage.
support::Status fold_threshold_aliases(toml::table& table) {
    if (auto ok = fold_in_place(table, "thresholds", "thresholds"); !ok) return ok;
    if (auto* roles = table.get_as<toml::table>("roles")) {
        for (auto& [role, value] : *roles) {
            auto* role_table = value.as_table();
            if (role_table == nullptr) continue;
            // A role's table holds the threshold values directly, without a nested `thresholds`
            // key, so fold_in_place does not fit here.
            auto folded = merge_threshold_values(*role_table, fmt::format("roles.{}", role.str()));
            if (!folded) return std::unexpected(folded.error());
            *role_table = std::move(*folded);
        }
    }
    if (auto* overrides = table.get_as<toml::array>("threshold_overrides")) {
        for (auto& entry : *overrides) {
            auto* entry_table = entry.as_table();
            if (entry_table == nullptr) continue;
            if (auto ok = fold_in_place(*entry_table, "thresholds", "threshold_overrides.thresholds"); !ok) return ok;
        }
    }
    return {};
}

// An explicit target gets no default analyzer: a missing key, a value that is not a string and an
// empty string all fail with the same message.
support::Result<Analyzer> target_analyzer(const toml::table& target, std::string_view name) {
    const std::string* text = string_value(target.get("analyzer"));
    if (text == nullptr || text->empty()) {
        return fail(fmt::format("Config key targets.{}.analyzer must be a non-empty string.", name));
    }
    auto analyzer = model::parse_analyzer(*text);
    if (!analyzer) return fail(fmt::format("Unknown analyzer for target {}: {}.", name, *text));
    return *analyzer;
}

// Unlike the analyzer, the root may be left out and then means ".". That default takes the same
// way through normalize_target_root as a written value. A key that is present but empty is an
// error, not the default.
support::Result<std::string> target_root(const toml::table& target, std::string_view name) {
    const toml::node* value = target.get("root");
    if (value == nullptr) return normalize_target_root(name, ".");
    const std::string* text = string_value(value);
    if (text == nullptr || text->empty()) {
        return fail(fmt::format("Config key targets.{}.root must be a non-empty string.", name));
    }
    return normalize_target_root(name, *text);
}

support::Result<NamedTarget> parse_target(std::string_view name, const toml::node& value) {
    if (name.empty()) return fail("Target names must be non-empty strings.");
    const auto* target = value.as_table();
    if (target == nullptr) return fail(fmt::format("Config target {} must be a table.", name));
    // Unknown keys are gathered first so that one message can name them all.
    std::vector<std::string_view> unknown;
    for (const auto& [key, entry] : *target) {
        if (is_unknown_target_key(key.str())) unknown.push_back(key.str());
    }
    if (!unknown.empty()) {
        return fail(fmt::format("Unknown targets.{} config key(s): {}.", name, fmt::join(unknown, ", ")));
    }
    auto analyzer = target_analyzer(*target, name);
    if (!analyzer) return std::unexpected(analyzer.error());
    auto root = target_root(*target, name);
    if (!root) return std::unexpected(root.error());
    // Copies the target's table, so that the erasing and folding below do not reach the caller's
    // document.
    NamedTarget named{std::move(*root), *analyzer, *target};
    // Both values are already held in their own members, and is_unknown_target_key admits these
    // two keys apart from configuration_keys, the list that parse_configuration_table checks
    // against.
    named.table.erase("analyzer");
    named.table.erase("root");
    // Folding has to come before the check below, which then sees the merged threshold values. It
    // depends on the analyzer's descriptor, not on its name.
    if (model::analyzer_descriptor(named.analyzer).chooses_test_layout) {
        if (auto ok = fold_threshold_aliases(named.table); !ok) return std::unexpected(ok.error());
    }
    if (auto ok = parse_configuration_table(named.table, named.analyzer); !ok) return std::unexpected(ok.error());
    return named;
}

// The checks both selections run first on the explicit form.
support::Result<NamedTargets> checked_explicit_targets(const toml::table& top_level) {
    // Repository rules come first, so their error wins over one in a target.
    if (auto ok = parse_repository_rules(top_level.get("repository_rules")); !ok) return std::unexpected(ok.error());
    return parse_configuration_targets(top_level);
}

// Never holds a string: callers take its error to fill their own result types with the same
// message.
support::Result<std::string> unknown_target(const std::string& name) {
    return fail(fmt::format("Unknown target name: {}.", name));
}

}  // namespace

// The key alone decides, whatever its value: `targets = 1` counts as explicit and is then refused
// by parse_configuration_targets.
bool is_explicit_form(const toml::table& top_level) { return top_level.contains("targets"); }

toml::table legacy_target_table(const toml::table& top_level) {
    toml::table table = top_level;
    table.erase("dupes");
    return table;
}

bool is_unknown_target_key(std::string_view key) {
    if (key == "analyzer" || key == "root") return false;
    return std::find(configuration_keys.begin(), configuration_keys.end(), key) == configuration_keys.end();
}

support::Result<NamedTargets> parse_configuration_targets(const toml::table& top_level) {
    // Tested before the shape of `targets`, so a mixed configuration is reported as mixed even
    // when its targets are malformed too.
    if (const auto mixed = top_level_keys_beside_targets(top_level); !mixed.empty()) {
        return fail(fmt::format("Explicit targets cannot be mixed with legacy top-level config keys: {}.",
                                fmt::join(mixed, ", ")));
    }
    const auto* targets = top_level.get_as<toml::table>("targets");
    if (targets == nullptr) return fail("Config key targets must be a table of named targets.");
    if (targets->empty()) return fail("Config key targets must define at least one named target.");
    NamedTargets named;
    for (const auto& [name, value] : *targets) {
        auto target = parse_target(name.str(), value);
        if (!target) return std::unexpected(target.error());
        named.emplace(std::string(name.str()), std::move(*target));
    }
    return named;
}

support::Result<std::vector<std::optional<std::string>>> select_target_names(
    const toml::table& top_level, const std::optional<std::string>& target_name) {
    using Names = std::vector<std::optional<std::string>>;
    if (!is_explicit_form(top_level)) {
        // The legacy target has no name, so any requested name is unknown.
        if (target_name) return std::unexpected(unknown_target(*target_name).error());
        // Only the outcome of the check matters here; the temporary table is dropped.
        if (auto ok = parse_configuration_table(legacy_target_table(top_level), model::default_analyzer); !ok) {
            return std::unexpected(ok.error());
        }
        return Names{std::nullopt};
    }
    auto targets = checked_explicit_targets(top_level);
    if (!targets) return std::unexpected(targets.error());
    if (target_name) {
        if (!targets->contains(*target_name)) return std::unexpected(unknown_target(*target_name).error());
        return Names{*target_name};
    }
    Names names;
    // The map is ordered by name, so the result does not depend on the order in the file.
    for (const auto& [name, target] : *targets) names.emplace_back(name);
    return names;
}

support::Result<SelectedTargetTable> select_configured_target(const toml::table& top_level,
                                                              const std::optional<std::string>& target_name) {
    if (!is_explicit_form(top_level)) {
        if (target_name) return std::unexpected(unknown_target(*target_name).error());
        // This branch only builds the table; it is select_target_names that runs
        // parse_configuration_table on the legacy form.
        return SelectedTargetTable{".", std::nullopt, legacy_target_table(top_level), model::default_analyzer};
    }
    auto targets = checked_explicit_targets(top_level);
    if (!targets) return std::unexpected(targets.error());
    NamedTargets::iterator chosen;
    if (target_name) {
        chosen = targets->find(*target_name);
        if (chosen == targets->end()) return std::unexpected(unknown_target(*target_name).error());
    } else {
        // An empty `targets` table was refused during parsing, so a size other than one means
        // several.
        if (targets->size() != 1) return fail("Multiple targets are configured; select one with --target TARGET.");
        chosen = targets->begin();
    }
    auto& [name, target] = *chosen;
    // The map is local and ends here, so root and table can be moved out of it. The name is a map
    // key, which is const, and is copied.
    return SelectedTargetTable{std::move(target.root), name, std::move(target.table), target.analyzer};
}

}  // namespace quorv::configuration
