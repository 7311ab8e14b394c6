#pragma once

// The skills installation that `init` runs after writing the
// configuration.

#include <filesystem>
#include <optional>

#include "model/command_outcome.hpp"
#include "support/result.hpp"

namespace quorv::commands {

// The outcome of the skills run for the repository, or nothing while this
// build has no skills installer; init then reports no skills block.
support::Result<std::optional<model::CommandOutcome>> sync_init_skills(const std::filesystem::path& root);

}  // namespace quorv::commands
