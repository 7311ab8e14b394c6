#pragma once

// The options of `quorv skills`: argparse wording, any unambiguous prefix of
// a long option, values attached with "=".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quorv::reporting {

// The agent targets in their default order.
enum class SkillTarget { Opencode, Claude, Agents };

// "opencode", "claude" or "agents".
std::string_view skill_target_name(SkillTarget target);

struct SkillsOptions {
    // In the order of the `--target` options, repetitions kept.
    std::vector<SkillTarget> targets;
    std::optional<std::string> install_root;
    std::optional<std::string> config_target;
    bool global = false;
    bool force = false;
    bool check = false;
    bool help = false;
};

support::Result<SkillsOptions> parse_skills_options(const std::vector<std::string>& arguments);

// The help text, every line ending with a newline.
std::string_view skills_usage_text();

}  // namespace quorv::reporting
