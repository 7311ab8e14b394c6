/*
 * Checks what custom-rule hosts reply and fails with a message at the first rule broken. Web and
 * Rust replies share one template and differ in the host's name and the dependency kinds allowed;
 * repository replies have a function of their own, with other rules for codes, requesters and
 * paths. Each check first turns the two code lists into disjoint sets, because the findings'
 * severities are then tested against those sets.
 */
#include "check/repository/reply_validation.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

namespace quorv::check {

namespace {

// The size must match the entries. A larger one would compile and leave empty names at the end,
// which an empty kind would then match.
constexpr std::array<std::string_view, 15> web_dependency_kinds{
    "tree_glob",        "tree_paths",       "tree_files",   "tree_children",    "tree_position",
    "tree_descendants", "tree_files_under", "web_file",     "web_files",        "graph_node",
    "graph_nodes",      "graph_imports",    "graph_cycles", "graph_dependents", "graph_dependencies"};
constexpr std::array<std::string_view, 11> rust_dependency_kinds{
    "tree_glob",        "tree_paths", "tree_files", "tree_children", "tree_position", "tree_descendants",
    "tree_files_under", "rust_file",  "rust_files", "rust_crate",    "rust_crates"};
// Holds the 15 web kinds, the 4 that only the Rust list adds and 2 for Python, 21 in all. A kind
// added to either list above is refused in repository replies until it is added here too.
constexpr std::array<std::string_view, 21> repository_dependency_kinds{
    "web_file",      "web_files",        "tree_glob",          "tree_paths",  "tree_files",   "tree_children",
    "tree_position", "tree_descendants", "tree_files_under",   "graph_node",  "graph_nodes",  "graph_imports",
    "graph_cycles",  "graph_dependents", "graph_dependencies", "python_file", "python_files", "rust_file",
    "rust_files",    "rust_crate",       "rust_crates"};

template <std::size_t N>
bool is_one_of(std::string_view kind, const std::array<std::string_view, N>& kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// False when a list repeats a code or the two lists share one.
bool tiers_are_distinct(const std::vector<std::string>& blocking_codes, const std::vector<std::string>& warning_codes,
                        std::set<std::string>& blocking, std::set<std::string>& warning) {
    // Both sets are replaced even when the answer is false, so callers use them only after true. A
    // repeat shows in the sizes: X1, X1 is a list of two but a set of one.
    blocking = {blocking_codes.begin(), blocking_codes.end()};
    warning = {warning_codes.begin(), warning_codes.end()};
    if (blocking.size() != blocking_codes.size() || warning.size() != warning_codes.size()) return false;
    return std::none_of(blocking.begin(), blocking.end(),
                        [&](const std::string& code) { return warning.contains(code); });
}

bool in_its_tier(const model::Finding& finding, const std::set<std::string>& blocking,
                 const std::set<std::string>& warning) {
    // Any severity other than blocking is looked up among the warning codes, so a code listed in
    // one tier fails when its finding carries the other's severity.
    return (finding.severity == model::FindingSeverity::Blocking ? blocking : warning).contains(finding.code);
}

template <std::size_t N>
support::Status validate_target_reply(std::string_view host, const hosts::TargetCustomRuleResponse& reply,
                                      const std::set<std::string>& source_paths,
                                      const std::array<std::string_view, N>& kinds) {
    std::set<std::string> blocking, warning;
    if (!tiers_are_distinct(reply.blocking_codes, reply.warning_codes, blocking, warning))
        return support::fail(fmt::format("{} returned duplicate or overlapping rule tiers.", host));
    for (const hosts::RustCustomDependency& dependency : reply.dependencies) {
        // A dependency is asked for either by the project-wide marker or by one of the source
        // paths the caller passed.
        const bool requester =
            dependency.requester == kProjectRuleMarker || source_paths.contains(dependency.requester);
        if (!requester || !is_one_of(dependency.kind, kinds) || dependency.query.empty())
            return support::fail(fmt::format("{} returned invalid dependency evidence.", host));
    }
    for (const model::Finding& finding : reply.findings) {
        // QFR707 is let through without the X prefix, but it must still be listed in the tier of
        // its severity. The test for empty comes first because `front()` needs a character.
        const bool custom = (!finding.code.empty() && finding.code.front() == 'X') || finding.code == "QFR707";
        if (!in_its_tier(finding, blocking, warning) || !custom)
            return support::fail(fmt::format("{} returned a finding for unselected code {}.", host, finding.code));
        if (!is_valid_project_path(finding.path))
            return support::fail(fmt::format("{} returned an invalid project path: {}.", host, finding.path));
    }
    return {};
}

}  // namespace

// Accepts relative paths with forward slashes that cannot climb out of the project. `src//a/./b`
// passes; `./a`, `a/../b`, `/a` and a lone `.` do not. Only the text is judged, the file system is
// not asked.
bool is_valid_project_path(std::string_view path) {
    if (path.empty() || path.find('\\') != std::string_view::npos || path.front() == '/') return false;
    // Refuses a drive letter with or without a slash after it, as in `C:/a` and `C:a`. The second
    // has no component ending in a colon, so the loop would let it pass.
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return false;
    std::size_t start = 0;
    bool first = true;
    // With `<=` a trailing slash gives one last empty component, which is skipped: for `a/`, start
    // becomes 2, equal to the size, and then 3, which ends the loop.
    while (start <= path.size()) {
        // Without a further slash `find` gives npos, which `min` turns into the end of the path.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, slash - start);
        start = slash + 1;
        if (component.empty()) continue;
        // A "." beyond the first component is dropped as the path parser does.
        if (component == "." && !first) continue;
        // A `.` that gets here is the first component; `..` is refused at every place.
        if (component == "." || component == ".." || component.back() == ':') return false;
        first = false;
    }
    return true;
}

support::Status validate_web_custom_rule_response(const hosts::WebCustomRuleResponse& reply,
                                                  const std::set<std::string>& source_paths) {
    return validate_target_reply("Web custom-rule host", reply, source_paths, web_dependency_kinds);
}

support::Status validate_rust_custom_rule_response(const hosts::RustCustomRuleResponse& reply,
                                                   const std::set<std::string>& source_paths) {
    return validate_target_reply("Rust custom-rule host", reply, source_paths, rust_dependency_kinds);
}

// Looks through the blocking codes first, each tier in sorted order, and counts an empty code as
// not custom. QFR707 is returned as well, so the exception made for target replies does not hold
// here.
std::optional<std::string> first_non_custom_code(const std::set<std::string>& blocking,
                                                 const std::set<std::string>& warning) {
    for (const std::set<std::string>* tier : {&blocking, &warning})
        for (const std::string& code : *tier)
            if (code.empty() || code.front() != 'X') return code;
    return std::nullopt;
}

support::Status validate_repository_custom_rule_response(const hosts::RepositoryCustomRuleResponse& reply,
                                                         const std::set<std::string>& target_names) {
    std::set<std::string> blocking, warning;
    // The order matters: `tiers_are_distinct` fills the sets that `first_non_custom_code` then
    // reads.
    if (!tiers_are_distinct(reply.blocking_codes, reply.warning_codes, blocking, warning) ||
        first_non_custom_code(blocking, warning))
        return support::fail("Repository custom-rule host returned duplicate or overlapping rule tiers.");
    for (const hosts::RepositoryCustomDependency& dependency : reply.dependencies) {
        // Stricter than for a single target: only the repository marker may ask, the target must
        // be one of the given names, and the query may hold no backslash.
        const bool good = dependency.requester == kRepositoryRuleMarker && !dependency.target.empty() &&
                          target_names.contains(dependency.target) &&
                          is_one_of(dependency.kind, repository_dependency_kinds) && !dependency.query.empty() &&
                          dependency.query.find('\\') == std::string::npos;
        if (!good) return support::fail("Repository custom-rule host returned an invalid dependency.");
    }
    for (const model::Finding& finding : reply.findings) {
        // `.` is compared separately because `is_valid_project_path` refuses it, while a
        // repository finding may carry it.
        if (finding.path != "." && !is_valid_project_path(finding.path))
            return support::fail("Repository custom-rule host returned an unconfined finding path.");
        // No prefix test is needed here: a finding's code must be in a tier, and every code in the
        // tiers was found above to start with X.
        if (!in_its_tier(finding, blocking, warning))
            return support::fail("Repository custom-rule host returned inconsistent severity.");
    }
    return {};
}

}  // namespace quorv::check
