/*
 * Renders rules as Markdown lines, showing each rule together with the values that the target's
 * configuration gives it. render_rule_section writes the section heading and passes the rules,
 * ordered by code, to append_rule, which adds a block for each kind of data the rule has and
 * finishes with its options. Rules and the named items inside them are sorted before printing, so
 * their order in the catalogue does not affect the text. Blocks end with a blank line, which lets
 * them be left out or added independently.
 */
#include "skills/rule_sections.hpp"

#include <algorithm>
#include <ranges>

#include <fmt/format.h>

#include "catalogue/rule_card_pieces.hpp"
#include "catalogue/rule_metadata_json.hpp"
#include "skills/ownership_marker.hpp"

namespace quorv::skills {

namespace {

// Sorts pointers instead of copying the items, so the container must outlive the result and must
// not be a temporary. Items with equal keys keep their original order. The key functions spell out
// a reference return type, since a plain lambda would copy the string at every comparison.
template <class Items, class Key, class Item = std::ranges::range_value_t<Items>>
std::vector<const Item*> sorted_refs(const Items& items, Key key) {
    std::vector<const Item*> refs;
    refs.reserve(items.size());
    for (const Item& item : items) refs.push_back(&item);
    std::stable_sort(refs.begin(), refs.end(), [&](const Item* a, const Item* b) { return key(*a) < key(*b); });
    return refs;
}

std::vector<std::string> sorted_texts(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string backtick_analyzers(const std::vector<model::Analyzer>& analyzers) {
    std::vector<std::string> words;
    for (model::Analyzer analyzer : analyzers) words.push_back(fmt::format("`{}`", model::analyzer_name(analyzer)));
    return join_texts(words, ", ");
}

// Takes its own copy, so the configuration keeps its order. Contracts with the same pattern are
// ordered by behavior.
std::vector<configuration::NamingContract> sorted_contracts(std::vector<configuration::NamingContract> contracts) {
    std::stable_sort(contracts.begin(), contracts.end(), [](const auto& a, const auto& b) {
        return std::tie(a.pattern, a.behavior) < std::tie(b.pattern, b.behavior);
    });
    return contracts;
}

std::string render_contract_assignments(const std::vector<configuration::NamingContract>& contracts) {
    std::vector<std::string> items;
    for (const auto& contract : contracts)
        items.push_back(fmt::format("`{}` = `{}`", contract.pattern, contract.behavior));
    return join_texts(items, ", ");
}

std::string optional_text(const std::optional<std::string>& text) { return text ? *text : "not configured"; }

// One line of the effective-configuration block, or nothing for inputs
// that have no line.
std::optional<std::string> effective_input_line(std::string_view name, const configuration::Configuration& config) {
    // The format string supplies the outermost backticks and the separator the inner ones: the
    // roots "src" and "lib" give "- `roots`: `src`, `lib`".
    const auto backticked = [&](const std::vector<std::string>& list) {
        return fmt::format("- `{}`: `{}`", name, join_texts(list, "`, `"));
    };
    if (name == "roots") return backticked(config.roots);
    if (name == "tests") return backticked(config.tests);
    if (name == "test_scopes") return backticked(config.test_scopes);
    if (name == "tooling") return backticked(config.tooling);
    if (name == "generated") return backticked(config.generated);
    if (name == "rule_packs") return backticked(config.rule_packs);
    if (name == "ownership_roots") {
        // Shows the roots that really apply: without explicit ownership roots, the ordinary roots
        // are listed. This is the same fallback the repository guidance uses.
        const auto& roots = config.ownership_roots.empty() ? config.roots : config.ownership_roots;
        return "- `ownership_roots`: " + join_texts(roots, ", ");
    }
    if (name == "test_layout")
        return fmt::format("- `test_layout`: {}", configuration::test_layout_name(config.test_layout));
    if (name == "ui_kit") return "- `ui_kit`: " + optional_text(config.ui_kit);
    if (name == "shadcn") return "- `shadcn`: " + optional_text(config.shadcn);
    if (name == "openapi") return "- `openapi`: " + optional_text(config.openapi);
    if (name == "contracts") return "- `contracts`: " + render_contract_assignments(sorted_contracts(config.contracts));
    // A name without a branch above gets no line, and the caller skips it without an error. A new
    // configuration input therefore needs its own branch here to be shown.
    return std::nullopt;
}

// Puts a blank line after the title and one after the items, so the next block can follow
// directly.
void append_block(GuidanceLines& lines, std::string_view title, const GuidanceLines& items) {
    lines.emplace_back(title);
    lines.emplace_back();
    append_lines(lines, items);
    lines.emplace_back();
}

// Writes the heading, the fixed facts and the message, then the optional blocks in a fixed order.
// A block whose source list is empty is left out together with its title.
void append_rule(GuidanceLines& lines, const model::RuleMetadata& rule, const configuration::Configuration& config) {
    append_lines(lines, {fmt::format("### {}: {}", rule.code, rule.slug), "", fmt::format("Family: `{}`", rule.family),
                         "Analyzers: " + backtick_analyzers(rule.analyzers), "", rule.message, "",
                         "Remediation: " + rule.remediation.value_or("No remediation provided."), ""});
    if (!rule.constraints.empty()) {
        GuidanceLines items;
        for (const auto* constraint :
             sorted_refs(rule.constraints, [](const auto& c) -> const std::string& { return c.name; }))
            items.push_back(
                fmt::format("- {}: {}", constraint->description, join_texts(backtick_items(constraint->values), ", ")));
        append_block(lines, "Constraints:", items);
    }
    if (!rule.thresholds.empty()) {
        GuidanceLines items;
        for (const std::string& name : sorted_texts(rule.thresholds)) {
            // Looks only at the base thresholds, hence the note in the printed line; a role's
            // override is not reflected here. A threshold that the configuration lacks is shown as
            // not configured.
            const auto found = config.thresholds.find(name);
            const std::string value =
                found == config.thresholds.end() ? "not configured" : std::to_string(found->second);
            items.push_back(fmt::format("- `{}`: `{}` (base value; role or path overrides may apply)", name, value));
        }
        append_block(lines, "Thresholds:", items);
    }
    // Narrows the configured contracts down to those that concern this rule, so the block can be
    // missing even though the configuration has contracts.
    const auto contracts = sorted_contracts(catalogue::collect_rule_naming_contracts(
        std::span<const configuration::NamingContract>(config.contracts), rule));
    if (!contracts.empty()) {
        GuidanceLines items;
        for (const auto& contract : contracts)
            items.push_back(fmt::format("- `{}`: `{}`", contract.pattern, contract.behavior));
        append_block(lines, "Naming contracts:", items);
    }
    if (!rule.configuration_inputs.empty()) {
        GuidanceLines items;
        for (const std::string& name : sorted_texts(rule.configuration_inputs)) {
            if (auto line = effective_input_line(name, config)) items.push_back(std::move(*line));
        }
        append_block(lines, "Effective configuration:", items);
    }
    // These values come from the rule itself and not from the configuration, unlike the thresholds
    // above.
    if (!rule.limits.empty()) {
        GuidanceLines items;
        for (const auto* limit : sorted_refs(rule.limits, [](const auto& l) -> const std::string& { return l.name; }))
            items.push_back(fmt::format("- {}: `{}`", limit->description, limit->value));
        append_block(lines, "Fixed limits:", items);
    }
    append_lines(lines, render_skill_rule_options(rule));
}

// Only the two list kinds are rewritten, for example "integer_list" to "list[integer]"; other
// kinds are printed as they are.
std::string option_kind(const std::string& kind) {
    if (kind == "integer_list") return "list[integer]";
    if (kind == "string_list") return "list[string]";
    return kind;
}

// Tests whether a value is present, not whether it is nonzero, so a minimum of 0 prints "0" and
// only a missing one prints "None".
std::string optional_number(const auto& value) { return value ? std::to_string(*value) : "None"; }

// A missing list means "None", whereas a list that is present but empty is still written as a JSON
// array.
std::string render_choices(const std::optional<std::vector<std::string>>& choices) {
    if (!choices) return "None";
    support::json::Array array;
    for (const std::string& choice : *choices) array.emplace_back(choice);
    return write_spaced_canonical_json(support::json::Value(std::move(array)));
}

}  // namespace

// Values are written as JSON, so a string "None" stays distinguishable from an unset value by its
// quotes.
std::string render_option_value(const std::optional<model::RuleOptionValue>& value) {
    if (!value) return "None";
    return write_spaced_canonical_json(catalogue::rule_option_value_to_json(*value));
}

// Returns no lines at all for a rule without options, so the caller can append the result
// unconditionally.
GuidanceLines render_skill_rule_options(const model::RuleMetadata& rule) {
    if (rule.options.empty()) return {};
    GuidanceLines lines{"Options:", ""};
    for (const auto* option : sorted_refs(rule.options, [](const auto& o) -> const std::string& { return o.name; })) {
        // A required option prints the word "required" in place of its default, even if a default
        // value is set. The current value is printed in either case.
        append_lines(
            lines,
            {fmt::format("#### `{}`", option->name), "", fmt::format("- Type: `{}`", option_kind(option->kind)),
             fmt::format("- Required: `{}`", option->required),
             "- Default: " + (option->required ? std::string("required") : render_option_value(option->default_value)),
             "- Current value: " + render_option_value(option->current_value),
             "- Description: " + option->description.value_or("None"), "- Choices: " + render_choices(option->choices),
             "- Minimum: " + optional_number(option->minimum), "- Maximum: " + optional_number(option->maximum),
             "- Minimum items: " + optional_number(option->minimum_items), ""});
    }
    return lines;
}

// Sections, rules and options use heading levels two, three and four, so they nest when placed in
// one document.
GuidanceLines render_rule_section(std::string_view label, const catalogue::RuleList& rules,
                                  const configuration::Configuration& config) {
    GuidanceLines lines{fmt::format("## {}", label), ""};
    // States outright that there are no rules, so the heading is not left without content.
    if (rules.empty()) {
        append_lines(lines, {"None.", ""});
        return lines;
    }
    for (const auto* rule : sorted_refs(rules, [](const auto& r) -> const std::string& { return r.code; }))
        append_rule(lines, *rule, config);
    return lines;
}

}  // namespace quorv::skills
