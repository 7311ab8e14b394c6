#pragma once

// What `init` finds in a repository before it proposes anything: the
// top-level Python package directories and the SvelteKit projects.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/target_block.hpp"

namespace quorv::configuration {

struct InitDetection {
    // Repository-relative, "/"-separated, byte-wise ascending.
    std::vector<std::string> python_package_dirs;
    // One per SvelteKit project, with unique names.
    std::vector<TargetBlock> web_targets;
    // No package directory, no Python file and no SvelteKit project.
    bool empty_repository = false;
    // The repository root holds a directory "tests" (not a link).
    bool tests_directory = false;
};

// A package directory named "tests" holds tests wherever it lies.
bool is_test_package_directory(std::string_view directory);

// "tests" first, then every other detected test package directory.
std::vector<std::string> proposed_test_roots(const InitDetection& detection);

// The detected package directories that are runtime code beside `tests`:
// neither a test package nor anything at or beneath one of `tests`.
std::vector<std::string> runtime_package_directories(const InitDetection& detection,
                                                     const std::vector<std::string>& tests);

// Directories no init scan enters.
bool is_ignored_directory_name(std::string_view name);
// Those, and the usual homes of examples, fixtures and templates.
bool is_ignored_example_directory(std::string_view name);

// Never fails: unreadable entries count as absent.
InitDetection detect_analyzer_targets(const std::filesystem::path& root);

// A `src` directory, a TypeScript or JavaScript configuration, and a
// package.json depending on @sveltejs/kit.
bool is_sveltekit_directory(const std::filesystem::path& root, const std::filesystem::path& directory);

// Nothing when `directory` does not lie below `root`. The name may come
// out empty; `detect_analyzer_targets` then names the target "web".
std::optional<TargetBlock> propose_web_target(const std::filesystem::path& root,
                                              const std::filesystem::path& directory);

// "/"-separated text of `path` below `root` with invalid characters
// replaced; "" for the root itself, nothing outside it.
std::optional<std::string> repository_relative_text(const std::filesystem::path& path,
                                                    const std::filesystem::path& root);

}  // namespace quorv::configuration
