#pragma once

// The custom-rule settings of a web or Rust target, handed to its host on
// the command line, so that the host never parses the configuration file
// (its TOML reader costs a host as much as the rest of its start).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configuration/configuration.hpp"

namespace quorv::hosts {

// Compact JSON of the target's name, analyzer, configuration directory,
// root, rule paths and modules and selectors; nothing where only the file
// can tell the host what it reads there: the options of custom rules (the
// file's key order, its dates and times) and the unnamed legacy target.
std::optional<std::string> announced_rule_settings(const configuration::Configuration& configuration,
                                                   const std::filesystem::path& configuration_directory);

// For the custom-check host: a compact JSON object from target name to
// those settings, for each named target that can be announced ("{}" when
// none can, or when they would not fit into one environment variable).
std::string announced_custom_check_rules(const std::vector<configuration::LoadedConfiguration>& targets,
                                         const std::vector<std::string>& names);

}  // namespace quorv::hosts
