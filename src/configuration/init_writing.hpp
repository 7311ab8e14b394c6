#pragma once

// Writing init's plan: the `quorv.toml` text, checked before it is written,
// and the cache entry of `.gitignore`.

#include <filesystem>
#include <optional>
#include <string>

#include "configuration/init_planning.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The explicit `[targets.<name>]` form when the plan has targets, otherwise
// the legacy top-level keys.
support::Result<std::string> init_configuration_text(const InitPlan& plan);

// The new `.gitignore` bytes from the current ones (nothing: no file).
std::string updated_gitignore(const std::optional<std::string>& current, bool scaffold_created);

// Both files go through the staged write: `quorv.toml` only while it still
// does not exist, `.gitignore` only while it is as it was read.
support::Status write_init_configuration(const std::filesystem::path& root, const InitPlan& plan,
                                         bool scaffold_created);

}  // namespace quorv::configuration
