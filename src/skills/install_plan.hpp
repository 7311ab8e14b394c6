#pragma once

// Every path a skills run touches, fixed before anything is rendered or
// written.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reporting/skills_options.hpp"
#include "skills/project_skills.hpp"
#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

struct PlannedProjectSkill {
    std::filesystem::path destination;
    std::string name;
    std::vector<ProjectSkillFile> files;
};

// Where a per-target skill of an aggregate project installs on its own.
struct OwnedSkillLocation {
    std::filesystem::path path;
    std::string identity;
    std::string owner;
};

struct SkillInstallPlan {
    SkillContext context;
    std::vector<std::filesystem::path> target_paths;
    std::vector<PlannedProjectSkill> project_skills;
    std::vector<std::filesystem::path> legacy_paths;
    std::vector<OwnedSkillLocation> owned_locations;
    std::string owner;
    bool project_skills_discovered = false;
};

support::Result<SkillInstallPlan> plan_skill_installation(
    const SkillContext& context, const reporting::SkillsOptions& options,
    const std::optional<std::vector<ProjectSkill>>& project_skills);

// base / target directory / "skills" / identity / "SKILL.md".
support::Result<std::filesystem::path> skill_target_path(reporting::SkillTarget target, bool global,
                                                         const std::optional<std::filesystem::path>& home,
                                                         const SkillContext& context);

// The skills directory of a skill file: the parent of its parent.
support::Result<std::filesystem::path> skills_directory_of(const std::filesystem::path& skill_file);

}  // namespace quorv::skills
