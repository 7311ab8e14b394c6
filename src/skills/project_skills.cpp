/*
 * Finds the project's own skills below the target root and loads each bundle into memory, checking
 * it on the way. discover_project_skills locates the source directory, then takes each entry
 * through the name checks, walk_bundle and check_skill_file. Discovery is all or nothing: the
 * first entry that breaks a rule fails the whole call, and only a missing source directory counts
 * as having no skills.
 */
#include "skills/project_skills.hpp"

#include <algorithm>
#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "skills/ownership_marker.hpp"
#include "skills/skill_file_system.hpp"
#include "skills/skill_identity.hpp"
#include "skills/skill_markers.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// Turns the system error code into text, which suits callers that treat every error alike.
// find_source_directory calls own_metadata itself because it has to recognise ENOENT.
support::Result<EntryMetadata> metadata_or_error(const fs::path& path) {
    auto metadata = own_metadata(path);
    if (!metadata) return support::fail(platform::os_error_text(metadata.error()));
    return *metadata;
}

bool is_real_directory(const EntryMetadata& metadata) { return metadata.directory && !metadata.link; }

// These names are reserved for devices on Windows, where a directory could not reliably carry
// them. The digit runs from 1 to 9, so com1 is refused while com0 and com10 pass. Only lower case
// is compared, because the caller has already ruled out capitals.
bool is_device_name(std::string_view name) {
    if (name == "con" || name == "prn" || name == "aux" || name == "nul") return true;
    return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) && name[3] >= '1' && name[3] <= '9';
}

// Accepts my-skill2 but not 2d, My, a- or a--b. The empty test must stay first, since front() and
// back() need at least one character.
bool is_portable_kebab_case(std::string_view name) {
    if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    if (name.back() == '-' || name.find("--") != std::string_view::npos) return false;
    return !is_device_name(name);
}

std::string quoted_name(std::string_view text) {
    std::string out;
    support::json::append_string_literal(out, text);
    return out;
}

// A key for comparison only, never a path to open: Docs\Read.md and docs/read.md give the same
// key, so a bundle holding both is refused rather than having one overwrite the other where case
// or separators are not distinguished.
std::string folded_key(const fs::path& relative) {
    std::string text = support::unicode::to_valid_utf8(relative.string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return support::unicode::to_lower(text);
}

// The caller passes the metadata it took before the read, and a second look follows the read. A
// difference in size, modification time or read-only state, or a path that has become a directory
// or link, fails the discovery, so content is not paired with metadata of another state.
support::Result<ProjectSkillFile> read_bundle_file(const fs::path& path, const fs::path& relative,
                                                   const EntryMetadata& before) {
    auto content = read_file_bytes(path);
    if (!content) return support::fail(platform::os_error_text(content.error()));
    auto after = metadata_or_error(path);
    if (!after) return std::unexpected(std::move(after.error()));
    if (after->size != before.size || after->modified != before.modified || after->read_only != before.read_only ||
        after->directory || after->link)
        return support::fail(fmt::format("project skill content changed during discovery: {}", path.string()));
    return ProjectSkillFile{relative, std::move(*content), after->read_only ? kReadOnlyMode : kWritableMode};
}

// Every regular file of a bundle, depth first, smallest name first.
support::Result<std::vector<ProjectSkillFile>> walk_bundle(const fs::path& bundle) {
    std::vector<fs::path> stack{bundle};
    // Shared by the whole walk and keyed by the path relative to the bundle, directories included:
    // a/x.md and b/x.md are distinct, while A/x.md and a/x.md already collide at their
    // directories.
    std::map<std::string, fs::path> seen;
    std::vector<ProjectSkillFile> files;
    while (!stack.empty()) {
        const fs::path directory = std::move(stack.back());
        stack.pop_back();
        auto entries = list_directory_sorted(directory);
        if (!entries) return std::unexpected(std::move(entries.error()));
        // Going backwards pushes the smallest directory name last, so it is popped first: of a and
        // b, b is pushed before a and a is walked next. Files are read during this backward pass,
        // which is why the list is sorted at the end.
        for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
            const fs::path relative = entry->lexically_relative(bundle);
            // Must come before folded_key, which converts its text to valid UTF-8 and would hide
            // the original bytes.
            if (!support::unicode::is_valid_utf8(relative.string()))
                return support::fail(fmt::format("project skill path is not valid UTF-8: {}",
                                                 support::unicode::to_valid_utf8(entry->string())));
            auto [slot, inserted] = seen.try_emplace(folded_key(relative), *entry);
            if (!inserted)
                return support::fail(fmt::format("project skill bundle has a case-folding path collision: {} and {}",
                                                 slot->second.string(), entry->string()));
            auto metadata = metadata_or_error(*entry);
            if (!metadata) return std::unexpected(std::move(metadata.error()));
            // Tested before the directory flag, so a link to a directory is never pushed on the
            // stack and the walk cannot leave the bundle or loop through it.
            if (metadata->link)
                return support::fail(fmt::format("project skill content cannot be a symlink: {}", entry->string()));
            if (metadata->directory) {
                stack.push_back(*entry);
                continue;
            }
            auto file = read_bundle_file(*entry, relative, *metadata);
            if (!file) return std::unexpected(std::move(file.error()));
            files.push_back(std::move(*file));
        }
    }
    std::sort(files.begin(), files.end(),
              [](const ProjectSkillFile& a, const ProjectSkillFile& b) { return a.path < b.path; });
    return files;
}

// The SKILL.md has to be at the top of the bundle; docs/SKILL.md does not count. No line of it may
// equal the project marker or start with the owner marker prefix, since those lines are reserved
// for ownership metadata.
support::Status check_skill_file(const std::vector<ProjectSkillFile>& files, const fs::path& bundle) {
    auto skill = std::find_if(files.begin(), files.end(),
                              [](const ProjectSkillFile& file) { return is_top_level_skill_file(file.path); });
    if (skill == files.end())
        return support::fail(fmt::format("project skill bundle has no regular SKILL.md: {}", bundle.string()));
    if (!support::unicode::is_valid_utf8(skill->content))
        return support::fail(fmt::format("project skill SKILL.md is not UTF-8: {}", bundle.string()));
    for (std::string_view line : content_lines(skill->content)) {
        if (line == kProjectSkillMarker || line.starts_with(kOwnerMarkerPrefix))
            return support::fail(
                fmt::format("canonical project skill contains reserved ownership metadata: {}", bundle.string()));
    }
    return {};
}

// The skills source, or nothing when a directory on the way is missing.
support::Result<std::optional<fs::path>> find_source_directory(const fs::path& target_root) {
    // Each component is examined on its own, because looking up only the full path would silently
    // pass through a link at .ai or knowledge. A missing component at any level means there is no
    // source, while any other error, such as denied access, is reported.
    fs::path current = target_root;
    for (const char* component : {".ai", "knowledge", "repo", "skills"}) {
        current /= component;
        auto metadata = own_metadata(current);
        if (!metadata) {
            if (metadata.error() == ENOENT) return std::optional<fs::path>();
            return support::fail(platform::os_error_text(metadata.error()));
        }
        if (!is_real_directory(*metadata))
            return support::fail(fmt::format("refusing unsafe project skills source: {}", current.string()));
    }
    return std::optional<fs::path>(current);
}

}  // namespace

bool is_top_level_skill_file(const fs::path& relative) { return relative == fs::path("SKILL.md"); }

support::Result<std::vector<fs::path>> list_directory_sorted(const fs::path& directory, bool follow_links) {
    auto entries = list_directory_entries(directory, follow_links);
    if (!entries) return support::fail(platform::os_error_text(entries.error()));
    return std::move(*entries);
}

support::Result<std::vector<ProjectSkill>> discover_project_skills(const SkillContext& context) {
    auto source = find_source_directory(context.target_root);
    if (!source) return std::unexpected(std::move(source.error()));
    // A project without the source directory gives an empty list, the same result as an existing
    // but empty directory.
    if (!*source) return std::vector<ProjectSkill>();
    auto entries = list_directory_sorted(**source);
    if (!entries) return std::unexpected(std::move(entries.error()));
    const std::string generated = ascii_lower(context.identity);
    std::map<std::string, fs::path> names;
    std::vector<ProjectSkill> skills;
    for (const fs::path& entry : *entries) {
        auto metadata = metadata_or_error(entry);
        if (!metadata) return std::unexpected(std::move(metadata.error()));
        // Even a stray plain file beside the bundles, or a link to a directory, fails the
        // discovery instead of being skipped.
        if (!is_real_directory(*metadata))
            return support::fail(fmt::format("project skill entry must be a regular directory: {}", entry.string()));
        const std::string name = entry.filename().string();
        if (!support::unicode::is_valid_utf8(name) || !is_portable_kebab_case(name))
            return support::fail(fmt::format("project skill name must be portable ASCII kebab-case: {}",
                                             support::unicode::to_valid_utf8(entry.string())));
        const std::string lowered = ascii_lower(name);
        // plan_skill_installation makes the same comparison later; here it stops the run before
        // the bundle's files are read, and names the skill in the error.
        if (lowered == generated)
            return support::fail(fmt::format("duplicate normalized skill identity {} conflicts with generated guidance",
                                             quoted_name(name)));
        auto [slot, inserted] = names.try_emplace(lowered, entry);
        if (!inserted)
            return support::fail(fmt::format("duplicate normalized project skill identity: {} and {}",
                                             slot->second.string(), entry.string()));
        auto files = walk_bundle(entry);
        if (!files) return std::unexpected(std::move(files.error()));
        if (auto valid = check_skill_file(*files, entry); !valid) return std::unexpected(valid.error());
        skills.push_back(ProjectSkill{name, std::move(*files)});
    }
    return skills;
}

}  // namespace quorv::skills
