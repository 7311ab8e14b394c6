#pragma once

// Where a finding's fault points, in the frame the report and exceptions
// read: relative to the repository root.

#include <filesystem>
#include <string>

namespace quorv::analysis {

// The target root joined with `path` (an absolute path stays), written
// relative to the repository root: "." for the root itself, the whole path
// with "/" separators when it lies outside.
std::string fault_path(const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
                       const std::string& path);

}  // namespace quorv::analysis
