#pragma once

// The advice init prints for configured roots that hold Python code in
// directories without an `__init__.py`.

#include <filesystem>
#include <string>
#include <vector>

namespace quorv::configuration {

// Repository-relative directory texts, byte-wise ascending, each once.
std::vector<std::string> find_implicit_namespace_packages(const std::filesystem::path& root,
                                                          const std::vector<std::string>& configured_roots);

// The empty text for an empty list; at most ten directories are listed.
std::string render_namespace_package_advice(const std::vector<std::string>& directories);

}  // namespace quorv::configuration
