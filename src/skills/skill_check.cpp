/*
 * Compares the skill files on disk with an install plan and returns the examined paths together
 * with the problems found. A full run first renders the expected bytes, then classifies the
 * generated targets, then the planned project skills, and then looks for leftover project skills;
 * both modes end with the standalone locations and a sort by path. The classifiers decide from a
 * file's marker, its fingerprints and, in a full run, its exact bytes. The names collected while
 * targets and project skills are checked tell the leftover search what to pass over, so that
 * search has to come after them. A problem is an entry in the report, while an error ends the run
 * without a report.
 */
#include "skills/skill_check.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "skills/input_fingerprint.hpp"
#include "skills/skill_document.hpp"
#include "skills/skill_file_system.hpp"
#include "skills/skill_identity.hpp"
#include "skills/skill_markers.hpp"
#include "skills/target_safety.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// What the examination of a generated skill file found.
enum class Finding { Current, Refused, Absent, UnreadableMarker, Stale, Divergent };

// A file name that is not valid UTF-8 becomes an empty name, so its raw bytes reach neither the
// lowercase lookup nor the comparison with a marker's identity.
std::string utf8_name(const fs::path& path) {
    const std::string name = path.filename().string();
    return support::unicode::is_valid_utf8(name) ? name : std::string();
}

// Holds the plan by reference, so the plan must outlive the object. One object serves one run,
// because run() moves the report out and the collected names are not reset.
class Check {
public:
    Check(const SkillInstallPlan& plan, bool full) : plan_(plan), full_(full) {}

    support::Result<SkillCheckReport> run() {
        // Rendering comes before any target is examined because classify_generated compares with
        // expected_. In the light mode expected_ stays empty and classify_generated returns before
        // reading it.
        if (full_) {
            auto rendered = render_skill_markdown(plan_.context);
            if (!rendered) return std::unexpected(std::move(rendered.error()));
            auto stamped = check_generated_marker(plan_.context, *rendered);
            if (!stamped) return std::unexpected(std::move(stamped.error()));
            expected_ = std::move(*stamped);
        }
        // Sorts a copy because the plan is const. With several failing targets, the error returned
        // is the one for the smallest path.
        std::vector<fs::path> targets = plan_.target_paths;
        std::sort(targets.begin(), targets.end());
        for (const fs::path& target : targets) {
            auto examined = examine_generated(target);
            if (!examined) return std::unexpected(std::move(examined.error()));
        }
        // The generated skill's own name is expected in the skills directory of each target;
        // without this the leftover search would go on to examine its directory as well.
        if (full_) {
            for (const fs::path& target : plan_.target_paths) {
                auto directory = skills_directory_of(target);
                if (!directory) return std::unexpected(std::move(directory.error()));
                expected_names_[*directory].insert(ascii_lower(plan_.context.identity));
            }
            if (auto checked = check_project_skills(); !checked) return std::unexpected(checked.error());
            // Reads expected_names_, so it has to follow both the loop above and
            // check_project_skills, which add the names.
            if (plan_.project_skills_discovered) {
                if (auto checked = find_stale_project_skills(); !checked) return std::unexpected(checked.error());
            }
        }
        if (auto checked = check_standalone_locations(); !checked) return std::unexpected(checked.error());
        std::stable_sort(report_.current.begin(), report_.current.end());
        // Compares paths only; two problems for one path keep the order in which they were
        // recorded.
        std::stable_sort(report_.problems.begin(), report_.problems.end(),
                         [](const SkillCheckProblem& a, const SkillCheckProblem& b) { return a.path < b.path; });
        return std::move(report_);
    }

private:
    void record(const fs::path& path, SkillProblemKind kind) { report_.problems.push_back({path, kind}); }

    // Filters by mode: Stale and Divergent are reported in both, the other problems in a full run
    // alone. A target with no file, for example, gives Missing in a full run and nothing in a
    // light one.
    void record(const fs::path& path, Finding finding) {
        switch (finding) {
            case Finding::Current: return;
            case Finding::Stale: return record(path, SkillProblemKind::Stale);
            case Finding::Divergent: return record(path, SkillProblemKind::Divergent);
            case Finding::Refused:
                if (full_) record(path, SkillProblemKind::Collision);
                return;
            case Finding::Absent:
                if (full_) record(path, SkillProblemKind::Missing);
                return;
            case Finding::UnreadableMarker:
                if (full_) record(path, SkillProblemKind::MalformedMarker);
                return;
        }
    }

    // Tells whether a target that carries another identity is the untouched file of a standalone
    // install at the same path. Path, identity and owner must all match one and the same owned
    // location, and the content must still match the marker's fingerprint; otherwise the caller
    // refuses the file.
    bool stale_standalone_copy(const fs::path& target, std::string_view content, const Ownership& marker) const {
        for (const OwnedSkillLocation& location : plan_.owned_locations) {
            if (location.path == target && marker.identity == location.identity && marker.owner == location.owner &&
                content_fingerprint_matches(content, marker))
                return true;
        }
        return false;
    }

    // The order of the tests sets the verdict: first whether the file belongs to this plan, then
    // whether its inputs are current, then whether its content was changed. Only the case lookup
    // and the input fingerprint can end the run with an error.
    support::Result<Finding> classify_generated(const fs::path& target) const {
        auto collision = find_skill_case_collision(target);
        if (!collision) return std::unexpected(std::move(collision.error()));
        if (*collision) return Finding::Refused;
        auto snapshot = capture_skill_target_snapshot(target);
        // A target that cannot be captured becomes a verdict here, so the remaining targets are
        // still examined. check_standalone_locations treats the same failure as an error.
        if (!snapshot) return Finding::Refused;
        if (!snapshot->content) return Finding::Absent;
        const std::string& content = *snapshot->content;
        // Separates a file without a marker line, which is refused as foreign, from one whose
        // marker line is there but cannot be read, which gets its own finding two lines on.
        if (!has_generated_marker_line(content)) return Finding::Refused;
        const std::optional<Ownership> marker = read_ownership_marker(content);
        if (!marker) return Finding::UnreadableMarker;
        if (marker->identity != plan_.context.identity)
            return stale_standalone_copy(target, content, *marker) ? Finding::Stale : Finding::Refused;
        // A schema 1 marker is judged by its content fingerprint alone, before owner and inputs
        // are looked at. Such a file cannot come out as Current: it is Stale when unchanged and
        // Divergent when edited.
        if (marker->schema == 1)
            return content_fingerprint_matches(content, *marker) ? Finding::Stale : Finding::Divergent;
        if (marker->owner != plan_.owner) return Finding::Refused;
        auto input = input_fingerprint();
        if (!input) return std::unexpected(std::move(input.error()));
        // Tested before the content, so a file that is both out of date and edited is reported as
        // Stale.
        if (marker->input_fingerprint != *input) return Finding::Stale;
        if (!content_fingerprint_matches(content, *marker)) return Finding::Divergent;
        if (!full_) return Finding::Current;
        // Catches a file whose marker agrees with its own content but whose bytes differ from what
        // would be rendered now.
        return content == expected_ ? Finding::Current : Finding::Divergent;
    }

    // The path enters report_.current before it is classified, so that list means "examined" and
    // also holds paths that have a problem.
    support::Status examine_generated(const fs::path& target) {
        report_.current.push_back(target);
        auto finding = classify_generated(target);
        if (!finding) return std::unexpected(std::move(finding.error()));
        record(target, *finding);
        return {};
    }

    // Requires a snapshot that has content. Returns no value for a file that is up to date. It
    // returns problem kinds directly, without the mode filter of record(), because project skills
    // are checked in a full run only.
    std::optional<SkillProblemKind> classify_project_skill_file(const SkillTargetSnapshot& snapshot,
                                                                const PlannedProjectSkill& skill,
                                                                const ProjectSkillFile& file,
                                                                const std::string& expected_bytes,
                                                                const std::string& expected_input) const {
        const std::string& content = *snapshot.content;
        if (content.empty() || !has_project_skill_marker(content)) return SkillProblemKind::Collision;
        const std::optional<Ownership> marker = read_ownership_marker(content);
        if (!marker) return SkillProblemKind::MalformedMarker;
        if (marker->identity != skill.name) return SkillProblemKind::Collision;
        if (marker->schema == 1)
            return content_fingerprint_matches(content, *marker) ? SkillProblemKind::Stale
                                                                 : SkillProblemKind::Divergent;
        if (marker->owner != plan_.owner) return SkillProblemKind::Collision;
        if (marker->input_fingerprint != expected_input) return SkillProblemKind::Stale;
        if (!content_fingerprint_matches(content, *marker) || content != expected_bytes)
            return SkillProblemKind::Divergent;
        // Identical bytes are not enough: a file whose mode differs from the planned one is
        // Divergent too.
        if (snapshot.mode != file.mode) return SkillProblemKind::Divergent;
        return std::nullopt;
    }

    // Checks one skill directory in two directions, planned files against the disk and then files
    // on disk against the plan. The early returns with Collision leave a single entry, on
    // SKILL.md, in place of one for each file.
    support::Status check_project_skill(const PlannedProjectSkill& skill) {
        for (const ProjectSkillFile& file : skill.files) report_.current.push_back(skill.destination / file.path);
        const fs::path skill_file = skill.destination / "SKILL.md";
        auto collision = find_skill_case_collision(skill_file);
        if (!collision) return std::unexpected(std::move(collision.error()));
        if (*collision) {
            record(skill_file, SkillProblemKind::Collision);
            return {};
        }
        const fs::path skills_directory = skill.destination.parent_path();
        // A bare relative name has an empty parent path, and a file system root is its own parent;
        // neither gives a directory to register the name under.
        if (skills_directory.empty() || skills_directory == skill.destination)
            return support::fail("Project skill target has no skills directory.");
        // Registered before the paths are listed, so a skill whose listing fails still counts as
        // expected in the leftover search.
        expected_names_[skills_directory].insert(ascii_lower(skill.name));
        auto listed = check_skill_target_paths(skill.destination);
        if (!listed) {
            record(skill_file, SkillProblemKind::Collision);
            return {};
        }
        std::map<fs::path, const SkillTargetSnapshot*> index;
        // The index points into `listed`, which must stay unchanged for as long as the index is
        // used.
        for (const SkillTargetSnapshot& snapshot : *listed) index[snapshot.path] = &snapshot;
        // A destination that exists without a listed SKILL.md cannot show whose it is, so the
        // whole directory is one Collision. If the destination does not exist, the check goes on
        // to the planned files.
        if (exists_following_links(skill.destination) && !index.contains(skill_file)) {
            record(skill_file, SkillProblemKind::Collision);
            return {};
        }
        const ProjectSkill source{skill.name, skill.files};
        auto expected_bytes = publish_project_skill_marker(plan_.context, source);
        if (!expected_bytes) return std::unexpected(std::move(expected_bytes.error()));
        auto expected_input = fingerprint_project_skill_inputs(plan_.context, source);
        if (!expected_input) return std::unexpected(std::move(expected_input.error()));
        std::set<fs::path> planned;
        for (const ProjectSkillFile& file : skill.files) {
            const fs::path target = skill.destination / file.path;
            planned.insert(target);
            const auto found = index.find(target);
            if (found == index.end()) {
                record(target, SkillProblemKind::Missing);
                continue;
            }
            const SkillTargetSnapshot& snapshot = *found->second;
            std::optional<SkillProblemKind> problem;
            // Only the top-level skill file carries a marker and goes through the ownership tests.
            // The other files are compared directly with the planned content and mode.
            if (is_top_level_skill_file(file.path)) {
                problem = classify_project_skill_file(snapshot, skill, file, *expected_bytes, *expected_input);
            } else if (snapshot.content != file.content || snapshot.mode != file.mode) {
                problem = SkillProblemKind::Divergent;
            }
            if (problem) record(target, *problem);
        }
        // With SKILL.md and a.txt planned, and SKILL.md and b.txt listed, the loop above reports
        // a.txt as Missing and this one reports b.txt as Divergent.
        for (const SkillTargetSnapshot& snapshot : *listed) {
            if (!planned.contains(snapshot.path)) record(snapshot.path, SkillProblemKind::Divergent);
        }
        return {};
    }

    support::Status check_project_skills() {
        std::vector<const PlannedProjectSkill*> skills;
        for (const PlannedProjectSkill& skill : plan_.project_skills) skills.push_back(&skill);
        std::stable_sort(skills.begin(), skills.end(), [](const PlannedProjectSkill* a, const PlannedProjectSkill* b) {
            return a->destination < b->destination;
        });
        for (const PlannedProjectSkill* skill : skills) {
            if (auto checked = check_project_skill(*skill); !checked) return checked;
        }
        return {};
    }

    // Looks beside the expected skills for directories whose SKILL.md shows that this project
    // installed them. Whatever fails one of the ownership tests is skipped without an entry.
    support::Status find_stale_project_skills() {
        for (const auto& [directory, expected] : expected_names_) {
            auto own = own_metadata(directory);
            if (!is_directory_following_links(directory) || !own || own->link) continue;
            auto entries = list_directory_sorted(directory);
            if (!entries) return std::unexpected(std::move(entries.error()));
            for (const fs::path& entry : *entries) {
                const std::string name = utf8_name(entry);
                // The lookup ignores ASCII case: with "lint" expected, a directory named "Lint" is
                // passed over.
                if (expected.contains(ascii_lower(name)) || !is_directory_following_links(entry)) continue;
                const fs::path skill_file = entry / "SKILL.md";
                auto snapshot = capture_skill_target_snapshot(skill_file);
                if (!snapshot || !snapshot->content) continue;
                const std::string& content = *snapshot->content;
                const std::optional<Ownership> marker = read_ownership_marker(content);
                // Here the case counts: the marker must name the directory exactly, so a skill
                // directory that was renamed by hand is left alone.
                if (!marker || content.empty() || !has_project_skill_marker(content) || marker->identity != name)
                    continue;
                if (marker->owner == plan_.owner || legacy_ownership_matches(content, *marker, name))
                    record(skill_file, SkillProblemKind::Stale);
            }
        }
        return {};
    }

    support::Status check_standalone_locations() {
        for (const OwnedSkillLocation& location : plan_.owned_locations) {
            // Targets were already examined by classify_generated, which handles standalone copies
            // itself; looking again could report one path twice.
            if (std::find(plan_.target_paths.begin(), plan_.target_paths.end(), location.path) !=
                plan_.target_paths.end())
                continue;
            auto snapshot = capture_skill_target_snapshot(location.path);
            if (!snapshot) return std::unexpected(std::move(snapshot.error()));
            if (!snapshot->content || !has_generated_marker_line(*snapshot->content)) continue;
            const std::optional<Ownership> marker = read_ownership_marker(*snapshot->content);
            if (!marker) continue;
            // A schema 1 marker is accepted without a matching owner. A file edited since it was
            // stamped fails the fingerprint test and is passed over, not reported as Divergent.
            if (marker->identity == location.identity && content_fingerprint_matches(*snapshot->content, *marker) &&
                (marker->owner == location.owner || marker->schema == 1)) {
                report_.current.push_back(location.path);
                record(location.path, SkillProblemKind::Stale);
            }
        }
        return {};
    }

    // The plan's input digest, taken once, at the first file that asks.
    support::Result<std::string> input_fingerprint() const {
        // The cache is mutable so that the const classifier can fill it. A run in which no file
        // gets as far as the input comparison does not compute the digest.
        if (!input_fingerprint_) {
            auto input = fingerprint_skill_inputs(plan_.context);
            if (!input) return input;
            input_fingerprint_ = std::move(*input);
        }
        return *input_fingerprint_;
    }

    const SkillInstallPlan& plan_;
    const bool full_;
    mutable std::optional<std::string> input_fingerprint_;
    std::string expected_;
    // Lowercased skill names by skills directory; its keys are also the directories that the
    // leftover search visits.
    std::map<fs::path, std::set<std::string>> expected_names_;
    SkillCheckReport report_;
};

}  // namespace

// Uses the enumerator's value as index, so the words must stay in the order of SkillProblemKind
// and grow with it. MalformedMarker has the value 3 and gives "malformed-marker".
std::string_view skill_problem_word(SkillProblemKind kind) {
    static constexpr std::array<std::string_view, 5> kWords{"stale", "missing", "divergent", "malformed-marker",
                                                            "collision"};
    return kWords[static_cast<std::size_t>(kind)];
}

support::Result<SkillCheckReport> check_skill_files(const SkillInstallPlan& plan, bool full) {
    return Check(plan, full).run();
}

}  // namespace quorv::skills
