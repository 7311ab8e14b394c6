#pragma once

// Hand-written project skills: bundles below `.ai/knowledge/repo/skills`
// of the target root, read whole into memory with every safety rule.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

inline constexpr std::uint32_t kReadOnlyMode = 0444;
inline constexpr std::uint32_t kWritableMode = 0666;

struct ProjectSkillFile {
    // Relative to the bundle directory.
    std::filesystem::path path;
    std::string content;
    std::uint32_t mode = kWritableMode;
};

struct ProjectSkill {
    std::string name;
    // Sorted by path.
    std::vector<ProjectSkillFile> files;
};

support::Result<std::vector<ProjectSkill>> discover_project_skills(const SkillContext& context);

// Full paths of a directory's entries, sorted by path; the error is the
// system's text.
support::Result<std::vector<std::filesystem::path>> list_directory_sorted(const std::filesystem::path& directory,
                                                                          bool follow_links = false);

// True for "SKILL.md" directly in the bundle, not in a subdirectory.
bool is_top_level_skill_file(const std::filesystem::path& relative);

}  // namespace quorv::skills
