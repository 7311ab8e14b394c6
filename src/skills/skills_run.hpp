#pragma once

// One skills run, shared by `quorv skills`, `init` and the staleness note
// of `check`: context, project skills, plan, then installation or check.

#include <filesystem>
#include <optional>
#include <string>

#include "model/command_outcome.hpp"
#include "reporting/skills_options.hpp"
#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// `full` is false for the probe of `check`: no project skills, no
// rendering, and a short note instead of the report.
model::CommandResult run_skills_sync(const std::filesystem::path& working_directory,
                                     const reporting::SkillsOptions& options, bool full,
                                     const SkillServices& services = {});

// The out-of-date note for `check`, possibly empty.
support::Result<std::string> check_skills_status(const std::filesystem::path& working_directory,
                                                 const std::optional<std::string>& target,
                                                 const SkillServices& services = {});

// The same over the configuration the check has loaded.
support::Result<std::string> check_skills_status(const std::filesystem::path& working_directory,
                                                 const std::optional<std::string>& target, LoadedSkillTargets loaded,
                                                 const SkillServices& services = {});

}  // namespace quorv::skills
