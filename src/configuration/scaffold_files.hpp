#pragma once

// Direct creation of the few directories and empty files of init's
// scaffold, below the repository root without following any link.

#include <filesystem>
#include <string_view>

#include "support/result.hpp"

namespace quorv::configuration {

// Creates "/"-separated `relative` below `root` with its missing parents;
// an existing directory is fine, a link in any component is refused.
support::Status create_directory_below(const std::filesystem::path& root, std::string_view relative);

// Creates an empty file; an existing file keeps its content.
support::Status create_empty_file_below(const std::filesystem::path& root, std::string_view relative);

}  // namespace quorv::configuration
