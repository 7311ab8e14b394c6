#pragma once

// The custom-rule settings of a web or Rust target, handed to its host on
// the command line, so that the host never parses the configuration file
// (its TOML reader costs a host as much as the rest of its start).

#include <filesystem>
#include <optional>
#include <string>

#include "configuration/configuration.hpp"

namespace quorv::hosts {

// Compact JSON of the target's name, analyzer, configuration directory,
// root, rule paths and modules and selectors; nothing where only the file
// can tell the host what it reads there: the options of custom rules (the
// file's key order, its dates and times) and the unnamed legacy target.
std::optional<std::string> announced_rule_settings(const configuration::Configuration& configuration,
                                                   const std::filesystem::path& configuration_directory);

}  // namespace quorv::hosts
