/*
 * Builds the repository structure guidance of one target from a compiled template of text lines
 * with placeholders such as __TEST__ and __TOOL__. render_role_guidance drives the work: it
 * derives the values to fill in, loads the template, drops or adds lines to suit the active rules
 * and the configured tooling, and checks ownership of the result. Tree blocks are then copied once
 * per configured root, and only afterwards does a last pass fill the remaining placeholders from
 * the first root of each kind. Sections are found by exact heading text, so rewording a template
 * heading leads to an error or a skipped step.
 */
#include "skills/repository_guidance.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "skills/guidance_asset.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// The two fences are compared with whole lines, so a search for the closing fence cannot stop at
// the opening one, although both start with the same three characters.
constexpr std::string_view kTextFence = "```text";
constexpr std::string_view kClosingFence = "```";
constexpr std::string_view kTestTypesMarker = "`_test_types.py`:";
// Serves both to find the template line and to begin the text that replaces it, so a line that has
// been replaced still matches.
constexpr std::string_view kGenericNamesPrefix = "Enforced by QFR204: Generic package names are banned";
constexpr std::string_view kToolingTestsPrefix = "Tooling-backed tests mirror under `";

using Index = std::optional<std::size_t>;

// Matches the whole line, not a part of it. The result is an index into the current vector, so
// inserting or erasing lines before that position makes it stale.
Index find_line(const GuidanceLines& lines, std::string_view wanted, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == wanted) return i;
    }
    return std::nullopt;
}

Index find_prefix(const GuidanceLines& lines, std::string_view prefix, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].starts_with(prefix)) return i;
    }
    return std::nullopt;
}

// Erases the half-open range from..to. Only the upper bound is clamped, which lets callers pass a
// closing fence plus two even when the fence is the last line; from must be within the vector and
// not beyond to.
void erase_range(GuidanceLines& lines, std::size_t from, std::size_t to) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(to, lines.size())));
}

// The replacement must be a separate vector, because erasing first would invalidate a range that
// points into lines. An empty replacement simply deletes the range.
void replace_range(GuidanceLines& lines, std::size_t from, std::size_t to, const GuidanceLines& replacement) {
    erase_range(lines, from, to);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(from), replacement.begin(), replacement.end());
}

// A rule counts as active when it is in the blocking or the warnings list. Presence in the full
// catalogue alone is not enough.
bool is_active(const SkillContext& context, std::string_view code) {
    const auto has = [&](const catalogue::RuleList& rules) {
        return std::any_of(rules.begin(), rules.end(),
                           [&](const model::RuleMetadata& rule) { return rule.code == code; });
    };
    return has(context.rules->blocking) || has(context.rules->warnings);
}

// Values computed once per rendering. The three path texts come from the first entry of their
// configuration list and already carry the project prefix; ownership_roots holds the whole list
// without the prefix, which the tree expansions add for each root.
struct DerivedValues {
    std::string root_text;
    std::string tests_text;
    std::string tooling_text;
    std::string import_root;
    std::uint32_t helpers_limit = 0;
    std::uint32_t main_limit = 0;
    std::uint32_t max_role_depth = 0;
    std::vector<std::string> ownership_roots;
};

// With the prefix "services/api" the path "src" becomes "services/api/src"; without a prefix the
// path is returned unchanged.
std::string prefixed(const SkillContext& context, const std::string& path) {
    return context.project_prefix.empty() ? path : context.project_prefix + "/" + path;
}

std::string first_or(const std::vector<std::string>& list, std::string_view fallback) {
    return list.empty() ? std::string(fallback) : list.front();
}

// The name under which the first root is imported is its last path component: "src/acme" gives
// "acme". A path with a trailing slash has an empty file name, so "src/" falls back to ".", as do
// an empty list, dot names and names that are not valid UTF-8.
std::string import_root_of(const std::vector<std::string>& roots) {
    if (roots.empty()) return ".";
    const fs::path last = fs::path(roots.front()).filename();
    const std::string name = last.string();
    if (name.empty() || name == "." || name == ".." || !support::unicode::is_valid_utf8(name)) return ".";
    return name;
}

support::Result<DerivedValues> derive_values(const SkillContext& context) {
    const configuration::Configuration& config = context.config;
    DerivedValues values;
    values.root_text = prefixed(context, first_or(config.roots, "."));
    values.tests_text = prefixed(context, first_or(config.tests, "tests"));
    values.tooling_text = prefixed(context, first_or(config.tooling, "scripts"));
    // The helpers and main limits honour a role's own override before the base threshold, while
    // max_role_depth below is read from the base thresholds alone.
    auto helpers = effective_role_threshold(context, "helpers", "max_helpers_container_modules");
    if (!helpers) return std::unexpected(std::move(helpers.error()));
    values.helpers_limit = *helpers;
    auto main = effective_role_threshold(context, "main", "max_main_container_modules");
    if (!main) return std::unexpected(std::move(main.error()));
    values.main_limit = *main;
    const auto depth = config.thresholds.find("max_role_depth");
    if (depth == config.thresholds.end())
        return support::fail("Effective configuration has no max_role_depth threshold.");
    values.max_role_depth = depth->second;
    values.import_root = import_root_of(config.roots);
    // Without explicit ownership roots the ordinary roots take their place, so the tree expansions
    // need no second case.
    values.ownership_roots = config.ownership_roots.empty() ? config.roots : config.ownership_roots;
    return values;
}

// Used when ownership roots are configured. Cuts the role examples, then shortens the tests
// section to its heading, its introduction and its first tree. The examples heading has to come
// before the tests heading, because the text between them is erased as one range.
support::Status drop_guidance_examples(GuidanceLines& lines) {
    const Index examples = find_line(lines, "### Role Examples");
    if (!examples) return support::fail("Repository guidance has no role examples section.");
    Index tests = find_line(lines, "### Tests");
    if (!tests) return support::fail("Repository guidance has no tests section.");
    erase_range(lines, *examples, *tests);
    // The erase above moved the tests heading up, so its old index no longer points at it and it
    // must be looked up again.
    tests = find_line(lines, "### Tests");
    if (!tests) return support::fail("Repository guidance has no tests section.");
    const Index fence = find_line(lines, kTextFence, *tests);
    if (!fence) return support::fail("Repository guidance has no test tree.");
    const Index closing = find_line(lines, kClosingFence, *fence + 1);
    if (!closing) return support::fail("Repository guidance has an unterminated test tree.");
    const Index tooling = find_line(lines, "### Tooling", *closing);
    if (*closing + 2 < lines.size()) erase_range(lines, *closing + 2, tooling ? *tooling : lines.size());
    return {};
}

// Returns a changed copy and leaves the block as it was, so the same block can be filled in again
// for the next root. The pairs are applied in order, each to the result of the one before.
GuidanceLines substituted(const GuidanceLines& block,
                          std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
    GuidanceLines out;
    out.reserve(block.size());
    for (std::string line : block) {
        for (const auto& [from, to] : pairs) line = replace_all(std::move(line), from, to);
        out.push_back(std::move(line));
    }
    return out;
}

// Repeats the body of the runtime section for each ownership root, with the root and its project
// prefix filled in. The domain heading marks the end of the body and is not copied.
support::Status expand_runtime_trees(GuidanceLines& lines, const SkillContext& context, const DerivedValues& values) {
    const Index runtime = find_line(lines, "### Runtime");
    if (!runtime) return support::fail("Compiled repository guidance has no ### Runtime section.");
    const Index domain = find_line(lines, "### Domain Shape");
    if (!domain) return support::fail("Compiled repository guidance has no ### Domain Shape section.");
    const std::size_t from = std::min(*runtime + 2, *domain);
    // The block is copied out before lines is changed, since every round of the loop needs the
    // untouched template text.
    const GuidanceLines block(lines.begin() + static_cast<std::ptrdiff_t>(from),
                              lines.begin() + static_cast<std::ptrdiff_t>(*domain));
    GuidanceLines replacement;
    for (const std::string& root : values.ownership_roots)
        append_lines(replacement, substituted(block, {{"__OWNERSHIP_ROOT__", prefixed(context, root)}}));
    replace_range(lines, from, *domain, replacement);
    return {};
}

// Replaces the first tree of the tests section with one tree for every pair of test root and
// ownership root, grouped by test root. Two test roots and three ownership roots give six trees.
support::Status expand_test_trees(GuidanceLines& lines, const SkillContext& context, const DerivedValues& values) {
    const Index tests = find_line(lines, "### Tests");
    if (!tests) return support::fail("Compiled repository guidance has no ### Tests section.");
    const Index fence = find_line(lines, kTextFence, *tests);
    if (!fence) return support::fail("Compiled repository guidance has no test tree.");
    const Index closing = find_line(lines, kClosingFence, *fence + 1);
    if (!closing) return support::fail("Compiled repository guidance has an unterminated test tree.");
    // The block includes the line after the closing fence, so that the separator between trees is
    // repeated with them. The bound is clamped for a fence at the very end of the lines.
    const std::size_t end = std::min(*closing + 2, lines.size());
    const GuidanceLines block(lines.begin() + static_cast<std::ptrdiff_t>(*fence),
                              lines.begin() + static_cast<std::ptrdiff_t>(end));
    GuidanceLines replacement;
    for (const std::string& test : context.config.tests) {
        for (const std::string& root : values.ownership_roots) {
            append_lines(replacement, substituted(block, {{"__TEST__", prefixed(context, test)},
                                                          {"__OWNERSHIP_ROOT__", prefixed(context, root)}}));
        }
    }
    replace_range(lines, *fence, end, replacement);
    return {};
}

// Writes the sentence once for every pair of test root and tooling root. Not finding it is no
// error, as the sentence is needed only with tooling; with no test roots the replacement is empty
// and the sentence disappears.
void expand_tooling_tests_line(GuidanceLines& lines, const SkillContext& context) {
    const Index line = find_prefix(lines, kToolingTestsPrefix);
    if (!line) return;
    GuidanceLines replacement;
    for (const std::string& test : context.config.tests) {
        for (const std::string& tool : context.config.tooling) {
            append_lines(replacement, substituted({lines[*line]}, {{"__TEST__", prefixed(context, test)},
                                                                   {"__TOOL__", prefixed(context, tool)}}));
            // The replaced range covers the sentence and the line after it, so each copy brings
            // its own blank line. Two test roots and one tooling root turn two lines into four.
            replacement.emplace_back();
        }
    }
    replace_range(lines, *line, *line + 2, replacement);
}

// Only a tooling block that was built is expanded: without QFR705 a
// configured tooling root gets no tree at all.
support::Status expand_tooling_trees(GuidanceLines& lines, const SkillContext& context) {
    const Index heading = find_line(lines, "### Tooling");
    if (!heading) return {};
    const Index closing = find_line(lines, kClosingFence, *heading + 2);
    if (!closing) return support::fail("Compiled repository guidance has an unterminated tooling tree.");
    // The block starts below the heading and its blank line, so the sentence naming the rule is
    // repeated with the tree for each tooling root, under a single heading.
    const std::size_t from = *heading + 2;
    const std::size_t end = std::min(*closing + 2, lines.size());
    const GuidanceLines block(lines.begin() + static_cast<std::ptrdiff_t>(from),
                              lines.begin() + static_cast<std::ptrdiff_t>(end));
    GuidanceLines replacement;
    for (const std::string& tool : context.config.tooling)
        append_lines(replacement, substituted(block, {{"__TOOL__", prefixed(context, tool)}}));
    replace_range(lines, from, end, replacement);
    return {};
}

// Expands the per-root blocks while their placeholders are still in place. Test and tooling trees
// are expanded only if such roots are configured, because an empty list would produce an empty
// replacement and erase the block.
support::Status render_compiled_repository_guidance(GuidanceLines& lines, const SkillContext& context,
                                                    const DerivedValues& values) {
    if (auto expanded = expand_runtime_trees(lines, context, values); !expanded) return expanded;
    if (!context.config.tests.empty()) {
        if (auto expanded = expand_test_trees(lines, context, values); !expanded) return expanded;
    }
    expand_tooling_tests_line(lines, context);
    if (!context.config.tooling.empty()) return expand_tooling_trees(lines, context);
    return {};
}

// Turns a path into a module path, so "src/acme" becomes "src.acme".
std::string dotted(std::string text) {
    std::replace(text.begin(), text.end(), '/', '.');
    return text;
}

// The three role-base literals are replaced in one pass, so that a number
// one of them inserts is never taken for another literal.
std::string replace_role_bases(const std::string& line, const DerivedValues& values) {
    // With a helpers limit of 20 and a main limit of 30, replacing one literal after the other
    // would turn "is 10" into "is 20" and then wrongly into "is 30".
    const std::array<std::pair<std::string_view, std::string>, 3> literals{{
        {"configured role base is 10", fmt::format("configured role base is {}", values.helpers_limit)},
        {"configured role base is 20", fmt::format("configured role base is {}", values.main_limit)},
        {"Configured base `max_role_depth` is 1.",
         fmt::format("Configured base `max_role_depth` is {}.", values.max_role_depth)},
    }};
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        bool replaced = false;
        for (const auto& [literal, replacement] : literals) {
            if (std::string_view(line).substr(i).starts_with(literal)) {
                out += replacement;
                // Moves past the literal in the input; the inserted replacement is in out and is
                // not scanned again.
                i += literal.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += line[i++];
    }
    return out;
}

// Fills the placeholders that the expansions left, depending on the kind of line. Import lines
// need dots in place of slashes: with tests "tests", root "src/acme" and no project prefix, "from
// __TEST__.__ROOT__" becomes "from tests.src.acme", while a line starting "from __ROOT__" gets
// just "acme". Other lines keep the slashes.
std::string render_role_base_line(std::string line, const DerivedValues& values) {
    if (line.starts_with("from __TEST__")) {
        line = replace_all(std::move(line), "__ROOT__", dotted(values.root_text));
        line = replace_all(std::move(line), "__TEST__", dotted(values.tests_text));
    } else if (line.starts_with("from __ROOT__")) {
        line = replace_all(std::move(line), "__ROOT__", values.import_root);
    } else {
        line = replace_all(std::move(line), "__ROOT__", values.root_text);
        line = replace_all(std::move(line), "__TEST__", values.tests_text);
    }
    line = replace_all(std::move(line), "__TOOL__", values.tooling_text);
    return replace_role_bases(line, values);
}

// Removes the tests section up to the tooling heading, or to the end when there is none. A missing
// tests heading leaves the lines unchanged.
void drop_tests_section(GuidanceLines& lines) {
    const Index tests = find_line(lines, "### Tests");
    if (!tests) return;
    const Index tooling = find_line(lines, "### Tooling", *tests);
    erase_range(lines, *tests, tooling ? *tooling : lines.size());
}

// Drops the sentence on banned package names when its rule is inactive; otherwise rewrites it with
// the names the catalogue declares, so that the template's own list never reaches the output. An
// active rule without that constraint is an error.
support::Status apply_generic_names(GuidanceLines& lines, const SkillContext& context) {
    if (!is_active(context, "QFR204")) {
        std::erase_if(lines, [](const std::string& line) { return line.starts_with(kGenericNamesPrefix); });
        return {};
    }
    auto names = rule_constraint_values(context.rules->catalogue, "QFR204", "forbidden_package_names");
    if (!names) return std::unexpected(std::move(names.error()));
    const std::string replacement =
        fmt::format("{}: {}. Name the business domain or technical capability owner instead.", kGenericNamesPrefix,
                    join_texts(backtick_items(*names), ", "));
    for (std::string& line : lines) {
        if (line.starts_with(kGenericNamesPrefix)) line = replacement;
    }
    return {};
}

}  // namespace

// Looks up the role's own value first and the base threshold second. If the helpers role sets 5
// and the base is 10, the result is 5; if neither exists, the call fails.
support::Result<std::uint32_t> effective_role_threshold(const SkillContext& context, std::string_view role,
                                                        std::string_view threshold) {
    const configuration::Configuration& config = context.config;
    if (const auto found = config.roles.find(std::string(role)); found != config.roles.end()) {
        if (const auto value = found->second.find(std::string(threshold)); value != found->second.end())
            return value->second;
    }
    if (const auto value = config.thresholds.find(std::string(threshold)); value != config.thresholds.end())
        return value->second;
    return support::fail(fmt::format("Effective configuration has no {} threshold.", threshold));
}

// Returns a copy of the first constraint with the given name. An unknown rule and a rule without
// the constraint give the same error, while a constraint with an empty value list succeeds, so
// callers that need values must check for that.
support::Result<std::vector<std::string>> rule_constraint_values(const catalogue::RuleList& rules,
                                                                 std::string_view code, std::string_view constraint) {
    const auto rule =
        std::find_if(rules.begin(), rules.end(), [&](const model::RuleMetadata& r) { return r.code == code; });
    if (rule != rules.end()) {
        for (const auto& entry : rule->constraints) {
            if (entry.name == constraint) return entry.values;
        }
    }
    return support::fail(fmt::format("Rule {} has no canonical {} constraint.", code, constraint));
}

// Builds the tooling section from the catalogue, leaving __TOOL__ in place for the later
// expansion. Its layout must fit expand_tooling_trees, which relies on the heading, one blank line
// below it, a closing fence and one line after that.
support::Result<GuidanceLines> render_tooling_guidance(const catalogue::RuleList& catalogue) {
    auto directories = rule_constraint_values(catalogue, "QFR705", "allowed_tooling_role_directories");
    if (!directories) return std::unexpected(std::move(directories.error()));
    auto files = rule_constraint_values(catalogue, "QFR705", "allowed_tooling_role_files");
    if (!files) return std::unexpected(std::move(files.error()));
    std::vector<std::string> entries;
    // Directories come before files and get a trailing slash to tell them apart in the tree.
    for (const std::string& directory : *directories) entries.push_back(directory + "/");
    entries.insert(entries.end(), files->begin(), files->end());
    if (entries.empty()) return support::fail("QFR705 must declare at least one tooling role directory or file.");
    GuidanceLines lines{"### Tooling",
                        "",
                        "Enforced by QFR705: Tool packages use the canonical role directories and files shown below.",
                        "",
                        std::string(kTextFence),
                        "__TOOL__/",
                        "├── run_tool.py",
                        "└── <tool>/"};
    // Only the last entry gets the corner. The directory "checks" and the file "cli.py" give a
    // branch line for "checks/" and a corner line for "cli.py".
    for (std::size_t i = 0; i < entries.size(); ++i)
        lines.push_back((i + 1 < entries.size() ? "    ├── " : "    └── ") + entries[i]);
    append_lines(lines, {std::string(kClosingFence), ""});
    return lines;
}

support::Result<GuidanceLines> render_role_guidance(const SkillContext& context) {
    // Both rules must be active for the structure to be established. Empty lines are a successful
    // result here, so callers must not take them for a failure.
    if (!is_active(context, "QFR306") || !is_active(context, "QFR307")) return GuidanceLines{};
    auto values = derive_values(context);
    if (!values) return std::unexpected(std::move(values.error()));
    auto loaded = load_compiled_guidance("repository");
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    GuidanceLines lines = std::move(*loaded);
    // Sentences about these two rules stay in the text only while the rule is active.
    for (std::string_view code : {"QFR403", "QFR310"}) {
        if (is_active(context, code)) continue;
        const std::string prefix = fmt::format("Enforced by {}:", code);
        std::erase_if(lines, [&](const std::string& line) { return line.starts_with(prefix); });
    }
    const configuration::Configuration& config = context.config;
    // With tooling configured, the lines on tooling tests go in just before the test types marker,
    // whether or not QFR705 is active. The tooling tree itself depends on that rule and is
    // appended at the end.
    if (!config.tooling.empty()) {
        const Index marker = find_line(lines, kTestTypesMarker);
        if (!marker) return support::fail("Repository guidance has no _test_types.py section.");
        auto tooling_tests = load_compiled_guidance("tooling_tests");
        if (!tooling_tests) return std::unexpected(std::move(tooling_tests.error()));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*marker), tooling_tests->begin(),
                     tooling_tests->end());
        if (is_active(context, "QFR705")) {
            auto tooling = render_tooling_guidance(context.rules->catalogue);
            if (!tooling) return std::unexpected(std::move(tooling.error()));
            append_lines(lines, *tooling);
        }
    }
    if (!config.ownership_roots.empty()) {
        if (auto dropped = drop_guidance_examples(lines); !dropped) return std::unexpected(dropped.error());
    }
    // Checked after all rule-dependent lines have been added or removed, but before the blocks are
    // multiplied and filled in, so the check sees placeholders and not the target's paths.
    if (auto owned = check_guidance_ownership(lines, context.rules->catalogue); !owned)
        return std::unexpected(owned.error());
    if (auto expanded = render_compiled_repository_guidance(lines, context, *values); !expanded)
        return std::unexpected(expanded.error());
    // Without test roots the tests section was not expanded and still holds its raw placeholders,
    // so it is removed before the last pass could fill them with the fallback "tests".
    if (config.tests.empty()) drop_tests_section(lines);
    if (auto named = apply_generic_names(lines, context); !named) return std::unexpected(named.error());
    // Must come after the expansions. Run earlier, it would replace __TEST__ and __TOOL__ with the
    // first root everywhere, and the copies made for the other roots would all name that first
    // root.
    for (std::string& line : lines) line = render_role_base_line(std::move(line), *values);
    return lines;
}

}  // namespace quorv::skills
