/*
 * Builds the Configuration from a selected target table, filling gaps with defaults. The small
 * readers turn a mistyped value into an empty one or its default, so most keys cannot fail here;
 * the exceptions are `roots`, `dead_code` and `skills`, whose errors end the build. Defaults for
 * the selector, rule packs and naming contracts depend on the analyzer's descriptor. The dead code
 * rules join `select` at the end, once both settings have been read.
 */
#include "configuration/validate_configuration.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "configuration/rule_settings.hpp"
#include "configuration/thresholds.hpp"
#include "configuration/toml_values.hpp"
#include "configuration/value_checks.hpp"
#include "model/analyzer.hpp"

namespace quorv::configuration {

namespace {

using model::Analyzer;
using support::fail;

// Only a missing key brings the default. `tests = []` stays an empty list, and a value that is no
// array reads as empty too, so writing an empty list switches a default off.
std::vector<std::string> strings_or(const toml::table& table, std::string_view key, std::vector<std::string> absent) {
    const toml::node* value = table.get(key);
    return value == nullptr ? std::move(absent) : strings_of_array(value);
}

ThresholdMap effective_thresholds(const toml::table& table) {
    ThresholdMap thresholds = default_thresholds();
    // Configured values are laid over the full default map, so a table with only `max_locals = 30`
    // changes that limit and leaves the others at their defaults.
    for (auto& [name, value] : read_threshold_values(table.get("thresholds"))) thresholds[name] = value;
    return thresholds;
}

std::vector<NamingContract> naming_contracts(const toml::table& table, Analyzer analyzer) {
    std::vector<NamingContract> contracts;
    for (const auto& row : default_naming_contracts) {
        // Rows not marked for all analyzers join only when the descriptor asks for every default,
        // so the list starts with either ten or twelve contracts.
        if (row.all_analyzers || model::analyzer_descriptor(analyzer).every_default_naming_contract) {
            contracts.push_back({std::string(row.pattern), std::string(row.behavior)});
        }
    }
    const auto* configured = table.get_as<toml::table>("contracts");
    if (configured == nullptr) return contracts;
    for (const auto& [pattern, value] : *configured) {
        const std::string* behavior = string_value(&value);
        if (behavior == nullptr) continue;
        // Patterns are matched as plain text, not as globs. A configured `is_*` keeps its third
        // place and changes only its behavior; a pattern not yet in the list goes to the end.
        auto existing = std::find_if(contracts.begin(), contracts.end(),
                                     [&](const NamingContract& contract) { return contract.pattern == pattern.str(); });
        if (existing != contracts.end()) {
            existing->behavior = *behavior;
        } else {
            contracts.push_back({std::string(pattern.str()), *behavior});
        }
    }
    return contracts;
}

// The table as it stands in the run identity: an empty `exclude` and then
// an empty `evaluation` left out.
std::string normalized_text(const toml::table& table) {
    toml::table copy = table;
    // `exclude` must go first, since its removal may be what empties `evaluation`. A table whose
    // `evaluation` holds just `exclude = []` thus gives the same text as one without `evaluation`.
    if (auto* evaluation = copy.get_as<toml::table>("evaluation")) {
        if (const auto* exclude = evaluation->get_as<toml::array>("exclude"); exclude != nullptr && exclude->empty()) {
            evaluation->erase("exclude");
        }
        if (evaluation->empty()) copy.erase("evaluation");
    }
    return write_toml(copy);
}

// Accepting a null `table` lets a caller pass in the result of a failed lookup. A missing section,
// a missing key and a non-boolean value all give `otherwise`.
bool boolean_or(const toml::table* table, std::string_view key, bool otherwise) {
    const auto* value = table != nullptr ? table->get_as<bool>(key) : nullptr;
    return value != nullptr ? value->get() : otherwise;
}

std::optional<std::string> optional_string(const toml::table& table, std::string_view key) {
    const std::string* text = string_value(table.get(key));
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

std::string string_or_empty(const toml::table& table, std::string_view key) {
    const std::string* text = string_value(table.get(key));
    return text != nullptr ? *text : std::string();
}

std::map<std::string, ThresholdMap> role_thresholds(const toml::table& table) {
    std::map<std::string, ThresholdMap> roles;
    const auto* configured = table.get_as<toml::table>("roles");
    if (configured == nullptr) return roles;
    // A role whose value is not a table still gets an entry, with an empty map.
    for (const auto& [role, value] : *configured) roles.emplace(std::string(role.str()), read_threshold_values(&value));
    return roles;
}

// The tables of an array, in order; other elements are skipped.
template <class Read>
auto read_entries(const toml::table& table, std::string_view key, Read read) {
    // The element type is taken from what `read` returns, so this one function serves overrides,
    // exceptions and ignores.
    std::vector<decltype(read(std::declval<const toml::table&>()))> entries;
    const auto* array = table.get_as<toml::array>(key);
    if (array == nullptr) return entries;
    for (const auto& element : *array) {
        if (const auto* entry = element.as_table()) entries.push_back(read(*entry));
    }
    return entries;
}

ThresholdOverride read_override(const toml::table& entry) {
    return {strings_of_array(entry.get("paths")), read_threshold_values(entry.get("thresholds")),
            string_or_empty(entry, "reason")};
}

RuleException read_exception(const toml::table& entry) {
    return {string_or_empty(entry, "rule"), string_or_empty(entry, "path"), string_or_empty(entry, "reason"),
            strings_of_array(entry.get("symbols"))};
}

RuleIgnore read_ignore(const toml::table& entry) {
    return {strings_of_array(entry.get("rules")), strings_of_array(entry.get("paths")),
            string_or_empty(entry, "reason")};
}

support::Result<SkillsSettings> read_skills(const toml::table& table) {
    const toml::node* value = table.get("skills");
    // A missing section gives default settings, but a present one must be a table whose name holds
    // more than white space. Unlike the lenient readers around it, this one reports a mistyped
    // value.
    if (value == nullptr) return SkillsSettings{};
    const auto* skills = value->as_table();
    if (skills == nullptr) return fail("Config key skills must be a table.");
    const std::string* name = string_value(skills->get("name"));
    if (name == nullptr || is_blank(*name)) return fail("Config key skills.name must be a non-empty string.");
    return SkillsSettings{*name};
}

void add_dead_code_rules(std::vector<std::string>& select) {
    select.insert(select.end(), dead_code_rule_codes.begin(), dead_code_rule_codes.end());
    // std::unique only removes equal neighbours, so the sort has to come first. Codes that
    // `select` already held then appear once, but the order written in the table is lost.
    std::sort(select.begin(), select.end());
    select.erase(std::unique(select.begin(), select.end()), select.end());
}

}  // namespace

support::Result<Configuration> validate_configuration(SelectedTargetTable selected, support::SharedText source_text,
                                                      ConfigurationKind kind) {
    // A reference into `selected`, still usable below because only `root` and `target_name` are
    // moved out, never the table.
    const toml::table& table = selected.table;
    const Analyzer analyzer = selected.analyzer;
    // `roots` has no default: a missing key, a wrong type, an empty string or an empty list stops
    // the build here.
    auto roots = parse_string_list(table.get("roots"), "roots");
    if (!roots) return std::unexpected(roots.error());
    if (roots->empty()) return fail("Config must define at least one root in roots.");

    Configuration configuration;
    configuration.analyzer = analyzer;
    configuration.root = std::move(selected.root);
    configuration.target_name = std::move(selected.target_name);
    configuration.roots = std::move(*roots);
    configuration.thresholds = effective_thresholds(table);
    configuration.contracts = naming_contracts(table, analyzer);
    // Taken from the table as written, so defaults filled in here and dead code rules added below
    // do not show in this text.
    configuration.normalized_text = normalized_text(table);

    auto dead_code = read_dead_code_settings(table.get("dead_code"));
    if (!dead_code) return std::unexpected(dead_code.error());
    configuration.dead_code = std::move(*dead_code);

    configuration.ownership_roots = strings_of_array(table.get("ownership_roots"));
    configuration.tests = strings_or(table, "tests", {"tests"});
    configuration.test_scopes = strings_or(table, "test_scopes", {"unit", "integration", "e2e"});
    const std::string* layout = string_value(table.get("test_layout"));
    configuration.test_layout =
        layout != nullptr && *layout == "colocated" ? TestLayout::Colocated : TestLayout::Mirrored;
    configuration.tooling = strings_of_array(table.get("tooling"));
    configuration.generated = strings_of_array(table.get("generated"));
    const model::AnalyzerDescriptor& row = model::analyzer_descriptor(analyzer);
    configuration.select = strings_or(table, "select", {std::string(row.default_selector)});
    configuration.warn = strings_of_array(table.get("warn"));
    configuration.ignore = strings_of_array(table.get("ignore"));
    configuration.rule_paths = strings_of_array(table.get("rule_paths"));
    configuration.rule_modules = strings_of_array(table.get("rule_modules"));
    configuration.rule_packs =
        strings_or(table, "rule_packs", {row.default_rule_packs.begin(), row.default_rule_packs.end()});
    if (const auto* options = table.get_as<toml::table>("rule_options"))
        configuration.rule_options = setting_table_of(*options);
    const auto* cache = table.get_as<toml::table>("cache");
    // `cache` may be null here, which boolean_or accepts; without the section, `enabled` is true
    // and `require_cacheable` is false.
    configuration.cache = {boolean_or(cache, "enabled", true), boolean_or(cache, "require_cacheable", false)};
    if (const auto* evaluation = table.get_as<toml::table>("evaluation")) {
        configuration.evaluation = {strings_of_array(evaluation->get("include")),
                                    strings_of_array(evaluation->get("exclude"))};
    }
    configuration.roles = role_thresholds(table);
    configuration.threshold_overrides = read_entries(table, "threshold_overrides", read_override);
    configuration.ui_kit = optional_string(table, "ui_kit");
    configuration.shadcn = optional_string(table, "shadcn");
    configuration.openapi = optional_string(table, "openapi");
    configuration.rule_exceptions = read_entries(table, "rule_exceptions", read_exception);
    configuration.rule_ignores = read_entries(table, "rule_ignores", read_ignore);
    auto skills = read_skills(table);
    if (!skills) return std::unexpected(skills.error());
    configuration.skills = std::move(*skills);
    configuration.source_label = std::string(source_label(kind));
    configuration.source_text = std::move(source_text);
    // Has to follow the reading of `select`: run earlier, the added codes would be overwritten by
    // the assignment above.
    if (configuration.dead_code.enabled) add_dead_code_rules(configuration.select);
    return configuration;
}

}  // namespace quorv::configuration
