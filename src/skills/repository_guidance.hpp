#pragma once

// The repository structure guidance of a Python target: the built-in
// repository section cut to the structures its active core rules establish
// and filled in with its own roots, tests, tooling and limits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skills/guidance_lines.hpp"
#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// Empty when the target does not establish the repository structure.
support::Result<GuidanceLines> render_role_guidance(const SkillContext& context);

support::Result<GuidanceLines> render_tooling_guidance(const catalogue::RuleList& catalogue);

support::Result<std::uint32_t> effective_role_threshold(const SkillContext& context, std::string_view role,
                                                        std::string_view threshold);

support::Result<std::vector<std::string>> rule_constraint_values(const catalogue::RuleList& rules,
                                                                 std::string_view code, std::string_view constraint);

}  // namespace quorv::skills
