/*
 * Finds directories below the configured roots that hold Python code but no `__init__.py`, and
 * renders the advice that lists them. The walk supplies the entries, and each directory is judged
 * by its direct children. File system errors met while judging one count as a no, so they can
 * shorten the list but do not stop `init`.
 */
#include "configuration/namespace_packages.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "configuration/init_detection.hpp"
#include "configuration/repository_walk.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kListedDirectories = 10;

// Shorter than init's scan lists: `.svelte-kit` and `node_modules` are walked.
bool is_skipped_name(std::string_view name) {
    // Names are compared whole and by case: `build` matches, `builds` and `Build` do not.
    static constexpr std::array<std::string_view, 7> names{".git",  "venv",   "dist",       ".venv",
                                                           "build", "target", "__pycache__"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_followed_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_followed_directory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A child counts if it is a module or a regular package. With `a/b/__init__.py`, `a` qualifies
// even without modules of its own; with only `a/b/mod.py`, `b` qualifies and `a` does not.
bool holds_python_code(const fs::directory_entry& entry) {
    const fs::path& path = entry.path();
    if (path.extension() == ".py" && path.filename() != "__init__.py" && is_followed_file(path)) return true;
    return is_followed_directory(path) && is_followed_file(path / "__init__.py");
}

bool is_implicit_namespace_package(const fs::path& directory) {
    if (is_followed_file(directory / "__init__.py")) return false;
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    if (error) return false;
    for (const fs::directory_iterator end; listing != end;) {
        if (holds_python_code(*listing)) return true;
        // Advancing with an error code avoids the exception a range-based loop could throw; a
        // listing that breaks off answers false.
        if (listing.increment(error); error) return false;
    }
    return false;
}

}  // namespace

std::vector<std::string> find_implicit_namespace_packages(const fs::path& root,
                                                          const std::vector<std::string>& configured_roots) {
    // Roots may overlap: `.` and `src` can both reach `src/pkg`, which the set keeps once while
    // also sorting the result.
    std::set<std::string> found;
    for (const std::string& configured : configured_roots) {
        walk_repository(root / configured, is_skipped_name, [&](const WalkedEntry& entry) {
            if (entry.type != fs::file_type::directory || !is_implicit_namespace_package(entry.path)) return;
            // An empty relative text means the repository root itself and is shown as `.`.
            if (auto text = repository_relative_text(entry.path, root))
                found.insert(text->empty() ? "." : std::move(*text));
        });
    }
    return {found.begin(), found.end()};
}

std::string render_namespace_package_advice(const std::vector<std::string>& directories) {
    if (directories.empty()) return "";
    std::string out = fmt::format("\n-> Implicit namespace packages\n\n    {} {} Python code but no __init__.py:\n\n",
                                  directories.size(), directories.size() == 1 ? "directory holds" : "directories hold");
    for (std::size_t i = 0; i < directories.size() && i < kListedDirectories; ++i)
        out += fmt::format("      {}\n", directories[i]);
    // For 12 directories the heading says 12, ten are listed and this line adds `... and 2 more`;
    // for exactly ten it is left out.
    if (directories.size() > kListedDirectories)
        out += fmt::format("      ... and {} more\n", directories.size() - kListedDirectories);
    out += "\n    Add __init__.py to each one unless the namespace package is deliberate.\n";
    return out;
}

}  // namespace quorv::configuration
