/*
 * Turns an install plan into one transaction of files to write and files to remove, then tidies up
 * the directories left empty. Generated skills, project skills, stale project skills and owned
 * leftovers are worked through in that order, each adding to a shared record of snapshots. An
 * error in any of these steps returns before the transaction starts. Files to remove are keyed by
 * path, so a path found by several steps is removed once. Directories are pruned last, because
 * they can be empty only after the files are gone.
 */
#include "skills/skill_installation.hpp"

#include <algorithm>
#include <set>

#include "skills/skill_identity.hpp"
#include "skills/skill_markers.hpp"
#include "skills/skill_transaction.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// Used only when the snapshot of the target carries no mode; otherwise that mode is kept.
constexpr std::uint32_t kGeneratedFileMode = 0644;

using ListedFiles = std::map<fs::path, SkillTargetSnapshot>;

// Gives lookup by path and iteration in path order. Should a path occur twice, the later snapshot
// wins.
ListedFiles index_by_path(std::vector<SkillTargetSnapshot> files) {
    ListedFiles index;
    for (SkillTargetSnapshot& file : files) index.insert_or_assign(file.path, std::move(file));
    return index;
}

// Collects the work without touching the disk. `updated` grows together with `publications`, so
// both list the same files in the same order.
struct Installation {
    std::vector<SkillPublication> publications;
    SkillRemovals removals;
    std::vector<fs::path> updated;

    // The snapshot the ownership decision saw, else a fresh capture.
    support::Result<SkillTargetSnapshot> planned_snapshot(const ListedFiles& listed, const fs::path& target) {
        // The capture is made even when a listed snapshot exists, so its failure stops the
        // installation either way. The listed one is then preferred, because the transaction
        // should start from the state on which ownership was decided. It is copied, which leaves
        // the index complete for the caller's later pass.
        auto fresh = capture_skill_target_snapshot(target);
        if (!fresh) return std::unexpected(std::move(fresh.error()));
        if (auto found = listed.find(target); found != listed.end()) return found->second;
        return std::move(*fresh);
    }

    void publish(SkillTargetSnapshot snapshot, std::string content, std::uint32_t mode) {
        // The path must be copied before the next line moves the snapshot away.
        updated.push_back(snapshot.path);
        publications.push_back(SkillPublication{std::move(snapshot), std::move(content), mode});
    }

    void remove(SkillTargetSnapshot snapshot) {
        // Copied first, since the key is needed after the snapshot has been moved.
        const fs::path path = snapshot.path;
        removals.insert_or_assign(path, std::move(snapshot));
    }
};

support::Status add_generated_skills(const SkillInstallPlan& plan, const std::string& stamped, bool force,
                                     Installation& installation) {
    for (const fs::path& target : plan.target_paths) {
        const fs::path skill_dir = target.parent_path();
        // The root directory is its own parent, so this rejects "/" as well as a bare file name.
        if (skill_dir.empty() || skill_dir == target) return support::fail("Skill target has no parent.");
        // Comes before anything is recorded for this directory, so a refused ownership check adds
        // no work for it.
        auto listed = check_skill_file_ownership(
            SkillOwnershipRequest{skill_dir, plan.owner, plan.context.identity, plan.owned_locations, false, force});
        if (!listed) return std::unexpected(std::move(listed.error()));
        ListedFiles index = index_by_path(std::move(*listed));
        auto snapshot = installation.planned_snapshot(index, target);
        if (!snapshot) return std::unexpected(std::move(snapshot.error()));
        // Keeps the permissions of an existing file: one at 0600 stays at 0600, while a target
        // without a recorded mode gets 0644. Read here because the snapshot is moved in the next
        // statement.
        const std::uint32_t mode = snapshot->mode.value_or(kGeneratedFileMode);
        installation.publish(std::move(*snapshot), stamped, mode);
        // A generated skill consists of the target file alone, so every other file the ownership
        // check listed is removed.
        for (auto& [path, file] : index) {
            if (path != target) installation.remove(std::move(file));
        }
    }
    return {};
}

support::Status add_project_skills(const SkillInstallPlan& plan, bool force, Installation& installation) {
    for (const PlannedProjectSkill& skill : plan.project_skills) {
        auto listed = check_skill_file_ownership(
            SkillOwnershipRequest{skill.destination, plan.owner, skill.name, {}, true, force});
        if (!listed) return std::unexpected(std::move(listed.error()));
        ListedFiles index = index_by_path(std::move(*listed));
        auto stamped = publish_project_skill_marker(plan.context, ProjectSkill{skill.name, skill.files});
        if (!stamped) return std::unexpected(std::move(stamped.error()));
        // Collects the destinations of this skill's files. Listed files outside this set belonged
        // to an earlier state of the skill and are removed below.
        std::set<fs::path> planned;
        for (const ProjectSkillFile& file : skill.files) {
            const fs::path target = skill.destination / file.path;
            planned.insert(target);
            auto snapshot = installation.planned_snapshot(index, target);
            if (!snapshot) return std::unexpected(std::move(snapshot.error()));
            // Only the top-level skill file carries the ownership marker; the others are written
            // exactly as planned. The mode comes from the plan, not from the file already in
            // place.
            installation.publish(std::move(*snapshot), is_top_level_skill_file(file.path) ? *stamped : file.content,
                                 file.mode);
        }
        for (auto& [path, file] : index) {
            if (!planned.contains(path)) installation.remove(std::move(file));
        }
    }
    return {};
}

support::Status add_owned_leftovers(const SkillInstallPlan& plan, Installation& installation) {
    for (const fs::path& legacy : plan.legacy_paths) {
        auto owned = recognize_owned_skill_file(legacy, plan.owner, plan.context.identity);
        if (!owned) return std::unexpected(std::move(owned.error()));
        // An empty result means the file was not recognised as owned, and it is then left where it
        // is.
        if (*owned) installation.remove(std::move(**owned));
    }
    for (const OwnedSkillLocation& location : plan.owned_locations) {
        // A location that is also a target is being published by this same installation, so it
        // must not be recorded for removal too.
        if (std::find(plan.target_paths.begin(), plan.target_paths.end(), location.path) != plan.target_paths.end())
            continue;
        // Checked against the owner and identity recorded for the location, which may differ from
        // those of the plan.
        auto owned = recognize_owned_skill_file(location.path, location.owner, location.identity);
        if (!owned) return std::unexpected(std::move(owned.error()));
        if (*owned) installation.remove(std::move(**owned));
    }
    return {};
}

bool is_stale_project_skill(const SkillInstallPlan& plan, std::string_view content, const Ownership& marker,
                            const std::string& lowered_name) {
    // The marker must name the directory it lies in. A skill copied to a directory with another
    // name therefore does not count as stale.
    if (!has_project_skill_marker(content) || marker.identity != lowered_name) return false;
    // Another owner's marker is accepted only under schema 1, and only while the fingerprint still
    // matches the content, so an edited file of that kind is kept.
    return marker.owner == plan.owner || (marker.schema == 1 && content_fingerprint_matches(content, marker));
}

bool is_real_directory(const fs::path& path) {
    auto metadata = own_metadata(path);
    return metadata && metadata->directory && !metadata->link;
}

// Every real directory below `root`, links not followed, unreadable entries skipped.
void collect_directories(const fs::path& root, std::vector<fs::path>& directories) {
    auto entries = list_directory_entries(root);
    if (!entries) return;
    for (const fs::path& entry : *entries) {
        // Skipping links keeps the walk below `root` and prevents endless recursion through a link
        // to a parent.
        if (!is_real_directory(entry)) continue;
        directories.push_back(entry);
        collect_directories(entry, directories);
    }
}

// The root counts as a component: "/s/a" has three and "/s/a/b" has four.
std::size_t component_count(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

}  // namespace

// Takes the removals gathered so far and returns them with the stale files added, so the caller
// must put the result back in place of its own map.
support::Result<StaleProjectSkills> collect_stale_project_skills(const SkillInstallPlan& plan, SkillRemovals removals) {
    // Names are compared in ASCII lower case, so a directory that differs from a current skill
    // only in case is not taken for a stale one.
    std::set<std::string> current{ascii_lower(plan.context.identity)};
    for (const PlannedProjectSkill& skill : plan.project_skills) current.insert(ascii_lower(skill.name));
    // Targets that share a skills directory lead to a single scan of it.
    std::set<fs::path> skills_directories;
    for (const fs::path& target : plan.target_paths) {
        auto directory = skills_directory_of(target);
        if (!directory) return std::unexpected(std::move(directory.error()));
        skills_directories.insert(std::move(*directory));
    }
    StaleProjectSkills stale{std::move(removals), {}};
    for (const fs::path& directory : skills_directories) {
        // A directory that cannot be examined, for instance because it does not exist yet, has
        // nothing to scan and is no error.
        if (!followed_metadata(directory)) continue;
        if (auto safe = check_skill_target_directory(directory); !safe) return std::unexpected(safe.error());
        auto entries = list_directory_sorted(directory);
        if (!entries) return std::unexpected(std::move(entries.error()));
        for (const fs::path& entry : *entries) {
            const std::string name = entry.filename().string();
            const std::string lowered = ascii_lower(support::unicode::is_valid_utf8(name) ? name : std::string());
            if (current.contains(lowered) || !is_directory_following_links(entry)) continue;
            auto skill = capture_skill_target_snapshot(entry / "SKILL.md");
            if (!skill) return std::unexpected(std::move(skill.error()));
            // Without a SKILL.md content there is no marker to prove where the directory came
            // from, so it is passed over.
            if (!skill->content) continue;
            const std::optional<Ownership> marker = read_ownership_marker(*skill->content);
            if (!marker || !is_stale_project_skill(plan, *skill->content, *marker, lowered)) continue;
            stale.directories.push_back(entry);
            // Once the marker marks a skill as stale, the files listed for its whole directory go,
            // not just SKILL.md. An error here stops the installation.
            auto files = check_skill_target_paths(entry);
            if (!files) return std::unexpected(std::move(files.error()));
            for (SkillTargetSnapshot& file : *files) {
                const fs::path path = file.path;
                stale.removals.insert_or_assign(path, std::move(file));
            }
        }
    }
    return stale;
}

// Must run after the transaction, when the removed files are gone. It relies on `remove_directory`
// failing for a directory that is not empty: one that still holds some file survives, and the
// ignored results are expected.
void prune_empty_skill_directories(const SkillInstallPlan& plan, const std::vector<fs::path>& stale,
                                   SkillFileOperations& operations) {
    // The set handles each root once even if it is both a skill destination and the parent of a
    // legacy file.
    std::set<fs::path> roots(stale.begin(), stale.end());
    for (const PlannedProjectSkill& skill : plan.project_skills) roots.insert(skill.destination);
    for (const fs::path& legacy : plan.legacy_paths) roots.insert(legacy.parent_path());
    for (const OwnedSkillLocation& location : plan.owned_locations) roots.insert(location.path.parent_path());
    for (const fs::path& root : roots) {
        // Nothing is removed through a link.
        if (!is_real_directory(root)) continue;
        std::vector<fs::path> directories;
        collect_directories(root, directories);
        // Deepest first, because a directory can be removed only after its subdirectories:
        // "/s/a/b" with four components goes before "/s/a" with three. The collected order has
        // parents first.
        std::stable_sort(directories.begin(), directories.end(),
                         [](const fs::path& a, const fs::path& b) { return component_count(a) > component_count(b); });
        for (const fs::path& directory : directories) (void)operations.remove_directory(directory);
        (void)operations.remove_directory(root);
    }
}

support::Result<std::vector<fs::path>> install_skill_files(const SkillInstallPlan& plan,
                                                           const std::string& stamped_skill, bool force,
                                                           SkillFileOperations& operations) {
    // Filled by all the planning steps below; `operations` is not used before the transaction.
    Installation installation;
    if (auto added = add_generated_skills(plan, stamped_skill, force, installation); !added)
        return std::unexpected(added.error());
    if (auto added = add_project_skills(plan, force, installation); !added) return std::unexpected(added.error());
    std::vector<fs::path> stale_directories;
    // Without discovery the plan's list of project skills says nothing about which ones still
    // exist, and installed skills missing from it would be taken for stale.
    if (plan.project_skills_discovered) {
        // The map is moved out and comes back enlarged. On an error it is lost, which does no harm
        // because the function returns.
        auto stale = collect_stale_project_skills(plan, std::move(installation.removals));
        if (!stale) return std::unexpected(std::move(stale.error()));
        installation.removals = std::move(stale->removals);
        stale_directories = std::move(stale->directories);
    }
    if (auto added = add_owned_leftovers(plan, installation); !added) return std::unexpected(added.error());

    std::vector<SkillTargetSnapshot> removals;
    // The map yields the removals in path order, each path once.
    for (auto& [path, snapshot] : installation.removals) removals.push_back(std::move(snapshot));
    if (auto done = run_skill_transaction(std::move(installation.publications), std::move(removals), operations); !done)
        return std::unexpected(done.error());
    prune_empty_skill_directories(plan, stale_directories, operations);
    // Holds the published paths, generated skills before project skills. Removed files are not
    // reported.
    return std::move(installation.updated);
}

}  // namespace quorv::skills
