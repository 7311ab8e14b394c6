#pragma once

// The checks of a target's runtime roots, test paths and tooling paths
// before any source is read from them.

#include <filesystem>

#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Every entry inside the target, every runtime root an existing directory,
// the three groups disjoint and claiming distinct import packages. With
// `roots_are_positional`, a runtime root may also name one existing file:
// the user asked to check just that file.
support::Status resolve_policy_roots(const std::filesystem::path& target_root,
                                     const configuration::Configuration& configuration,
                                     bool roots_are_positional = false);

}  // namespace quorv::check
