#pragma once

// What `init` will write: a preset target, the detected targets, legacy
// top-level keys for an existing codebase, or a new package scaffold.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/init_detection.hpp"
#include "configuration/target_block.hpp"
#include "reporting/init_options.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

struct InitPlan {
    // The legacy top-level keys; all empty when `targets` is not.
    std::vector<std::string> roots;
    std::vector<std::string> tests;
    std::vector<std::string> tooling;
    std::vector<TargetBlock> targets;
    // Present only when the empty-repository scaffold was created.
    std::optional<std::string> package_identifier;

    friend bool operator==(const InitPlan&, const InitPlan&) = default;
};

// Creates `src` for the preset and the scaffold for an empty repository.
support::Result<InitPlan> plan_init_configuration(const std::filesystem::path& root,
                                                  const reporting::InitOptions& options,
                                                  const InitDetection& detection);

// Creates src/<identifier>/__init__.py and tests/.gitkeep; what was
// created before a failure stays.
support::Result<InitPlan> initialize_empty_repository(const std::filesystem::path& root,
                                                      const reporting::InitOptions& options);

// ASCII letters lowered, digits and "_" kept, runs of anything else as one
// "_", "_" stripped from both ends, a leading digit prefixed with "_".
support::Result<std::string> normalize_project_identifier(std::string_view name);

}  // namespace quorv::configuration
