#pragma once

// The write path of `quorv skills`: what to publish and what to remove,
// decided file by file and handed in one piece to the staged transaction.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "skills/install_plan.hpp"
#include "skills/skill_file_system.hpp"
#include "skills/target_safety.hpp"
#include "support/result.hpp"

namespace quorv::skills {

using SkillRemovals = std::map<std::filesystem::path, SkillTargetSnapshot>;

// The paths reported as updated, in publication order.
support::Result<std::vector<std::filesystem::path>> install_skill_files(
    const SkillInstallPlan& plan, const std::string& stamped_skill, bool force,
    SkillFileOperations& operations = posix_skill_file_operations());

struct StaleProjectSkills {
    SkillRemovals removals;
    std::vector<std::filesystem::path> directories;
};

// Published project skills of this project whose source is gone.
support::Result<StaleProjectSkills> collect_stale_project_skills(const SkillInstallPlan& plan, SkillRemovals removals);

void prune_empty_skill_directories(const SkillInstallPlan& plan, const std::vector<std::filesystem::path>& stale,
                                   SkillFileOperations& operations);

}  // namespace quorv::skills
