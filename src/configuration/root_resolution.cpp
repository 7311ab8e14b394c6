/*
 * Works out where the repository and target roots lie on disk and checks the configured
 * directories beneath them. Configured entries are resolved against a given target root, then
 * tested for containment, existence, shared paths and shared package names, in that order. Only
 * the runtime roots come out as import roots; tests and tooling are just checked. Failures come
 * back as results, and the first failing check ends the work.
 */
#include "configuration/root_resolution.hpp"

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/os_error.hpp"
#include "python/python_files.hpp"
#include "repository_io/relative_path.hpp"
#include "support/printable_text.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

// The raw number is compared too, so a code whose category does not map to the portable condition
// still counts as missing when its value is ENOENT.
bool is_not_found(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error.value() == ENOENT;
}

// Canonicalises the longest existing ancestor and appends the rest again.
support::Result<fs::path> canonical_allowing_missing(const fs::path& joined) {
    // Names are gathered from the end backwards, so they are put back in reverse. With only /repo
    // existing, /repo/new/pkg collects pkg, then new; once /repo canonicalises, new and then pkg
    // are appended.
    std::vector<fs::path> missing;
    fs::path current = joined;
    while (true) {
        std::error_code error;
        fs::path canonical = fs::canonical(current, error);
        if (!error) {
            for (auto component = missing.rbegin(); component != missing.rend(); ++component) canonical /= *component;
            return canonical;
        }
        // Only a missing path is worth retrying one level up; other errors, such as denied access,
        // end the search. The two path tests stop the climb at the file-system root, whose parent
        // is itself.
        if (!is_not_found(error) || !current.has_relative_path() || current.parent_path() == current) {
            return support::fail(fmt::format("Could not resolve target root {}: {}", joined.string(),
                                             platform::os_error_text(error.value())));
        }
        // A trailing separator gives an empty last component; skip it.
        if (!current.filename().empty()) missing.push_back(current.filename());
        current = current.parent_path();
    }
}

struct ResolvedEntry {
    std::string written;
    fs::path path;
};

struct RootKindEntries {
    std::string_view label;          // "roots", "tests", "tooling"
    std::string_view package_label;  // "Runtime", "test", "tooling"
    std::vector<ResolvedEntry> entries;
};

// An existing path has its links resolved. If that fails, the path is cleaned as text, so the
// later checks still have something comparable: with target root /repo and no lib directory,
// src/../lib becomes /repo/lib.
fs::path resolve_configured_path(const fs::path& target_root, const std::string& entry) {
    const fs::path joined = fs::path(entry).is_absolute() ? fs::path(entry) : target_root / entry;
    std::error_code error;
    fs::path canonical = fs::canonical(joined, error);
    return error ? normalize_path_lexically(joined) : canonical;
}

support::Result<RootKindEntries> resolve_kind(const fs::path& target_root, const std::vector<std::string>& entries,
                                              std::string_view label, std::string_view package_label) {
    RootKindEntries kind{label, package_label, {}};
    for (const auto& entry : entries) {
        fs::path resolved = resolve_configured_path(target_root, entry);
        // The resolved path is tested, so an existing link is judged by where it leads. The target
        // root should be free of links itself, since canonicalised entries do not begin with a
        // linked spelling of it.
        if (!repository_io::relative_path(resolved, target_root)) {
            return support::fail(fmt::format("Configured path must resolve inside the repository: {}", entry));
        }
        kind.entries.push_back({entry, std::move(resolved)});
    }
    return kind;
}

// Collects the missing roots before failing, so one message names them all in sorted order. A
// regular file counts as missing too.
support::Status check_roots_exist(const RootKindEntries& roots) {
    std::vector<std::string> missing;
    for (const auto& entry : roots.entries) {
        std::error_code error;
        if (!fs::is_directory(entry.path, error)) missing.push_back(support::escape_control_characters(entry.written));
    }
    if (missing.empty()) return {};
    std::sort(missing.begin(), missing.end());
    return support::fail(fmt::format("Configured root path(s) do not exist: {}.", fmt::join(missing, ", ")));
}

// Only equal paths clash: src and src/tests may belong to different kinds. The sets merge repeats
// within one kind, so those are not reported.
support::Status check_shared_paths(const RootKindEntries& a, const RootKindEntries& b) {
    std::set<fs::path> first;
    for (const auto& entry : a.entries) first.insert(entry.path);
    std::set<fs::path> second;
    for (const auto& entry : b.entries) second.insert(entry.path);
    for (const auto& path : first) {
        if (second.contains(path)) {
            return support::fail(
                fmt::format("Configured path cannot belong to both {} and {}: {}", a.label, b.label, path.string()));
        }
    }
    return {};
}

std::set<std::string> package_names(const RootKindEntries& kind) {
    std::set<std::string> names;
    for (const auto& entry : kind.entries) names.insert(entry.path.filename().string());
    return names;
}

support::Status check_shared_packages(const RootKindEntries& a, const RootKindEntries& b) {
    const auto first = package_names(a);
    const auto second = package_names(b);
    std::vector<std::string> shared;
    // The algorithm needs sorted input, which std::set provides. Names are last path components,
    // so lib/app and checks/app share app although their paths differ.
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(shared));
    if (shared.empty()) return {};
    return support::fail(fmt::format("{} and {} roots must not claim the same import package: {}", a.package_label,
                                     b.package_label, fmt::join(shared, ", ")));
}

}  // namespace

support::Result<fs::path> resolve_target_root(const fs::path& repository_root, std::string_view target_root) {
    std::error_code error;
    const fs::path root = fs::canonical(repository_root, error);
    if (error) {
        return support::fail(fmt::format("Could not resolve repository root {}: {}", repository_root.string(),
                                         platform::os_error_text(error.value())));
    }
    // Joining an absolute target_root replaces root altogether, so the containment test has to
    // look at the joined result and not at the argument.
    auto resolved = canonical_allowing_missing(root / fs::path(target_root));
    if (!resolved) return resolved;
    if (!repository_io::relative_path(*resolved, root)) {
        return support::fail(fmt::format("Target root '{}' must not escape the repository.", target_root));
    }
    return resolved;
}

fs::path find_repository_root(const fs::path& start) {
    // The climb follows the path as written. With the error-code overloads, a candidate that
    // cannot be examined counts as no match instead of throwing, and the search moves on to its
    // parent.
    for (fs::path current = start;; current = current.parent_path()) {
        std::error_code error;
        if (fs::exists(current / ".git", error) || fs::is_regular_file(current / "pyproject.toml", error)) {
            return current;
        }
        if (!current.has_relative_path() || current.parent_path() == current) return start;
    }
}

bool root_contains_python_files(const fs::path& root) { return !python::walk_python_root(root).empty(); }

fs::path normalize_path_lexically(const fs::path& path) {
    fs::path result = path.root_path();
    std::vector<fs::path> kept;
    for (const auto& component : path.relative_path()) {
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // For /repo/a/../b this removes a and leaves /repo/b; for /../b nothing is left to
            // remove, so the result is /b.
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    for (const auto& component : kept) result /= component;
    return result;
}

support::Result<std::vector<ImportRoot>> validate_configured_roots(const fs::path& target_root,
                                                                   const Configuration& configuration) {
    auto roots = resolve_kind(target_root, configuration.roots, "roots", "Runtime");
    if (!roots) return std::unexpected(roots.error());
    auto tests = resolve_kind(target_root, configuration.tests, "tests", "test");
    if (!tests) return std::unexpected(tests.error());
    auto tooling = resolve_kind(target_root, configuration.tooling, "tooling", "tooling");
    if (!tooling) return std::unexpected(tooling.error());
    // Only runtime roots have to exist; tests and tooling may name absent directories.
    if (auto ok = check_roots_exist(*roots); !ok) return std::unexpected(ok.error());
    // Pointers avoid copying the entries and stay valid because the results above outlive both
    // loops. Paths are compared before packages, since equal paths also have equal last components
    // and would otherwise get the less precise package message.
    for (auto [a, b] : {std::pair{&*roots, &*tests}, std::pair{&*roots, &*tooling}, std::pair{&*tests, &*tooling}}) {
        if (auto ok = check_shared_paths(*a, *b); !ok) return std::unexpected(ok.error());
    }
    for (auto [a, b] : {std::pair{&*roots, &*tests}, std::pair{&*roots, &*tooling}, std::pair{&*tests, &*tooling}}) {
        if (auto ok = check_shared_packages(*a, *b); !ok) return std::unexpected(ok.error());
    }
    std::vector<ImportRoot> import_roots;
    for (const auto& entry : roots->entries) {
        const fs::path parent = entry.path.parent_path();
        // The base is the parent, so names counted from it begin with the root's own directory:
        // /repo/src/app gets /repo/src. A path without a parent is its own base.
        import_roots.push_back({entry.path, parent.empty() ? entry.path : parent, false});
    }
    return import_roots;
}

}  // namespace quorv::configuration
