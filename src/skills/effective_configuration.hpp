#pragma once

// The "## Effective Project Configuration" section of a target's SKILL.md:
// the configuration really in effect, in fixed orders and one JSON form.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "skills/guidance_lines.hpp"
#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

support::Result<GuidanceLines> render_effective_configuration(const SkillContext& context);

// The text under the project prefix ("{prefix}/{text}"), unchanged without one.
std::string prefix_project_path(const SkillContext& context, const std::string& text);

// Sorted and written as a spaced JSON array of strings.
std::string render_text_list(std::vector<std::string> texts);

}  // namespace quorv::skills
