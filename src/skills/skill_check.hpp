#pragma once

// Whether the skill files on disk are exactly what an installation would
// leave there, found without writing anything.

#include <filesystem>
#include <string_view>
#include <vector>

#include "skills/install_plan.hpp"
#include "support/result.hpp"

namespace quorv::skills {

enum class SkillProblemKind { Stale, Missing, Divergent, MalformedMarker, Collision };

// "stale", "missing", "divergent", "malformed-marker" or "collision".
std::string_view skill_problem_word(SkillProblemKind kind);

struct SkillCheckProblem {
    std::filesystem::path path;
    SkillProblemKind kind = SkillProblemKind::Stale;

    friend bool operator==(const SkillCheckProblem&, const SkillCheckProblem&) = default;
};

struct SkillCheckReport {
    std::vector<std::filesystem::path> current;
    std::vector<SkillCheckProblem> problems;
};

// `full`: render and compare bytes, examine project skills; otherwise only
// ask whether installed files of this project are out of date.
support::Result<SkillCheckReport> check_skill_files(const SkillInstallPlan& plan, bool full);

}  // namespace quorv::skills
