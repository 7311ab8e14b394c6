#pragma once

#include "skills/skill_context.hpp"

namespace quorv::commands {

// What a skills run gets from above: the companion's metadata host for
// configurations with custom rules.
skills::SkillServices skill_services();

}  // namespace quorv::commands
