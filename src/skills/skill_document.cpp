/*
 * Renders a project's skill document as one Markdown text. A context without targets goes straight
 * to the single-target renderer; otherwise the aggregate is built as a list of lines: header,
 * command bullets that depend on what the analyzers can do, review and dead-code guidance,
 * repository rules, then one section per target. Each target's own document is rendered in full,
 * cut down to the part after its command list, and pushed two heading levels deeper to nest under
 * its section. The first step that fails ends the rendering with its error, so no partial document
 * is returned.
 */
#include "skills/skill_document.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "model/analyzer.hpp"
#include "skills/guidance_sections.hpp"
#include "skills/input_fingerprint.hpp"
#include "skills/rule_sections.hpp"

namespace quorv::skills {

namespace {

constexpr std::string_view kRepositoryRulesIntroduction =
    "Repository-subject custom rules run exactly once during an aggregate `quorv check`; target-scoped checks skip "
    "them. Use `ctx.targets.all()` for deterministic registry order and `ctx.targets.named(name)` for explicit "
    "target-local tree, graph, and typed analyzer facts. Translate target-local paths and locations with "
    "`repository_path(...)` and `repository_location(...)` before reporting findings.";

// Whether the analyzer of some target has the capability.
bool any_target_has(const SkillContext& context, bool model::AnalyzerDescriptor::*capability) {
    // The capability arrives as a pointer to member, so one helper serves both `call_map` and
    // `dead_code`. An empty target list gives false.
    return std::any_of(context.targets.begin(), context.targets.end(), [capability](const SkillContext& target) {
        return model::analyzer_descriptor(target.config.analyzer).*capability;
    });
}

// Splits at line feeds, dropping a carriage return before each, then demotes the headings. A final
// line feed adds no empty line: "a\n\nb\n" becomes "a", "" and "b".
void append_demoted_lines(GuidanceLines& lines, std::string_view text) {
    GuidanceLines split;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        split.emplace_back(line);
        start = end + 1;
    }
    append_lines(lines, demote_guidance_headings(split));
}

// The target's document from its first second-level heading after the
// command list.
std::string_view cut_embedded_guidance(std::string_view text) {
    // Two cuts: through the command heading, then up to the next second-level heading. "# T\n##
    // Commands\n- x\n\n## Rules\n" first becomes "- x\n\n## Rules\n" and then "## Rules\n". A
    // marker that is not found leaves the text as it is at that step. The result is a view into
    // the argument, which must outlive it.
    constexpr std::string_view kCommands = "## Commands\n";
    if (const std::size_t at = text.find(kCommands); at != std::string_view::npos)
        text.remove_prefix(at + kCommands.size());
    if (const std::size_t at = text.find("\n## "); at != std::string_view::npos) text.remove_prefix(at + 1);
    return text;
}

GuidanceLines aggregate_header(const SkillContext& context) {
    // The set removes duplicates and sorts the names, so the description does not depend on the
    // order of the targets.
    std::set<std::string> analyzers;
    for (const SkillContext& target : context.targets)
        analyzers.insert(std::string(model::analyzer_name(target.config.analyzer)));
    const std::string description = fmt::format(
        "Use when modifying the {} project governed by {}. Includes aggregate Quorv guidance for "
        "analyzers: {}.",
        project_name(context), display_configuration_path(context),
        join_texts(std::vector<std::string>(analyzers.begin(), analyzers.end()), ", "));
    // The list ends on a bullet without a blank line, because the caller may add one more command
    // bullet directly after it.
    return {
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
        "skill aggregates the active policy for every configured analyzer target.",
        "Load this guidance before running any `quorv` command or changing Quorv configuration.",
        "",
        "## Commands",
        "",
        "- Run `quorv check` after architecture-relevant changes.",
        "- Run `quorv rule <CODE>` to inspect a diagnostic and its remediation.",
        "- Run `quorv skills` after changing any target's rule selection or custom rules.",
    };
}

// `repository.rules` must be set, as it is dereferenced for both sections. Rule paths are listed
// before rule modules.
void append_repository_rules(const SkillContext& repository, GuidanceLines& lines) {
    const configuration::Configuration& config = repository.config;
    std::vector<std::string> sources = backtick_items(config.rule_paths);
    append_lines(sources, backtick_items(config.rule_modules));
    append_lines(lines, {"## Repository Rules", "", std::string(kRepositoryRulesIntroduction), "",
                         "- Rule sources: " + join_texts(sources, ", "),
                         "- Blocking selectors: " + join_texts(backtick_items(config.select), ", "),
                         "- Warning selectors: " + join_texts(backtick_items(config.warn), ", "), ""});
    // Demotion keeps a "##" heading of the rendered section below "## Repository Rules" by turning
    // it into "####".
    append_lines(lines, demote_guidance_headings(
                            render_rule_section("Blocking Repository Rules", repository.rules->blocking, config)));
    append_lines(lines, demote_guidance_headings(
                            render_rule_section("Warning Repository Rules", repository.rules->warnings, config)));
}

support::Result<std::string> render_aggregate(const SkillContext& context) {
    GuidanceLines lines = aggregate_header(context);
    // Has to come straight after the header, so that the line joins the list of commands.
    if (any_target_has(context, &model::AnalyzerDescriptor::call_map))
        lines.push_back("- Run `quorv map <SYMBOL>` for Python call-flow navigation.");
    auto review = render_review_guidance();
    if (!review) return std::unexpected(std::move(review.error()));
    append_lines(lines, *review);
    if (any_target_has(context, &model::AnalyzerDescriptor::dead_code))
        append_lines(lines, render_dead_code_guidance());
    if (context.repository_rules) append_repository_rules(*context.repository_rules, lines);
    append_lines(lines, {"", "## Analyzer Targets", ""});
    // Lives outside the loop, so every fingerprint call receives the same object and what it holds
    // carries over from one target to the next.
    RuleListTexts rule_lists;
    for (const SkillContext& target : context.targets) {
        const std::string_view analyzer = model::analyzer_name(target.config.analyzer);
        const model::AnalyzerDescriptor& row = model::analyzer_descriptor(target.config.analyzer);
        auto fingerprint = fingerprint_skill_inputs(target, rule_lists);
        if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
        // Target sections sit at level three, which leaves levels four and deeper to the embedded
        // document. A target without a name is shown as "legacy".
        append_lines(lines, {fmt::format("### `{}` ({})", target.config.target_name.value_or("legacy"), analyzer), "",
                             fmt::format("- Analyzer: `{}`", analyzer),
                             fmt::format("- Parser provenance: `{}`; cache contract: `{}`", row.skill_parser_provenance,
                                         row.skill_cache_contract),
                             fmt::format("- Target policy fingerprint: `{}`", *fingerprint), ""});
        auto document = render_target_guidance(target);
        if (!document) return std::unexpected(std::move(document.error()));
        // The cut text is a view into `document`, which stays alive until its lines have been
        // copied into `lines`.
        append_demoted_lines(lines, cut_embedded_guidance(*document));
        // An empty line keeps the next target's heading apart from this text.
        lines.emplace_back();
    }
    return join_document(lines);
}

}  // namespace

// Relative depth is kept: "## A" becomes "#### A" and "### B" becomes "##### B". A "# T" title
// stays as it is, and so does a line where spaces come before the number signs.
GuidanceLines demote_guidance_headings(const GuidanceLines& lines) {
    GuidanceLines demoted;
    demoted.reserve(lines.size());
    for (const std::string& line : lines) demoted.push_back(line.starts_with("##") ? "##" + line : line);
    return demoted;
}

// The choice rests on whether the target list is empty, not on its size: a context listing a
// single target still gets the aggregate form.
support::Result<std::string> render_skill_markdown(const SkillContext& context) {
    if (context.targets.empty()) return render_target_guidance(context);
    return render_aggregate(context);
}

}  // namespace quorv::skills
