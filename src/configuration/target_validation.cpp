/*
 * Checks one target's table and returns the first failure as a Status, without handing back any
 * parsed settings. parse_configuration_table drives the work: it refuses unknown keys, then passes
 * single nodes to the checks here and to the parsers of other headers. In the helpers here an
 * absent optional key arrives as a null node and passes, while `roots` is required. The order
 * matters in places, because some later checks rely on types or roots that earlier ones have
 * established. The analyzer's descriptor decides which optional features are accepted.
 */
#include "configuration/target_validation.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "configuration/path_patterns.hpp"
#include "configuration/rule_exceptions.hpp"
#include "configuration/rule_settings.hpp"
#include "configuration/thresholds.hpp"
#include "configuration/toml_values.hpp"
#include "configuration/value_checks.hpp"
#include "model/analyzer.hpp"

namespace quorv::configuration {

namespace {

using model::Analyzer;
using support::fail;
using support::Status;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The settings are read for every analyzer, so a malformed table fails even where the feature is
// not supported. There, a table that leaves it disabled still passes.
Status check_dead_code(const toml::table& table, Analyzer analyzer) {
    auto dead_code = read_dead_code_settings(table.get("dead_code"));
    if (!dead_code) return std::unexpected(dead_code.error());
    if (!model::analyzer_descriptor(analyzer).dead_code && dead_code->enabled) {
        return fail("dead_code.enabled is supported only by the Python analyzer.");
    }
    return {};
}

Status check_test_layout(const toml::node* value, Analyzer analyzer) {
    if (value == nullptr) return {};
    // Asked before the value is looked at: for other analyzers the key itself is refused, even
    // with a valid layout.
    if (!model::analyzer_descriptor(analyzer).chooses_test_layout) {
        return fail("Config key test_layout is supported only by TypeScript and Svelte analyzers.");
    }
    const std::string* text = string_value(value);
    if (text == nullptr || (*text != "mirrored" && *text != "colocated")) {
        return fail("Config key test_layout must be 'mirrored' or 'colocated'.");
    }
    return {};
}

// Establishes the type of these lists, which strings_of_array later relies on for `generated` and
// `ownership_roots`. `roots` is not among them because check_roots parses it with stricter rules.
Status check_string_lists(const toml::table& table) {
    for (std::string_view name : {"tests", "tooling", "generated", "select", "warn", "ignore", "rule_paths",
                                  "rule_modules", "rule_packs", "ownership_roots"}) {
        if (const auto* value = table.get(name)) {
            if (auto list = parse_string_list(value, name); !list) return std::unexpected(list.error());
        }
    }
    return {};
}

Status check_globs(const std::vector<std::string>& globs, std::string_view label) {
    for (const auto& glob : globs) {
        if (auto ok = validate_path_glob(glob, label); !ok) return ok;
    }
    return {};
}

// Separates a missing key from an empty list, so each gets its own message, and returns the parsed
// roots for check_ui_kit.
support::Result<std::vector<std::string>> check_roots(const toml::table& table) {
    if (!table.contains("roots")) return fail("Config key roots is missing; it must be a list of strings.");
    auto roots = parse_string_list(table.get("roots"), "roots");
    if (!roots) return roots;
    if (roots->empty()) return fail("Config must define at least one root in roots.");
    if (auto ok = validate_root_list(*roots); !ok) return std::unexpected(ok.error());
    return roots;
}

Status check_ownership_roots(const toml::node* value) {
    if (value == nullptr) return {};
    const auto globs = strings_of_array(value);  // already checked as a string list
    if (globs.empty()) return fail("Config key ownership_roots must not be empty.");
    // The views point into `globs`, which outlives the set and is not changed meanwhile.
    std::set<std::string_view> seen;
    for (const auto& glob : globs) {
        // Duplicates are compared as written, so "src" and "src/" count as different entries.
        if (!seen.insert(glob).second) return fail("Config key ownership_roots must not contain duplicates.");
    }
    return check_globs(globs, "Ownership root");
}

// Absence passes, but a present key must hold text that is not blank and that
// is_repository_relative_path accepts. This looks at the text alone and does not touch the file
// system.
Status check_relative_path_key(const toml::table& table, std::string_view key) {
    const auto* value = table.get(key);
    if (value == nullptr) return {};
    const std::string* text = string_value(value);
    if (text == nullptr || is_blank(*text)) return fail(fmt::format("Config key {} must be a non-empty string.", key));
    // Tested as written: a leading blank is part of the path.
    if (!is_repository_relative_path(*text)) {
        return fail(fmt::format("Config key {} must be a repository-relative path.", key));
    }
    return {};
}

Status check_ui_kit(const toml::table& table, const std::vector<std::string>& roots) {
    // The path's form is checked first, because the comparison with the roots below is purely
    // textual and would accept "src/../x" beneath "src".
    if (auto ok = check_relative_path_key(table, "ui_kit"); !ok) return ok;
    const std::string* ui_kit = string_value(table.get("ui_kit"));
    if (ui_kit != nullptr && !is_beneath_configured_root(roots, *ui_kit)) {
        return fail("Config key ui_kit must be beneath a configured root.");
    }
    return {};
}

}  // namespace

Status parse_role_thresholds(const toml::node* value) {
    if (value == nullptr) return {};
    const auto* roles = value->as_table();
    if (roles == nullptr) return fail("Config key roles must be a table of role threshold tables.");
    for (const auto& [role, thresholds] : *roles) {
        // The name is checked before the thresholds, so an unknown role is reported as such
        // whatever its table holds.
        if (!contains(role_names, role.str())) return fail(fmt::format("Unknown role name in roles: {}.", role.str()));
        if (auto ok = parse_threshold_table(&thresholds, fmt::format("roles.{}", role.str()), false); !ok) return ok;
    }
    return {};
}

Status parse_contract_patterns(const toml::node* value) {
    if (value == nullptr) return {};
    const auto* contracts = value->as_table();
    if (contracts == nullptr) return fail("Config key contracts must be a table.");
    for (const auto& [pattern, behavior] : *contracts) {
        if (pattern.str().empty()) return fail("Config contract patterns must be non-empty strings.");
        const std::string* text = string_value(&behavior);
        // A value that is not a string shares the message for an unknown behavior, with empty text
        // in place of the behavior.
        if (text == nullptr || !contains(contract_behaviors, *text)) {
            return fail(fmt::format("Unknown contract behavior for {}: {}.", pattern.str(),
                                    text != nullptr ? std::string_view(*text) : std::string_view()));
        }
    }
    return {};
}

Status parse_evaluation_scope(const toml::node* value) {
    if (value == nullptr) return {};
    const auto* evaluation = value->as_table();
    if (evaluation == nullptr) return fail("Config key evaluation must be a table.");
    for (std::string_view key : {"include", "exclude"}) {
        const auto* list = evaluation->get(key);
        if (list == nullptr) continue;
        auto globs = parse_string_list(list, fmt::format("evaluation.{}", key));
        if (!globs) return std::unexpected(globs.error());
        // An `include` list that is present must name something, while an empty `exclude` is
        // accepted. Leaving either key out passes as well.
        if (key == "include" && globs->empty()) {
            return fail(fmt::format("Config key evaluation.{} must not be empty.", key));
        }
        if (auto ok = check_globs(*globs, fmt::format("Evaluation {}", key)); !ok) return ok;
    }
    return {};
}

// Accepts "/"-separated text in which each segment is a real name. "src/app" passes; "/src",
// "src//app", "./src", "src/../x" and "src/" fail, the last because an empty segment follows its
// slash. Backslashes are refused anywhere, so a Windows path cannot pass as one long segment.
bool is_repository_relative_path(std::string_view text) {
    // The empty test must stay first, since front() and text[0] below need at least one character.
    if (text.empty() || text.front() == '/' || text.front() == '\\') return false;
    if (text.find('\\') != std::string_view::npos) return false;
    const bool letter = (text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z');
    // Refuses a drive prefix: "C:/x" and "c:x" fail, while "ab:c" passes because its second
    // character is not a colon.
    if (text.size() >= 2 && letter && text[1] == ':') return false;
    std::size_t start = 0;
    // Each pass either returns or moves past one more slash, so the loop ends at the last segment.
    // After a trailing slash, start equals the size, which substr still allows.
    while (true) {
        const std::size_t slash = text.find('/', start);
        const auto segment = text.substr(start, slash == std::string_view::npos ? text.npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool is_beneath_configured_root(const std::vector<std::string>& roots, std::string_view path) {
    for (const auto& root : roots) {
        // The size test guards the index and also excludes the root itself. The slash test stops a
        // match in the middle of a name: with root "src", "src/ui" passes, "srcs/ui" and "src" do
        // not.
        if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') return true;
    }
    return false;
}

Status parse_configuration_table(const toml::table& table, Analyzer analyzer) {
    // Unknown keys are refused first, at the top level and then in the small sub-tables, so a
    // misspelled key is named before any value is judged.
    if (auto ok = check_allowed_keys(table, configuration_keys, ""); !ok) return ok;
    if (auto ok = check_sub_table_keys(table, "cache", {"enabled", "require_cacheable"}); !ok) return ok;
    if (auto ok = check_sub_table_keys(table, "evaluation", {"include", "exclude"}); !ok) return ok;
    if (auto ok = check_sub_table_keys(table, "skills", {"name"}); !ok) return ok;
    if (auto ok = check_dead_code(table, analyzer); !ok) return ok;
    const bool pack_options = model::analyzer_descriptor(analyzer).pack_rule_options;
    if (auto ok = parse_rule_options(table.get("rule_options"), pack_options); !ok) return ok;
    if (auto ok = parse_test_scopes(table.get("test_scopes")); !ok) return ok;
    if (auto ok = check_test_layout(table.get("test_layout"), analyzer); !ok) return ok;
    for (std::string_view name : {"select", "warn", "ignore"}) {
        if (auto ok = parse_rule_selectors(table.get(name), name); !ok) return ok;
    }
    // Must run before the calls to strings_of_array below, which take the lists as already
    // checked.
    if (auto ok = check_string_lists(table); !ok) return ok;
    if (auto ok = check_globs(strings_of_array(table.get("generated")), "Generated path"); !ok) return ok;
    if (auto ok = parse_rule_packs(table.get("rule_packs")); !ok) return ok;
    // Kept until the end of the function because check_ui_kit needs the roots; a bad root list is
    // therefore reported before a bad `ui_kit`.
    auto roots = check_roots(table);
    if (!roots) return std::unexpected(roots.error());
    if (auto ok = check_ownership_roots(table.get("ownership_roots")); !ok) return ok;
    if (auto ok = parse_cache_settings(table); !ok) return ok;
    if (auto ok = parse_threshold_table(table.get("thresholds"), "thresholds", false); !ok) return ok;
    if (auto ok = parse_role_thresholds(table.get("roles")); !ok) return ok;
    if (auto ok = parse_contract_patterns(table.get("contracts")); !ok) return ok;
    if (auto ok = check_relative_path_key(table, "shadcn"); !ok) return ok;
    if (auto ok = check_relative_path_key(table, "openapi"); !ok) return ok;
    if (auto ok = check_ui_kit(table, *roots); !ok) return ok;
    if (auto ok = parse_threshold_overrides(table.get("threshold_overrides")); !ok) return ok;
    // Which exceptions are accepted depends on the analyzer, through the mode chosen for it.
    if (auto ok = parse_rule_exceptions(table.get("rule_exceptions"), exception_mode_for(analyzer)); !ok) return ok;
    if (auto ok = parse_rule_ignores(table.get("rule_ignores")); !ok) return ok;
    return parse_evaluation_scope(table.get("evaluation"));
}

}  // namespace quorv::configuration
