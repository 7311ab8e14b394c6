#pragma once

// The dead-code settings of a Python target, built from its configuration.

#include <filesystem>

#include "configuration/configuration.hpp"
#include "facts/dead_code_settings.hpp"

namespace quorv::check {

// Disabled: nothing read. Enabled: the configured roots, the pyproject entry
// points of the target root and the loaded configuration file's path.
facts::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                 const std::filesystem::path& repository_root,
                                                 const std::filesystem::path& target_root);

}  // namespace quorv::check
