#pragma once

// The report of `init` after the configuration is written: summary,
// namespace-package advice, the drift measured by a check, the skills
// installation and the next steps.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configuration/init_planning.hpp"
#include "model/command_outcome.hpp"
#include "reporting/init_options.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// The commands init runs belong to higher layers and are passed in.
struct InitServices {
    // The check entry, run with the repository root as current directory.
    std::function<model::CommandResult(const std::vector<std::string>& arguments)> run_check;
    // The skills installation for the repository; nothing when there is
    // no installer to run.
    std::function<support::Result<std::optional<model::CommandOutcome>>(const std::filesystem::path& root)> sync_skills;
};

// True when `--skills` was given, or neither switch was given with `--yes`.
bool init_installs_skills(const reporting::InitOptions& options);

model::CommandResult run_init_workflow(const std::filesystem::path& root, const reporting::InitOptions& options,
                                       const InitPlan& plan, const InitServices& services);

}  // namespace quorv::configuration
