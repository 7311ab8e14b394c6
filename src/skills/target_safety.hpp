#pragma once

// Observing skill paths as snapshots, refusing paths through which a write
// could land elsewhere, and deciding whether an existing skill directory
// may be overwritten. Nothing here changes the disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "skills/install_plan.hpp"
#include "support/result.hpp"

namespace quorv::skills {

struct SkillTargetStamp {
    std::uint64_t identity_a = 0;
    std::uint64_t identity_b = 0;
    std::uint64_t length = 0;
    std::optional<std::uint64_t> modified;

    friend bool operator==(const SkillTargetStamp&, const SkillTargetStamp&) = default;
};

// What one path held and looked like at one moment; all optional fields are
// absent when nothing existed there.
struct SkillTargetSnapshot {
    std::filesystem::path path;
    std::optional<std::string> content;
    std::optional<std::uint32_t> mode;
    std::optional<SkillTargetStamp> stamp;

    friend bool operator==(const SkillTargetSnapshot&, const SkillTargetSnapshot&) = default;
};

// Content, mode and stamp equal; the path is not compared.
bool same_file_state(const SkillTargetSnapshot& a, const SkillTargetSnapshot& b);

struct SkillOwnershipRequest {
    std::filesystem::path skill_dir;
    std::string owner;
    std::string identity;
    std::vector<OwnedSkillLocation> owned_locations;
    bool project_skill = false;
    bool force = false;
};

support::Result<SkillTargetSnapshot> capture_skill_target_snapshot(const std::filesystem::path& path);
support::Status verify_skill_target_unchanged(const SkillTargetSnapshot& expected);
// Every existing ancestor must be a real directory.
support::Status check_skill_target_ancestors(const std::filesystem::path& path);
support::Status check_skill_target_directory(const std::filesystem::path& path);
// A sibling of the identity directory whose name differs only by case.
support::Result<std::optional<std::filesystem::path>> find_skill_case_collision(
    const std::filesystem::path& skill_file);
// The regular files beneath a directory, sorted by path; empty when it
// does not exist yet.
support::Result<std::vector<SkillTargetSnapshot>> check_skill_target_paths(const std::filesystem::path& directory);
support::Result<std::vector<SkillTargetSnapshot>> check_skill_file_ownership(const SkillOwnershipRequest& request);
// A generated skill written before ownership markers existed.
bool is_unowned_generated_skill(std::string_view content);
// The snapshot of a legacy or standalone skill file that is this project's
// to remove; nothing when it is not.
support::Result<std::optional<SkillTargetSnapshot>> recognize_owned_skill_file(const std::filesystem::path& path,
                                                                               const std::string& owner,
                                                                               const std::string& identity);

std::string unsafe_target_error(const std::filesystem::path& path);
std::string changed_target_error(const std::filesystem::path& path);

}  // namespace quorv::skills
