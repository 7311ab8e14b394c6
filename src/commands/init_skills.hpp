#pragma once

// The skills installation that `init` runs after writing the
// configuration.

#include <filesystem>
#include <optional>

#include "model/command_outcome.hpp"
#include "support/result.hpp"

namespace quorv::commands {

// The outcome of the skills installation for the repository, with the
// default options: all agent targets, the default install root.
support::Result<std::optional<model::CommandOutcome>> sync_init_skills(const std::filesystem::path& root);

}  // namespace quorv::commands
