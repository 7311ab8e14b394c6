#pragma once

// The project inputs of a TypeScript or Svelte target: its configuration
// chain and its target-local dependency files (package.json, the Svelte
// configuration, the configured shadcn and OpenAPI documents). Their digests
// enter the target identity, so editing any of them changes the run.

#include <filesystem>
#include <vector>

#include "analysis/prepared_target.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::web_rules {

// Sorted by repository path.
support::Result<std::vector<analysis::ProjectInput>> resolve_web_target_roots(
    const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
    const configuration::Configuration& configuration);

}  // namespace quorv::web_rules
