#pragma once

// Finding the Python source files beneath root directories. Nothing is read
// or parsed; entries come in the walker's order, unsorted.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorv::python {

struct DiscoveredPythonFile {
    // The root joined with the entry's path below it, as the walk produced it.
    std::filesystem::path path;
    // Absent when the entry could not be made canonical.
    std::optional<std::filesystem::path> canonical_path;
    // The components of `canonical_path` below the root as given; absent when
    // it does not lie beneath that root.
    std::optional<std::vector<std::string>> components;
};

// One list per root, in the order of the roots.
std::vector<std::vector<DiscoveredPythonFile>> discover_python_files(const std::vector<std::filesystem::path>& roots);

// Every entry named "*.py" at or beneath `root` (directories included), the
// root first. Symbolic links below the root are listed but not entered.
std::vector<DiscoveredPythonFile> walk_python_root(const std::filesystem::path& root);

// One text per component: the root directory as a single backslash, "."
// and ".." as written, names as they are.
std::vector<std::string> relative_path_components(const std::filesystem::path& path);

}  // namespace quorv::python
