/*
 * Builds the text of the generated skill document from a project's configuration, its selected
 * rules and compiled guidance sections. render_target_guidance gathers one list of lines: it
 * starts with the front matter and commands, adds sections according to what the analyzer
 * supports, and joins the list at the end. The helpers share no mutable state, so the order of the
 * calls is simply the order of the document. A section that fails to load or render ends the build
 * with its error, and no partial text is returned.
 */
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "catalogue/builtin_catalogue.hpp"
#include "configuration/custom_rule_selection.hpp"
#include "model/analyzer.hpp"
#include "skills/effective_configuration.hpp"
#include "skills/guidance_asset.hpp"
#include "skills/guidance_sections.hpp"
#include "skills/repository_guidance.hpp"
#include "skills/rule_sections.hpp"
#include "skills/skill_document.hpp"

namespace quorv::skills {

namespace {

// Completes the description in the front matter: header_lines takes this phrase for analyzers with
// a call map and the one below for the others.
constexpr std::string_view kPythonPhrase =
    "QF diagnostics, repository architecture, and multi-module Python call-flow work";
constexpr std::string_view kWebPhrase = "QPTS/QPSK diagnostics and native TypeScript/Svelte architecture policy";

// Looks at the selected rules of both tiers, not at the configured rule sources that
// render_custom_rule_test_guidance asks about. Sources may be configured while this is false, when
// no selected rule is of kind "custom".
bool any_custom_rule(const SkillContext& context) {
    const auto custom = [](const model::RuleMetadata& rule) { return rule.kind == "custom"; };
    return std::any_of(context.rules->blocking.begin(), context.rules->blocking.end(), custom) ||
           std::any_of(context.rules->warnings.begin(), context.rules->warnings.end(), custom);
}

// Empty lines are kept, but a final newline adds no line of its own: "a\n\nb\n" gives "a", "",
// "b", and "a\n\n" gives "a", "".
GuidanceLines split_text(const std::string& text) {
    GuidanceLines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without a further newline the rest of the text is the last line; start then becomes size
        // + 1, which ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

GuidanceLines header_lines(const SkillContext& context) {
    const bool call_map = model::analyzer_descriptor(context.config.analyzer).call_map;
    const std::string description =
        fmt::format("Use when modifying the {} project governed by {}. Includes Quorv configuration, commands, and {}.",
                    project_name(context), display_configuration_path(context), call_map ? kPythonPhrase : kWebPhrase);
    // The front matter must open the document, between the two "---" lines. Identity and
    // description are quoted because they carry project data, whose characters could otherwise be
    // read as syntax there.
    GuidanceLines lines{
        "---",
        "name: " + quote_text(context.identity),
        "description: " + quote_text(description),
        "---",
        "",
        "<!-- generated-by: quorv skills -->",
        "",
        "# Quorv",
        "",
        "Quorv checks code ownership, dependency boundaries, module roles, function shape, and test conventions. This "
        "skill is generated from the repository's active rules.",
        "Load this guidance before running any `quorv` command or changing Quorv configuration.",
        "",
        "## Commands",
        "",
        "- Run `quorv check` after architecture-relevant changes.",
        "- Run `quorv rule <CODE>` to inspect a diagnostic and its remediation.",
    };
    // Only analyzers with a call map get the map command, and only for them does the regeneration
    // hint mention custom rules.
    if (call_map) {
        lines.push_back(
            "- Run `quorv map <SYMBOL>` for proven callees, or add `--direction upstream` for proven callers.");
        lines.push_back("- Run `quorv skills` after changing rule selection or custom rules.");
    } else {
        lines.push_back("- Run `quorv skills` after changing rule selection.");
    }
    return lines;
}

// Both tiers count, so a threshold used by a warning rule alone still shows up in the override
// block.
std::vector<std::string> collect_rule_codes(const SkillContext& context) {
    std::vector<std::string> codes;
    for (const auto& rule : context.rules->blocking) codes.push_back(rule.code);
    for (const auto& rule : context.rules->warnings) codes.push_back(rule.code);
    return codes;
}

// Gives the inside of an inline TOML table in the map's own order: a map with a = 1 and b = 2
// becomes "a = 1, b = 2".
std::string render_threshold_assignments(const configuration::ThresholdMap& thresholds) {
    std::vector<std::string> items;
    for (const auto& [name, value] : thresholds) items.push_back(fmt::format("{} = {}", name, value));
    return join_texts(items, ", ");
}

// Shows the configured overrides cut down to the thresholds that belong to selected rules. An
// override that sets a and b, where only a is relevant, appears with a alone, and one left with
// nothing is dropped. If no override remains, the result is empty, without heading or fence.
support::Result<GuidanceLines> render_threshold_override_block(const SkillContext& context) {
    const std::vector<std::string> codes = collect_rule_codes(context);
    auto relevant = catalogue::collect_rule_thresholds(codes);
    if (!relevant) return std::unexpected(std::move(relevant.error()));
    GuidanceLines lines;
    for (const auto& entry : context.config.threshold_overrides) {
        configuration::ThresholdMap shown;
        for (const auto& [name, value] : entry.thresholds) {
            if (relevant->contains(name)) shown.emplace(name, value);
        }
        if (shown.empty()) continue;
        // The heading and the opening fence come with the first override that is shown, so an
        // empty list also serves as the sign that nothing has been opened yet.
        if (lines.empty()) {
            lines = {
                "## Configured Threshold Overrides", "",
                "Patterns match target-relative analyzer paths, not repository-prefixed reported paths. Specificity "
                "is compared as `(literal segments, literal characters, -globstars, -wildcards)`; the greatest "
                "specificity wins, then later override declarations and later paths within a declaration win ties. "
                "Literal segments contain no `*`, literal characters exclude `/` and `*`, globstars count `**` "
                "segments, and wildcards count remaining `*` tokens.",
                "", "```toml"};
        }
        // Overrides keep their declaration order, which matters to the reader because later
        // declarations win ties. The doubled braces are how fmt writes literal ones: "a = 1"
        // becomes "thresholds = { a = 1 }".
        append_lines(lines, {"[[threshold_overrides]]",
                             fmt::format("paths = [{}]", join_texts(quote_texts_as_json(entry.paths), ", ")),
                             "reason = " + quote_text(entry.reason),
                             fmt::format("thresholds = {{ {} }}", render_threshold_assignments(shown)), ""});
    }
    // Closes the fence only if an override has opened it.
    if (!lines.empty()) append_lines(lines, {"```", ""});
    return lines;
}

// The two settings and the verification commands are written on each call; the text on the
// contract is added only when a custom rule is selected.
GuidanceLines render_cacheability_guidance(const SkillContext& context) {
    const auto& cache = context.config.cache;
    std::string text =
        fmt::format("## Cacheability\n\nConfigured cache enabled: `{}`. Configured `require_cacheable`: `{}`.\n\n",
                    cache.enabled, cache.require_cacheable);
    if (any_custom_rule(context)) {
        // With require_cacheable set the contract binds every selected custom rule, so the advice
        // on declaring it rule by rule is left out.
        if (cache.require_cacheable) {
            text +=
                "Because `require_cacheable = true`, every selected custom rule must satisfy the cacheability "
                "contract.\n\n";
        } else {
            text +=
                "Undeclared custom rules re-run fresh on every check while cacheable rules keep using the cache. "
                "Declare `cacheable=True` on `@rule` only when the rule satisfies the cacheability contract (the "
                "declaration is validated and stops the run on violations), or `cacheable=False` to silence the "
                "appears-cacheable notice. Set `require_cacheable = true` to demand the contract from every "
                "selected custom rule.\n\n";
        }
        text +=
            "Cacheable custom rules use only allowlisted pure imports; never call `open`, `eval`, `exec`, `input`, "
            "or `__import__`; perform no direct filesystem access; make every cross-file query through "
            "`ctx.project` with `requester=ctx.path`; and emit deterministic diagnostics. Configure concrete "
            "`rule_modules`. Keep decorated declarations in `rules/`, shared implementation in the sibling "
            "`_helpers/`, and constants in the policy package's sibling `constants.py`. A configured rule package "
            "does not mean helpers belong beneath `rules/`; that layout violates QFR704.\n\n";
    }
    // Each piece of the text ends in two newlines, so split_text leaves one blank line at the end
    // and the lines appended next start a new paragraph.
    GuidanceLines lines = split_text(text);
    append_lines(lines, {"Verify cache behavior with separate commands so a deliberate baseline fault does not prevent "
                         "later observations:",
                         "", "```bash", "quorv check --no-cache", "quorv check --cache-stats",
                         "quorv check --cache-stats", "```", "",
                         "For a cacheable ruleset, the second cached run must report all hits, zero misses, "
                         "`non_cacheable=0`, and diagnostics byte-identical to the uncached run."});
    return lines;
}

// Gives no lines when the configuration has no custom rule sources, so the caller can append the
// result without a test of its own.
GuidanceLines render_custom_rule_test_guidance(const SkillContext& context) {
    const auto& config = context.config;
    if (!configuration::has_custom_rule_sources(config)) return {};
    const auto configured = config.thresholds.find("min_custom_rule_test_cases");
    // A configured value wins, and without one the minimum is 1. With 3 configured, "{minimum}" in
    // the section's lines turns into "3".
    const std::uint32_t minimum = configured == config.thresholds.end() ? 1 : configured->second;
    GuidanceLines lines = custom_rule_test_lines();
    for (std::string& line : lines) line = replace_all(std::move(line), "{minimum}", std::to_string(minimum));
    return lines;
}

support::Result<GuidanceLines> guidance(std::string_view section) { return load_compiled_guidance(section); }

// Adds test_scopes() after each scope_roots(scope) in the loaded section. The replacement contains
// the text it looks for, so a second pass over the same lines would add it again.
support::Result<GuidanceLines> render_rule_context_guidance() {
    auto lines = guidance("rule_context");
    if (!lines) return lines;
    for (std::string& line : *lines)
        line = replace_all(std::move(line), "scope_roots(scope)", "scope_roots(scope), test_scopes()");
    return lines;
}

GuidanceLines warning_policy_lines() {
    return {"## Warning Policy", "",
            "`quorv check` evaluates blocking rules only. `quorv check --warn` additionally evaluates the configured "
            "warning tier; warning-only findings do not fail the command. Treat warnings as evidence to investigate, "
            "not proof that code is safe to remove or architecture should change.",
            ""};
}

}  // namespace

// Three capabilities of the analyzer switch sections on: dead_code, call_map and
// engine_custom_rules. The warning policy depends instead on whether warning rules are selected,
// and the remaining sections are requested for each analyzer.
support::Result<std::string> render_target_guidance(const SkillContext& context) {
    const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(context.config.analyzer);
    GuidanceLines lines = header_lines(context);
    auto review = render_review_guidance();
    if (!review) return std::unexpected(std::move(review.error()));
    append_lines(lines, *review);
    if (analyzer.dead_code) append_lines(lines, render_dead_code_guidance());
    if (analyzer.call_map) {
        for (std::string_view section : {"navigation", "work_practices"}) {
            auto loaded = guidance(section);
            if (!loaded) return std::unexpected(std::move(loaded.error()));
            append_lines(lines, *loaded);
        }
        auto roles = render_role_guidance(context);
        if (!roles) return std::unexpected(std::move(roles.error()));
        append_lines(lines, *roles);
    }
    auto overrides = render_threshold_override_block(context);
    if (!overrides) return std::unexpected(std::move(overrides.error()));
    append_lines(lines, *overrides);
    auto effective = render_effective_configuration(context);
    if (!effective) return std::unexpected(std::move(effective.error()));
    append_lines(lines, *effective);
    if (!context.rules->warnings.empty()) append_lines(lines, warning_policy_lines());
    // Inside this block the test guidance may still come out empty, as it needs configured rule
    // sources, while the cacheability section is added either way.
    if (analyzer.engine_custom_rules) {
        auto authority = guidance("custom_authority");
        if (!authority) return std::unexpected(std::move(authority.error()));
        append_lines(lines, *authority);
        auto rule_context = render_rule_context_guidance();
        if (!rule_context) return std::unexpected(std::move(rule_context.error()));
        append_lines(lines, *rule_context);
        auto lookup = guidance("authoring_lookup");
        if (!lookup) return std::unexpected(std::move(lookup.error()));
        append_lines(lines, *lookup);
        append_lines(lines, render_custom_rule_test_guidance(context));
        append_lines(lines, render_cacheability_guidance(context));
    }
    // The rule lists close the document, blocking rules first. Both are requested even when a tier
    // has no rules.
    append_lines(lines, render_rule_section("Blocking Rules", context.rules->blocking, context.config));
    append_lines(lines, render_rule_section("Warning Rules", context.rules->warnings, context.config));
    return join_document(lines);
}

}  // namespace quorv::skills
