#pragma once

// The dead-code settings of a Python target, built from its configuration.

#include <filesystem>

#include "configuration/configuration.hpp"
#include "python/dead_code_settings.hpp"
#include "python_rules/project/pyproject_entry_points.hpp"

namespace quorv::python_rules {

// Disabled: nothing read. Enabled: the configured roots, the pyproject entry
// points of the target root and the loaded configuration file's path.
python::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                  const std::filesystem::path& repository_root,
                                                  const std::filesystem::path& target_root);

// The same with the target's pyproject entry points already read.
python::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                  const std::filesystem::path& repository_root,
                                                  const std::vector<PyprojectEntryPoint>& entry_points);

}  // namespace quorv::python_rules
