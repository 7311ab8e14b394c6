#pragma once

// The custom rule files of a web or Rust target: a change to them changes
// what the target's check reports.

#include <filesystem>
#include <vector>

#include "check/preparation/prepared_check.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::check {

// The files named by `rule_paths` (a file whatever its extension, the ".py"
// files below a directory) and the ".py" files of the top-level package of
// each `rule_modules` entry inside the target, in discovery order. Entries
// that are missing or leave the target add nothing.
support::Result<std::vector<analysis::ProjectInput>> discover_custom_rule_inputs(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration);

}  // namespace quorv::check
