#pragma once

// The `.gitignore` that init writes into an empty repository.

#include <string>

namespace quorv::configuration {

// The widely used template for Python projects; every line ends in CR LF
// and nothing of it mentions the cache directory.
const std::string& python_gitignore_template();

}  // namespace quorv::configuration
