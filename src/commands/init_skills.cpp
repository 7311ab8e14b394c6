/*
 * Runs the skills sync for `init` with default options and hands its outcome or error back.
 */
#include "commands/init_skills.hpp"

#include "commands/skill_services.hpp"
#include "skills/skills_run.hpp"

namespace quorv::commands {

support::Result<std::optional<model::CommandOutcome>> sync_init_skills(const std::filesystem::path& root) {
    auto outcome = skills::run_skills_sync(root, reporting::SkillsOptions{}, true, skill_services());
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // On success the optional is always filled; a failure travels as the error.
    return std::optional<model::CommandOutcome>(std::move(*outcome));
}

}  // namespace quorv::commands
