#pragma once

// `init` never overwrites a configuration: finding the one that already
// governs the repository directory, and the answer init then gives.

#include <filesystem>
#include <optional>

#include "model/command_outcome.hpp"
#include "reporting/init_options.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// `quorv.toml`, or a `pyproject.toml` with a `[tool.quorv]` entry, in
// `root` itself; no upward search.
support::Result<std::optional<std::filesystem::path>> find_existing_configuration(const std::filesystem::path& root);

// The nothing-to-do outcome, or the refusal when the file is not usable or
// explicit options were given.
model::CommandResult refuse_existing_configuration(const std::filesystem::path& path,
                                                   const reporting::InitOptions& options);

}  // namespace quorv::configuration
