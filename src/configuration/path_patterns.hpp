#pragma once

// Checks of configured path globs, target roots and root lists.

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quorv::configuration {

// Every alternative of `pattern` must be a repository-relative POSIX glob:
// no leading, trailing or doubled "/", no backslash, no "?", "[" or "]", no
// empty, "." or ".." segment, "**" only as a whole segment and never twice
// in a row. Fails with the expansion's message or
// "{label} must be a repository-relative POSIX glob: {pattern}.".
support::Status validate_path_glob(std::string_view pattern, std::string_view label);

// The root with "\" read as "/", "." segments dropped and ".." applied;
// "." when nothing is left.
support::Result<std::string> normalize_target_root(std::string_view target_name, std::string_view root);

// No entry may equal another or lie inside it, compared by "/" segments.
support::Status validate_root_list(std::vector<std::string> roots);

}  // namespace quorv::configuration
