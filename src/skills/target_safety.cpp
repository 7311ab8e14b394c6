/*
 * Decides whether a skill file or bundle may be written, by examining the disk without changing
 * it. Targets are captured as snapshots of content, mode and stamp, and
 * verify_skill_target_unchanged captures them again to notice a change in between.
 * check_skill_file_ownership joins the parts: it looks for a colliding name, walks the bundle into
 * snapshots and judges the markers in SKILL.md. Links are refused in a target and its ancestors,
 * because a link could lead a write to a place other than the one its path names.
 */
#include "skills/target_safety.hpp"

#include <algorithm>
#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "skills/skill_file_system.hpp"
#include "skills/skill_markers.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// A link to a directory does not count, even though it could be listed like one.
bool is_real_directory(const EntryMetadata& metadata) { return metadata.directory && !metadata.link; }

std::string os_text(int error) { return platform::os_error_text(error); }

// A name that is not valid UTF-8 becomes empty, so in find_skill_case_collision such an entry
// cannot match a valid name.
std::string utf8_name(const fs::path& path) {
    const std::string name = path.filename().string();
    return support::unicode::is_valid_utf8(name) ? name : std::string();
}

// Two bundle paths with the same key count as the same path: "Docs\A.md" and "docs/a.md" both give
// "docs/a.md". The key serves comparison only and is not a path to open.
std::string bundle_key(const fs::path& relative) {
    std::string text = support::unicode::to_valid_utf8(relative.string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return support::unicode::to_lower(text);
}

// The pointer leads into the given vector and holds only while that vector is left unchanged.
const SkillTargetSnapshot* find_snapshot(const std::vector<SkillTargetSnapshot>& files, const fs::path& path) {
    for (const SkillTargetSnapshot& file : files) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

// Lets a file marked for a different owner pass when the request lists its exact path as an owned
// location. The marker must carry that location's identity and owner and the fingerprint must
// match, so a file edited since does not qualify. If several locations name the path, one match is
// enough.
bool verified_by_location(std::string_view content, const Ownership& marker, const SkillOwnershipRequest& request,
                          const fs::path& skill_file) {
    for (const OwnedSkillLocation& location : request.owned_locations) {
        if (location.path != skill_file) continue;
        if (has_generated_marker_line(content) && marker.identity == location.identity &&
            marker.owner == location.owner && content_fingerprint_matches(content, marker))
            return true;
    }
    return false;
}

// Force turns Unmanaged into permission to overwrite, but it does not lift Foreign.
enum class Decision { Accept, Unmanaged, Foreign };

Decision decide_ownership(const SkillTargetSnapshot* skill, const SkillOwnershipRequest& request,
                          const fs::path& skill_file) {
    // A bundle that holds files but no SKILL.md shows no owner, so it too is replaced only with
    // force.
    if (skill == nullptr || !skill->content) return Decision::Unmanaged;
    const std::string& content = *skill->content;
    const std::optional<Ownership> marker = read_ownership_marker(content);
    // Without a readable ownership marker, only a generated skill with no owner line at all is
    // accepted, and for a project skill not even that.
    if (!marker) {
        if (request.project_skill) return Decision::Unmanaged;
        return is_unowned_generated_skill(content) ? Decision::Accept : Decision::Unmanaged;
    }
    // A wrong identity is final. A wrong owner is not: a file marked for owner A passes a request
    // by owner B if the legacy check or a listed location verifies it.
    if (marker->identity != request.identity) return Decision::Foreign;
    const bool verified = legacy_ownership_matches(content, *marker, request.identity) ||
                          verified_by_location(content, *marker, request, skill_file);
    if (marker->owner != request.owner && !verified) return Decision::Foreign;
    // The right owner is not enough: the marker line must be of the requested kind, so a generated
    // skill and a project skill do not replace each other without force.
    const bool own_line =
        request.project_skill ? has_project_skill_marker(content) : has_generated_marker_line(content);
    return own_line ? Decision::Accept : Decision::Unmanaged;
}

}  // namespace

std::string unsafe_target_error(const fs::path& path) {
    return fmt::format("refusing to write unsafe skill target: {}", path.string());
}

std::string changed_target_error(const fs::path& path) {
    return fmt::format("skill target changed during update: {}", path.string());
}

// The path is left out, so snapshots of two different files can compare equal, as can those of two
// absent files.
bool same_file_state(const SkillTargetSnapshot& a, const SkillTargetSnapshot& b) {
    return a.content == b.content && a.mode == b.mode && a.stamp == b.stamp;
}

// Walks from the parent up to the root: for /a/b/SKILL.md it looks at /a/b, /a and /. A missing
// ancestor is passed over, but a link or a plain file in the chain refuses the target. For a
// relative path the walk ends when no parent is left.
support::Status check_skill_target_ancestors(const fs::path& path) {
    for (fs::path ancestor = path.parent_path(); !ancestor.empty(); ancestor = ancestor.parent_path()) {
        auto metadata = own_metadata(ancestor);
        if (!metadata) {
            if (metadata.error() != ENOENT) return support::fail(os_text(metadata.error()));
        } else if (!is_real_directory(*metadata)) {
            return support::fail(unsafe_target_error(path));
        }
        // The root is its own parent, so without this break the loop would not end for an absolute
        // path.
        if (ancestor == ancestor.parent_path()) break;
    }
    return {};
}

support::Status check_skill_target_directory(const fs::path& path) {
    if (auto ancestors = check_skill_target_ancestors(path); !ancestors) return ancestors;
    auto metadata = own_metadata(path);
    if (!metadata) return support::fail(os_text(metadata.error()));
    if (!is_real_directory(*metadata)) return support::fail(unsafe_target_error(path));
    return {};
}

// A missing file is a valid result: a snapshot with only its path set. Otherwise metadata is read
// before and after the content; if size or modification time differ, the bytes may mix two states
// and the capture fails.
support::Result<SkillTargetSnapshot> capture_skill_target_snapshot(const fs::path& path) {
    if (auto ancestors = check_skill_target_ancestors(path); !ancestors) return std::unexpected(ancestors.error());
    auto before = own_metadata(path);
    if (!before) {
        if (before.error() == ENOENT) return SkillTargetSnapshot{path, std::nullopt, std::nullopt, std::nullopt};
        return support::fail(os_text(before.error()));
    }
    // Only a regular file can be a skill file; a device or a FIFO in its
    // place could not even be read to the end.
    if (before->directory || before->link || !before->regular) return support::fail(unsafe_target_error(path));
    auto content = read_file_bytes(path);
    if (!content) return support::fail(os_text(content.error()));
    auto after = own_metadata(path);
    if (!after) return support::fail(os_text(after.error()));
    if (after->modified != before->modified || after->size != before->size || after->directory || after->link)
        return support::fail(changed_target_error(path));
    return SkillTargetSnapshot{path, std::move(*content), after->read_only ? kReadOnlyMode : kWritableMode,
                               SkillTargetStamp{0, 0, after->size, after->modified}};
}

// Reads the whole file again. A target recorded as absent must still be absent, so a file that has
// appeared since counts as changed.
support::Status verify_skill_target_unchanged(const SkillTargetSnapshot& expected) {
    auto current = capture_skill_target_snapshot(expected.path);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!(*current == expected)) return support::fail(changed_target_error(expected.path));
    return {};
}

// Looks for a neighbour whose name differs only in case: for "foo" an entry "Foo" collides, while
// "foo" itself does not. On a file system that ignores case the two would be one directory.
// Without a skills directory there are no neighbours and so no collision.
support::Result<std::optional<fs::path>> find_skill_case_collision(const fs::path& skill_file) {
    const fs::path identity_dir = skill_file.parent_path();
    if (identity_dir.empty() || identity_dir == skill_file) return support::fail("Skill target has no parent.");
    const fs::path skills_dir = identity_dir.parent_path();
    if (skills_dir.empty() || skills_dir == identity_dir) return support::fail("Skill target has no skills directory.");
    if (!is_directory_following_links(skills_dir)) return std::optional<fs::path>();
    const std::string wanted = utf8_name(identity_dir);
    const std::string wanted_lower = support::unicode::to_lower(wanted);
    // Only names are read here; the writes that follow refuse any link.
    auto entries = list_directory_sorted(skills_dir, true);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (const fs::path& entry : *entries) {
        const std::string name = utf8_name(entry);
        if (name != wanted && support::unicode::to_lower(name) == wanted_lower) return std::optional<fs::path>(entry);
    }
    return std::optional<fs::path>();
}

support::Result<std::vector<SkillTargetSnapshot>> check_skill_target_paths(const fs::path& directory) {
    if (!followed_metadata(directory)) {
        // The entry exists but cannot be followed, as with a dangling link, so it is refused
        // instead of being taken for absent.
        if (own_metadata(directory)) return support::fail(unsafe_target_error(directory));
        if (auto ancestors = check_skill_target_ancestors(directory); !ancestors)
            return std::unexpected(ancestors.error());
        return std::vector<SkillTargetSnapshot>();
    }
    if (auto checked = check_skill_target_directory(directory); !checked) return std::unexpected(checked.error());
    // Links are refused before anything is pushed, so the walk stays below the given directory and
    // cannot run in circles.
    std::vector<fs::path> stack{directory};
    std::map<std::string, fs::path> seen;
    std::vector<SkillTargetSnapshot> files;
    while (!stack.empty()) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        auto entries = list_directory_sorted(current);
        if (!entries) return std::unexpected(std::move(entries.error()));
        for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
            // Directories take part as well as files, so "Docs" beside "docs" already ends the
            // walk. try_emplace leaves the earlier path in place, which lets the message name
            // both.
            auto [slot, inserted] = seen.try_emplace(bundle_key(entry->lexically_relative(directory)), *entry);
            if (!inserted)
                return support::fail(fmt::format("skill bundle path normalization collides: {} and {}",
                                                 slot->second.string(), entry->string()));
            auto metadata = own_metadata(*entry);
            if (!metadata) return support::fail(os_text(metadata.error()));
            if (metadata->link) return support::fail(unsafe_target_error(*entry));
            if (metadata->directory) {
                stack.push_back(*entry);
                continue;
            }
            auto snapshot = capture_skill_target_snapshot(*entry);
            if (!snapshot) return std::unexpected(std::move(snapshot.error()));
            files.push_back(std::move(*snapshot));
        }
    }
    std::sort(files.begin(), files.end(),
              [](const SkillTargetSnapshot& a, const SkillTargetSnapshot& b) { return a.path < b.path; });
    return files;
}

// The test is on the line's prefix alone, so an owner line that cannot be read as a marker still
// keeps the file from counting as unowned.
bool is_unowned_generated_skill(std::string_view content) {
    if (!has_generated_marker_line(content)) return false;
    const auto lines = content_lines(content);
    return std::none_of(lines.begin(), lines.end(),
                        [](std::string_view line) { return line.starts_with(kOwnerMarkerPrefix); });
}

// Returns the bundle's present files if they may be replaced, and an empty list when there are
// none yet. The tests for colliding names and for links come before the decision on ownership, and
// force does not lift them.
support::Result<std::vector<SkillTargetSnapshot>> check_skill_file_ownership(const SkillOwnershipRequest& request) {
    const fs::path skill_file = request.skill_dir / "SKILL.md";
    auto collision = find_skill_case_collision(skill_file);
    if (!collision) return std::unexpected(std::move(collision.error()));
    if (*collision)
        return support::fail(fmt::format("skill identity normalization collides: {} and {}", request.skill_dir.string(),
                                         (*collision)->string()));
    auto listed = check_skill_target_paths(request.skill_dir);
    if (!listed) return std::unexpected(std::move(listed.error()));
    if (listed->empty()) return listed;
    switch (decide_ownership(find_snapshot(*listed, skill_file), request, skill_file)) {
        case Decision::Accept: return listed;
        case Decision::Unmanaged:
            if (request.force) return listed;
            return support::fail(
                fmt::format("refusing to overwrite unmanaged skill file: {}; rerun with --force", skill_file.string()));
        case Decision::Foreign:
            return support::fail(
                fmt::format("refusing to overwrite skill owned by another Quorv project: {}", skill_file.string()));
    }
    return listed;
}

// Gives the snapshot only for a generated file with the wanted identity and a matching
// fingerprint. A missing file, one without a marker or one edited since gives an empty optional;
// errors are kept for targets that are unsafe or cannot be read.
support::Result<std::optional<SkillTargetSnapshot>> recognize_owned_skill_file(const fs::path& path,
                                                                               const std::string& owner,
                                                                               const std::string& identity) {
    if (auto metadata = own_metadata(path); metadata && metadata->link) return support::fail(unsafe_target_error(path));
    auto snapshot = capture_skill_target_snapshot(path);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    const std::optional<SkillTargetSnapshot> none;
    if (!snapshot->content || !has_generated_marker_line(*snapshot->content)) return none;
    const std::optional<Ownership> marker = read_ownership_marker(*snapshot->content);
    if (!marker || marker->identity != identity) return none;
    const bool intact = content_fingerprint_matches(*snapshot->content, *marker);
    if (marker->owner == owner) return intact ? std::optional(std::move(*snapshot)) : none;
    // A different owner is tolerated only under a schema 1 marker, and the fingerprint must match
    // there too.
    return marker->schema == 1 && intact ? std::optional(std::move(*snapshot)) : none;
}

}  // namespace quorv::skills
