#pragma once

// Fixed guidance sections that the target and aggregate documents share.

#include "skills/guidance_lines.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// The dupes advice followed by the `duplicated_code` guidance.
support::Result<GuidanceLines> render_review_guidance();

GuidanceLines render_dead_code_guidance();

// The custom-rule test guidance with "{minimum}" standing for the minimum.
GuidanceLines custom_rule_test_lines();

}  // namespace quorv::skills
