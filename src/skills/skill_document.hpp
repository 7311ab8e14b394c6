#pragma once

// The generated SKILL.md of a project: the single-target document of one
// analyzer target, or the aggregate document that embeds every target's.

#include <string>

#include "skills/guidance_lines.hpp"
#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

support::Result<std::string> render_skill_markdown(const SkillContext& context);

// The complete single-target document.
support::Result<std::string> render_target_guidance(const SkillContext& context);

// Every line beginning "##" gets two more number signs.
GuidanceLines demote_guidance_headings(const GuidanceLines& lines);

}  // namespace quorv::skills
