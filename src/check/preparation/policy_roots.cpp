/*
 * Resolves the configured runtime, test and tooling paths and refuses those that escape the target
 * or clash between groups. Every entry is resolved first, filling the three groups that the later
 * checks read; then the runtime roots are tested for existence, and last the groups are compared
 * in pairs. The first failure is returned, and on success the resolved paths are dropped: the
 * caller learns just that the configuration holds.
 */
#include "check/preparation/policy_roots.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "configuration/root_resolution.hpp"
#include "repository_io/relative_path.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

// `resolved[i]` belongs to `(*entries)[i]`, which lets an error quote the configured spelling.
// `entries` points into the configuration, which must outlive the group.
struct PolicyGroup {
    std::string_view key;
    std::string_view label;
    const std::vector<std::string>* entries;
    std::vector<fs::path> resolved;
};

support::Result<fs::path> resolve_policy_entry(const fs::path& target_root, const std::string& entry) {
    fs::path path = configuration::normalize_path_lexically(target_root / entry);
    std::error_code error;
    // A path that does not exist keeps its lexical form, so a missing test or tooling path is
    // accepted, while check_runtime_roots_exist stops a missing runtime root.
    if (fs::exists(path, error)) {
        path = fs::canonical(path, error);
        if (error)
            return support::fail(fmt::format("Could not resolve configured path {}: {}", entry, error.message()));
    }
    // Comes after links are followed, so an entry that links out of the target is refused.
    if (!repository_io::relative_path(path, target_root))
        return support::fail(fmt::format("Configured path must resolve inside the repository: {}", entry));
    return path;
}

support::Status check_runtime_roots_exist(const PolicyGroup& roots, bool roots_are_positional) {
    std::vector<std::string> missing;
    for (std::size_t index = 0; index < roots.resolved.size(); ++index) {
        std::error_code error;
        // A failed status is neither directory nor file, so a root that cannot be examined is
        // listed with the missing ones.
        const fs::file_status status = fs::status(roots.resolved[index], error);
        const bool accepted = fs::is_directory(status) || (roots_are_positional && fs::is_regular_file(status));
        if (!accepted) missing.push_back((*roots.entries)[index]);
    }
    if (missing.empty()) return {};
    return support::fail(fmt::format("Configured root path(s) do not exist: {}.", fmt::join(missing, ", ")));
}

std::set<std::string> last_components(const std::vector<fs::path>& paths) {
    std::set<std::string> names;
    for (const fs::path& path : paths) {
        if (path.has_filename()) names.insert(support::unicode::to_valid_utf8(path.filename().string()));
    }
    return names;
}

// Paths clash when equal: `src` and `src/tests` pass, their last components being `src` and
// `tests`. `src/app` and `tests/app` differ as paths but share `app`, so the name test refuses
// them.
support::Status check_group_pair(const PolicyGroup& first, const PolicyGroup& second) {
    std::optional<fs::path> shared;
    for (const fs::path& path : first.resolved) {
        if (std::find(second.resolved.begin(), second.resolved.end(), path) == second.resolved.end()) continue;
        // The smallest shared path is reported, whatever the order of the entries.
        if (!shared || path < *shared) shared = path;
    }
    if (shared)
        return support::fail(fmt::format("Configured path cannot belong to both {} and {}: {}", first.key, second.key,
                                         shared->string()));
    const std::set<std::string> first_names = last_components(first.resolved);
    for (const std::string& name : last_components(second.resolved)) {
        if (first_names.contains(name))
            return support::fail(fmt::format("{} and {} roots must not claim the same import package: {}", first.label,
                                             second.label, name));
    }
    return {};
}

}  // namespace

support::Status resolve_policy_roots(const fs::path& target_root, const configuration::Configuration& configuration,
                                     bool roots_are_positional) {
    // The runtime group must stay at index 0, where the existence check looks for it.
    std::array<PolicyGroup, 3> groups{{{"roots", "Runtime", &configuration.roots, {}},
                                       {"tests", "test", &configuration.tests, {}},
                                       {"tooling", "tooling", &configuration.tooling, {}}}};
    for (PolicyGroup& group : groups) {
        for (const std::string& entry : *group.entries) {
            auto resolved = resolve_policy_entry(target_root, entry);
            if (!resolved) return std::unexpected(std::move(resolved.error()));
            group.resolved.push_back(std::move(*resolved));
        }
    }
    if (auto exist = check_runtime_roots_exist(groups[0], roots_are_positional); !exist) return exist;
    for (auto [first, second] : std::array<std::pair<int, int>, 3>{{{0, 1}, {0, 2}, {1, 2}}}) {
        if (auto checked = check_group_pair(groups[first], groups[second]); !checked) return checked;
    }
    return {};
}

}  // namespace quorv::check
