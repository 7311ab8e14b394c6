/*
 * Builds the text of a rule card by appending to one string that is passed by reference from
 * helper to helper. render_rule_card writes the heading and then calls the write helpers one after
 * another, so the order of those calls is the order of the card. The authored metadata and the
 * policy are written for each rule; a later section with nothing to show returns before its title,
 * so no bare title is left. rule_card_policy is a separate step whose result the caller passes in,
 * which keeps the project catalogue out of the rendering.
 */
#include "configuration/project_rules/rule_card.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "catalogue/rule_card_pieces.hpp"
#include "reporting/colors.hpp"
#include "support/text.hpp"

namespace quorv::configuration {

namespace {

using reporting::kDim;
using reporting::kOrange;
using reporting::kReset;

std::string join(const std::vector<std::string>& items, std::string_view separator = ", ") {
    return support::join(items, separator);
}

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }

// Takes the list by value, so the rule's own metadata keeps its authored order and only the copy
// is sorted. The key is a ranges projection, so a member pointer such as &RuleLimitMetadata::name
// works as well as std::identity. The stable sort leaves items with equal keys in their authored
// order.
template <class T, class Key>
std::vector<T> sorted_by(std::vector<T> items, Key key) {
    std::ranges::stable_sort(items, {}, key);
    return items;
}

// The leading line feed gives the empty line between sections, because the rows written before it
// already end their own line.
void section(std::string& out, std::string_view title) { fmt::format_to(std::back_inserter(out), "\n{}\n", title); }

void authored_row(std::string& out, std::string_view label, std::string_view value, bool color) {
    if (color) {
        fmt::format_to(std::back_inserter(out), "{}{}:{} {}\n", kDim, label, kReset, value);
    } else {
        fmt::format_to(std::back_inserter(out), "{}: {}\n", label, value);
    }
}

// Three states: an empty optional means the rule says nothing, which must stay distinct from a
// declared false. The first test therefore asks whether a value is present, not what it is.
std::string cacheability(const std::optional<bool>& cacheable) {
    if (!cacheable) return "undeclared";
    return *cacheable ? "true" : "false";
}

void write_authored_metadata(std::string& out, const model::RuleMetadata& rule, bool color) {
    // Sorted by name, so the Analyzers row does not depend on the order in which the rule holds
    // them.
    std::vector<std::string> analyzers = catalogue::analyzer_names(rule.analyzers);
    std::ranges::sort(analyzers);
    section(out, "Authored metadata:");
    authored_row(out, "Family", rule.family, color);
    authored_row(out, "Severity", rule.severity, color);
    authored_row(out, "Kind", rule.kind, color);
    // The temporary made by value_or lives until the call returns, so the string_view parameter
    // stays valid. authored_row must not keep the view beyond that.
    authored_row(out, "Pack", rule.pack.value_or("None"), color);
    authored_row(out, "Alias", rule.alias_of.value_or("None"), color);
    authored_row(out, "Analyzers", join(analyzers), color);
    authored_row(out, "Enabled by default", yes_no(rule.enabled_by_default), color);
    authored_row(out, "Execution owner", rule.execution_owner, color);
    authored_row(out, "Cacheability", cacheability(rule.cacheable), color);
    authored_row(out, "Source", rule.source.value_or("core"), color);
    authored_row(out, "Message", rule.message, color);
    authored_row(out, "Remediation", rule.remediation.value_or("None provided."), color);
}

void write_policy(std::string& out, const RuleCardPolicy& policy) {
    section(out, "Loaded project policy:");
    fmt::format_to(std::back_inserter(out), "Selected: {}\nBlocking: {}\nWarning: {}\nIgnored: {}\n",
                   yes_no(policy.selected), yes_no(policy.blocking), yes_no(policy.warning), yes_no(policy.ignored));
}

void write_constraints(std::string& out, const model::RuleMetadata& rule) {
    if (rule.constraints.empty()) return;
    section(out, "Constraints:");
    // Rows are ordered by constraint name but show the description, so the printed text may not
    // look sorted. The loop keeps the sorted temporary alive until it ends.
    for (const auto& constraint : sorted_by(rule.constraints, &model::RuleConstraintMetadata::name)) {
        fmt::format_to(std::back_inserter(out), "  {}: {}\n", constraint.description, join(constraint.values));
    }
}

void write_thresholds(std::string& out, const model::RuleMetadata& rule, const Configuration& configuration) {
    if (rule.thresholds.empty()) return;
    section(out, "Thresholds:");
    for (const std::string& name : sorted_by(rule.thresholds, std::identity{})) {
        // A threshold that the rule names but the configuration lacks still gets a row, reading
        // "not configured". Only the base value is looked up; role and path overrides are not
        // resolved here, as the row itself says.
        auto value = configuration.thresholds.find(name);
        const std::string shown =
            value == configuration.thresholds.end() ? "not configured" : fmt::to_string(value->second);
        fmt::format_to(std::back_inserter(out), "  {}: {} (base value; role or path overrides may apply)\n", name,
                       shown);
    }
}

void write_naming_contracts(std::string& out, const model::RuleMetadata& rule, const Configuration& configuration) {
    auto contracts =
        catalogue::collect_rule_naming_contracts(std::span<const NamingContract>(configuration.contracts), rule);
    if (contracts.empty()) return;
    // The pattern decides the order and the behavior breaks ties. std::tie compares references to
    // both members, so no strings are copied for the sort.
    std::ranges::stable_sort(contracts, {}, [](const NamingContract& c) { return std::tie(c.pattern, c.behavior); });
    section(out, "Naming contracts:");
    for (const NamingContract& contract : contracts) {
        fmt::format_to(std::back_inserter(out), "  {}: {}\n", contract.pattern, contract.behavior);
    }
}

// Lets a single optional setting go through the same join as the list settings; an unset one
// becomes an empty list.
std::vector<std::string> optional_value(const std::optional<std::string>& value) {
    return value ? std::vector<std::string>{*value} : std::vector<std::string>{};
}

// Maps an input name from the rule's metadata to the values the configuration holds for it. An
// unknown name gives an empty list, and its row is still written, so a new input name needs a
// branch here before its values can show.
std::vector<std::string> configuration_input_values(std::string_view name, const Configuration& configuration) {
    if (name == "roots") return configuration.roots;
    if (name == "ownership_roots") {
        // Without ownership roots the card shows the ordinary roots: with roots {"src"} and no
        // ownership_roots, the row reads "ownership_roots: src".
        return configuration.ownership_roots.empty() ? configuration.roots : configuration.ownership_roots;
    }
    if (name == "tests") return configuration.tests;
    if (name == "test_scopes") return configuration.test_scopes;
    if (name == "test_layout") return {std::string(test_layout_name(configuration.test_layout))};
    if (name == "tooling") return configuration.tooling;
    if (name == "generated") return configuration.generated;
    if (name == "rule_packs") return configuration.rule_packs;
    if (name == "ui_kit") return optional_value(configuration.ui_kit);
    if (name == "shadcn") return optional_value(configuration.shadcn);
    if (name == "openapi") return optional_value(configuration.openapi);
    return {};
}

void write_effective_configuration(std::string& out, const model::RuleMetadata& rule,
                                   const Configuration& configuration) {
    if (rule.configuration_inputs.empty()) return;
    section(out, "Effective configuration:");
    for (const std::string& name : sorted_by(rule.configuration_inputs, std::identity{})) {
        fmt::format_to(std::back_inserter(out), "  {}: {}\n", name,
                       join(configuration_input_values(name, configuration)));
    }
}

void write_limits(std::string& out, const model::RuleMetadata& rule) {
    if (rule.limits.empty()) return;
    section(out, "Fixed limits:");
    for (const auto& limit : sorted_by(rule.limits, &model::RuleLimitMetadata::name)) {
        fmt::format_to(std::back_inserter(out), "  {}: {}\n", limit.description, limit.value);
    }
}

void write_options(std::string& out, const model::RuleMetadata& rule) {
    if (rule.options.empty()) return;
    section(out, "Options:");
    for (const auto& option : sorted_by(rule.options, &model::RuleOptionMetadata::name)) {
        fmt::format_to(std::back_inserter(out), "  {}\n", option.name);
        for (const auto& [label, value] : catalogue::render_rule_option_table(option)) {
            fmt::format_to(std::back_inserter(out), "    {}: {}\n", label, value);
        }
    }
}

void write_exceptions(std::string& out, const model::RuleMetadata& rule, const Configuration& configuration) {
    bool any = false;
    for (const RuleException& exception : configuration.rule_exceptions) {
        // Exceptions match the whole code, unlike the path-scoped ignores, which match by prefix.
        // Rows keep the order of the configuration.
        if (exception.rule != rule.code) continue;
        // std::exchange returns the old flag and sets it, so the title is written at the first
        // match only, and not at all when nothing matches.
        if (!std::exchange(any, true)) section(out, "Active exceptions:");
        // An exception that lists no symbols is shown as covering the file.
        const std::string scope = exception.symbols.empty() ? "file-level" : join(exception.symbols);
        fmt::format_to(std::back_inserter(out), "  {}: {}\n    Reason: {}\n", exception.path, scope, exception.reason);
    }
}

// Entries are code prefixes: "AB1" covers "AB1" and "AB101" but not "AB201". An empty entry would
// cover every code, since each string starts with the empty one.
bool ignores_code(const RuleIgnore& ignore, std::string_view code) {
    return std::ranges::any_of(ignore.rules, [code](const std::string& rule) { return code.starts_with(rule); });
}

void write_rule_ignores(std::string& out, const model::RuleMetadata& rule, const Configuration& configuration) {
    bool any = false;
    for (const RuleIgnore& ignore : configuration.rule_ignores) {
        if (!ignores_code(ignore, rule.code)) continue;
        if (!std::exchange(any, true)) section(out, "Active path-scoped rule ignores:");
        fmt::format_to(std::back_inserter(out), "  {}\n    Reason: {}\n", join(ignore.paths), ignore.reason);
    }
}

bool has_code(const catalogue::RuleList& rules, std::string_view code) {
    return std::ranges::any_of(rules, [code](const model::RuleMetadata& rule) { return rule.code == code; });
}

// A full code picks the rule whatever its default; a shorter prefix picks it only when the rule is
// enabled by default. So "AB" picks AB101 if that is on by default, while an off-by-default AB102
// needs the entry "AB102". The `ignore` list is not consulted, so a card can show a rule as both
// selected and ignored.
bool selected_by_configuration(const model::RuleMetadata& rule, const Configuration& configuration) {
    const std::string_view code = rule.code;
    auto picks = [&](const std::vector<std::string>& entries) {
        return std::ranges::any_of(entries, [&](const std::string& entry) {
            return entry == code || (code.starts_with(entry) && rule.enabled_by_default);
        });
    };
    return picks(configuration.select) || picks(configuration.warn);
}

}  // namespace

// `selected` is worked out afresh from the configuration's entries, while the other three flags
// look the code up in the project's lists. The flags are independent, and nothing here forces them
// to agree.
RuleCardPolicy rule_card_policy(const model::RuleMetadata& rule, const Configuration& configuration,
                                const catalogue::ProjectRuleCatalogue& project) {
    return {
        .selected = selected_by_configuration(rule, configuration),
        .blocking = has_code(project.blocking, rule.code),
        .warning = has_code(project.warnings, rule.code),
        .ignored = has_code(project.ignored, rule.code),
    };
}

std::string render_rule_card(const model::RuleMetadata& rule, const Configuration& configuration,
                             const RuleCardPolicy& policy, bool color) {
    std::string out;
    // Color escapes appear only in this heading and in the labels of the authored metadata; the
    // remaining sections are plain text in both modes.
    if (color) {
        fmt::format_to(std::back_inserter(out), "{}{}{} {}\n", kOrange, rule.code, kReset, rule.slug);
    } else {
        fmt::format_to(std::back_inserter(out), "{} {}\n", rule.code, rule.slug);
    }
    write_authored_metadata(out, rule, color);
    write_policy(out, policy);
    write_constraints(out, rule);
    write_thresholds(out, rule, configuration);
    write_naming_contracts(out, rule, configuration);
    write_effective_configuration(out, rule, configuration);
    write_limits(out, rule);
    write_options(out, rule);
    write_exceptions(out, rule, configuration);
    write_rule_ignores(out, rule, configuration);
    return out;
}

}  // namespace quorv::configuration
