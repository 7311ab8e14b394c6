#pragma once

// The one place where skill installation changes the disk: new content is
// staged beside its target, flushed and published by a hard link; a
// replaced file is moved aside first and a removed file only deleted once
// everything else has succeeded. Any failure undoes the transaction's own
// changes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "skills/skill_file_system.hpp"
#include "skills/target_safety.hpp"
#include "support/result.hpp"

namespace quorv::skills {

struct SkillPublication {
    // The target as found when the installation was planned.
    SkillTargetSnapshot snapshot;
    std::string content;
    // The new file is read-only exactly when no write bit is set.
    std::optional<std::uint32_t> mode;
};

support::Status run_skill_transaction(std::vector<SkillPublication> publications,
                                      std::vector<SkillTargetSnapshot> removals,
                                      SkillFileOperations& operations = posix_skill_file_operations());

// A free name ".quorv-<label>-<pid>-ThreadId(<n>)-<attempt>" beside `file`,
// none of `reserved`.
support::Result<std::filesystem::path> allocate_skill_staging_path(
    const std::filesystem::path& file, std::string_view label, const std::set<std::filesystem::path>& reserved = {});

}  // namespace quorv::skills
