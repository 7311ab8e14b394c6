/*
 * Renders a loaded configuration as Markdown guidance lines. render_effective_configuration starts
 * with the fixed block from first_lines, adds a test layout line if the analyzer chooses one, then
 * appends thresholds, role and path overrides, naming contracts, exceptions and ignores. Each step
 * adds to the same line list, so the order of calls is the order of the sections. Lists go through
 * render_text_list, which sorts them, while numbered declarations keep the order of the
 * configuration.
 */
#include "skills/effective_configuration.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "model/analyzer.hpp"
#include "repository_io/relative_path.hpp"
#include "skills/ownership_marker.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIntroduction =
    "This is the loaded effective configuration, not a template. Lists and mappings are rendered deterministically; "
    "path-threshold declarations retain declaration order because that order breaks equally specific matches.";

constexpr std::string_view kTierAdvice =
    "Normal work must satisfy blocking policy. Warnings are review signals, not scope authorization. Run `quorv check "
    "--warn` after substantial changes when practical, and never delete code or change architecture solely because "
    "of an advisory warning without verifying the actual contract.";

constexpr std::string_view kIgnoreClosing =
    "- Rules remain active outside matching paths, matching files remain available as project context, and exact "
    "exceptions remain separately stale-validated.";

// Prefixing happens before sorting. As every entry gets the same prefix, the order is that of the
// configured texts.
std::string render_project_path_list(const SkillContext& context, const std::vector<std::string>& texts) {
    std::vector<std::string> prefixed;
    prefixed.reserve(texts.size());
    for (const std::string& text : texts) prefixed.push_back(prefix_project_path(context, text));
    return render_text_list(std::move(prefixed));
}

// Only the codes are kept, and they come out in text order, whatever order the rule list has.
std::string render_rule_code_list(const catalogue::RuleList& rules) {
    std::vector<std::string> codes;
    codes.reserve(rules.size());
    for (const auto& rule : rules) codes.push_back(rule.code);
    return render_text_list(std::move(codes));
}

// A missing value is the bare word null, so it stays distinct from a configured text, which goes
// through quote_text.
std::string render_optional_text(const std::optional<std::string>& text) { return text ? quote_text(*text) : "null"; }

// Falls back to the whole path when no relative path can be formed. An empty relative path, where
// path and base are the same place, is written as "." so that the line does not show an empty
// text.
std::string render_relative_path(const fs::path& path, const fs::path& base) {
    auto inside = repository_io::relative_path(path, base);
    if (!inside) return quote_text(path_to_posix_text(path));
    return quote_text(inside->empty() ? std::string(".") : path_to_posix_text(*inside));
}

std::string render_threshold_map(const configuration::ThresholdMap& thresholds) {
    support::json::Object object;
    for (const auto& [name, value] : thresholds) object.set(name, value);
    return write_spaced_canonical_json(support::json::Value(std::move(object)));
}

// Tells the reader which form of a path the override patterns are matched against. With a project
// prefix, reported paths carry it but matching does not, so the two forms have to be told apart.
std::string render_match_basis_line(const SkillContext& context) {
    if (context.project_prefix.empty())
        return "- Match basis: target-relative analyzer paths; reported repository paths use the same paths for this "
               "target.";
    return fmt::format(
        "- Match basis: target-relative analyzer paths; reported repository paths are prefixed with `{}/`.",
        context.project_prefix);
}

// The root "." gives "lib" rather than "./lib", and "web" gives "web/lib". The results are still
// relative to the target, and the caller adds the project prefix.
std::vector<std::string> default_web_ownership_roots(const std::vector<std::string>& roots) {
    std::vector<std::string> defaults;
    for (const std::string& root : roots) defaults.push_back(root == "." ? "lib" : root + "/lib");
    return defaults;
}

// Configured ownership roots win. Otherwise the analyzer's default decides: the product roots
// themselves, their `lib` directories, or a fixed phrase for crate roots, which are not listed in
// the configuration. The cases return directly, so the empty text after the switch is reached only
// by a value outside the three.
std::string render_ownership_roots(const SkillContext& context) {
    const auto& config = context.config;
    if (!config.ownership_roots.empty()) return render_project_path_list(context, config.ownership_roots);
    switch (model::analyzer_descriptor(config.analyzer).default_ownership) {
        case model::OwnershipDefault::ConfiguredRoots: return render_project_path_list(context, config.roots);
        case model::OwnershipDefault::LibBeneathRoots:
            return render_project_path_list(context, default_web_ownership_roots(config.roots));
        case model::OwnershipDefault::CrateRoots: return "Cargo-inferred crate source roots";
    }
    return "";
}

std::string render_configuration_source(const SkillContext& context) {
    // Without a prefix the source is shown relative to the target root, otherwise relative to the
    // installation root, in line with the prefixed paths elsewhere in the text.
    const fs::path& base = context.project_prefix.empty() ? context.target_root : context.install_root;
    const std::string quoted = render_relative_path(context.config_source, base);
    // A pyproject source holds the configuration in one table of a larger file, so the table is
    // named along with the path.
    if (context.config.source_label == "pyproject") return fmt::format("`[tool.quorv]` in {}", quoted);
    return quoted;
}

// Two details here are relied on by render_effective_configuration. The "- Tooling roots:" text is
// searched for when a test layout line has to be inserted, so rewording it makes rendering fail
// for those analyzers. The block also ends with the threshold heading and a blank line, because
// the global thresholds are appended directly after it. `context.rules` is dereferenced without a
// test and must be set.
GuidanceLines first_lines(const SkillContext& context) {
    const configuration::Configuration& config = context.config;
    return {
        "## Effective Project Configuration",
        "",
        std::string(kIntroduction),
        "",
        "- Configuration source: " + render_configuration_source(context),
        "- Project root from installation root: " + render_relative_path(context.target_root, context.install_root),
        "- Installation root: " + render_relative_path(context.install_root, context.install_root),
        "- Current skill identity: " + quote_text(context.identity),
        fmt::format("- Analyzer: `{}`", model::analyzer_name(config.analyzer)),
        fmt::format("- Complete loaded catalogue size: {}", context.rules->catalogue.size()),
        "",
        "### Scopes",
        "",
        "- Product roots: " + render_project_path_list(context, config.roots),
        "- Ownership roots: " + render_ownership_roots(context),
        "- Test roots: " + render_project_path_list(context, config.tests),
        "- Tooling roots: " + render_project_path_list(context, config.tooling),
        "",
        "- Generated source patterns: " + render_text_list(config.generated),
        "",
        "- UI-kit root: " + render_optional_text(config.ui_kit),
        "",
        "- shadcn config: " + render_optional_text(config.shadcn),
        "- OpenAPI document: " + render_optional_text(config.openapi),
        "",
        "### Configured Rule Selectors",
        "",
        "- Blocking selectors (`select`): " + render_text_list(config.select),
        "- Warning selectors (`warn`): " + render_text_list(config.warn),
        "- Ignore selectors (`ignore`): " + render_text_list(config.ignore),
        "",
        "### Resolved Rule Sets",
        "",
        "- Blocking rule codes: " + render_rule_code_list(context.rules->blocking),
        "- Warning rule codes: " + render_rule_code_list(context.rules->warnings),
        "- Ignored matched rule codes: " + render_rule_code_list(context.rules->ignored),
        "",
        std::string(kTierAdvice),
        "",
        "### Custom Rule Sources",
        "",
        "- `rule_paths`: " + render_project_path_list(context, config.rule_paths),
        "- `rule_modules`: " + render_text_list(config.rule_modules),
        "",
        "- `rule_packs`: " + render_text_list(config.rule_packs),
        "",
        "### Cache And Evaluation",
        "",
        fmt::format("- Cache enabled: `{}`", config.cache.enabled),
        fmt::format("- Cache requires cacheable rules: `{}`", config.cache.require_cacheable),
        "- Evaluation include boundaries: " + render_project_path_list(context, config.evaluation.include),
        "- Evaluation exclude boundaries: " + render_project_path_list(context, config.evaluation.exclude),
        "",
        "### Effective Global Thresholds",
        "",
    };
}

void append_role_thresholds(const configuration::Configuration& config, GuidanceLines& lines) {
    append_lines(lines, {"", "### Configured Role Threshold Overrides", ""});
    // Testing whether the role map is empty would not be enough: a role may be present without
    // thresholds, and the section must then still say "None".
    bool any = false;
    for (const auto& [role, thresholds] : config.roles) {
        for (const auto& [name, value] : thresholds) {
            lines.push_back(fmt::format("- Role {}: `{}` = {}", quote_text(role), name, value));
            any = true;
        }
    }
    if (!any) lines.push_back("- None.");
}

// Declarations are numbered from 1 in configured order, since that order decides between equally
// specific matches; sorting them would misstate which one applies. Only the paths inside a
// declaration are sorted. They stay without the project prefix, as the match basis line explains.
void append_path_overrides(const SkillContext& context, GuidanceLines& lines) {
    append_lines(lines, {"", "### Configured Path Threshold Overrides", "", render_match_basis_line(context), ""});
    const auto& overrides = context.config.threshold_overrides;
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        lines.push_back(fmt::format("- Declaration {}: paths={}; thresholds={}; reason={}", i + 1,
                                    render_text_list(overrides[i].paths), render_threshold_map(overrides[i].thresholds),
                                    quote_text(overrides[i].reason)));
    }
    if (overrides.empty()) lines.push_back("- None.");
}

void append_naming_contracts(const configuration::Configuration& config, GuidanceLines& lines) {
    append_lines(lines, {"", "### Effective Naming Contracts", ""});
    // The map sorts the contracts by pattern and keeps one behavior for each: if a pattern occurs
    // twice, the later entry replaces the earlier one. Without contracts the section is only its
    // heading, with no "None" line.
    std::map<std::string, std::string> contracts;
    for (const auto& contract : config.contracts) contracts[contract.pattern] = contract.behavior;
    for (const auto& [pattern, behavior] : contracts)
        lines.push_back(fmt::format("- {} = {}", quote_text(pattern), quote_text(behavior)));
}

void append_rule_exceptions(const SkillContext& context, GuidanceLines& lines) {
    append_lines(lines, {"", "### Configured Rule Exceptions", ""});
    // Sorts pointers, so the configuration stays untouched and no exception is copied. They point
    // into the context and are used only within this call.
    std::vector<const configuration::RuleException*> exceptions;
    for (const auto& exception : context.config.rule_exceptions) exceptions.push_back(&exception);
    std::stable_sort(exceptions.begin(), exceptions.end(), [](const auto* a, const auto* b) {
        // Rule comes first, then path, symbols and reason, so exceptions of one rule stand
        // together. The output therefore does not depend on the order in which they were declared.
        // Symbols are compared as configured, although they are printed sorted.
        return std::tie(a->rule, a->path, a->symbols, a->reason) < std::tie(b->rule, b->path, b->symbols, b->reason);
    });
    for (const auto* exception : exceptions) {
        // An exception without symbols covers the file, which is stated in words instead of
        // showing an empty list.
        const std::string scope =
            exception->symbols.empty() ? quote_text("file-level") : render_text_list(exception->symbols);
        lines.push_back(fmt::format("- Rule {}; path={}; scope={}; reason={}", quote_text(exception->rule),
                                    quote_text(prefix_project_path(context, exception->path)), scope,
                                    quote_text(exception->reason)));
    }
    if (exceptions.empty()) lines.push_back("- None.");
}

// Unlike exceptions, ignores keep their configured order and are numbered from 1. The closing
// remark explains what an ignore leaves in force, so it is written only when there is at least
// one; the empty case returns early.
void append_rule_ignores(const SkillContext& context, GuidanceLines& lines) {
    append_lines(lines, {"", "### Configured Path-Scoped Rule Ignores", ""});
    const auto& ignores = context.config.rule_ignores;
    if (ignores.empty()) {
        lines.push_back("- None.");
        return;
    }
    for (std::size_t i = 0; i < ignores.size(); ++i) {
        lines.push_back(
            fmt::format("- Declaration {}: rules={}; paths={}; reason={}", i + 1, render_text_list(ignores[i].rules),
                        render_project_path_list(context, ignores[i].paths), quote_text(ignores[i].reason)));
    }
    lines.push_back(std::string(kIgnoreClosing));
}

}  // namespace

// With the prefix `apps/web`, `src` becomes `apps/web/src`. The text is joined as it stands, so
// "." would become `apps/web/.`.
std::string prefix_project_path(const SkillContext& context, const std::string& text) {
    return context.project_prefix.empty() ? text : context.project_prefix + "/" + text;
}

// Takes the list by value, so sorting and moving the texts out do not touch the caller's data.
// Sorting makes the output independent of configured order; repeated entries are kept. An empty
// list becomes an empty JSON array.
std::string render_text_list(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    support::json::Array array;
    array.reserve(texts.size());
    for (std::string& text : texts) array.emplace_back(std::move(text));
    return write_spaced_canonical_json(support::json::Value(std::move(array)));
}

support::Result<GuidanceLines> render_effective_configuration(const SkillContext& context) {
    const configuration::Configuration& config = context.config;
    GuidanceLines lines = first_lines(context);
    if (model::analyzer_descriptor(config.analyzer).chooses_test_layout) {
        // The line is found by its text, not by a fixed index, so lines can be added to the first
        // block without breaking the insertion.
        auto tooling = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("- Tooling roots:"); });
        if (tooling == lines.end()) return support::fail("Effective configuration has no tooling roots line.");
        // Inserting before the found line puts the layout between the test roots and the tooling
        // roots. The insertion invalidates the iterator, which is not used again.
        lines.insert(tooling, fmt::format("- Test layout: `{}`", configuration::test_layout_name(config.test_layout)));
    }
    // Has to run before any section is appended, because the lines belong under the heading that
    // closes the first block.
    for (const auto& [name, value] : config.thresholds) lines.push_back(fmt::format("- `{}` = {}", name, value));
    append_role_thresholds(config, lines);
    append_path_overrides(context, lines);
    append_naming_contracts(config, lines);
    append_rule_exceptions(context, lines);
    append_rule_ignores(context, lines);
    lines.push_back("");
    return lines;
}

}  // namespace quorv::skills
