#include "commands/init_skills.hpp"

namespace quorv::commands {

support::Result<std::optional<model::CommandOutcome>> sync_init_skills(const std::filesystem::path&) {
    return std::optional<model::CommandOutcome>();
}

}  // namespace quorv::commands
