/*
 * Works out the destinations of a skills run as one SkillInstallPlan and leaves rendering and
 * writing to its users. plan_skill_installation drives the steps in order: the selected targets
 * give the target paths, and the skills directory of each target path then places the project
 * skills and, for a global run, the legacy files. Standalone contexts go through the same path
 * rule to give the owned locations. The first failure is returned as the error of the Result, so a
 * caller never receives a half-filled plan.
 */
#include "skills/install_plan.hpp"

#include <algorithm>
#include <set>

#include "skills/input_fingerprint.hpp"
#include "skills/skill_identity.hpp"
#include "skills/skill_markers.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;
using reporting::SkillTarget;

namespace {

constexpr std::string_view kNoSkillsDirectory = "Skill target has no skills directory.";

// The return after the switch covers a value outside the enumerators, for which control would
// otherwise run off the end of the function.
std::string_view project_directory(SkillTarget target) {
    switch (target) {
        case SkillTarget::Opencode: return ".opencode";
        case SkillTarget::Claude: return ".claude";
        case SkillTarget::Agents: return ".agents";
    }
    return ".agents";
}

// Only Opencode has a different place below the home directory: its global base is
// .config/opencode, while Claude keeps .claude and Agents keeps .agents.
std::string_view global_directory(SkillTarget target) {
    return target == SkillTarget::Opencode ? ".config/opencode" : project_directory(target);
}

// No targets in the options means all three. Repeats are dropped and the first mention keeps its
// place, so Claude, Agents, Claude gives Claude, Agents; that order carries over to the plan's
// target paths.
std::vector<SkillTarget> selected_targets(const reporting::SkillsOptions& options) {
    if (options.targets.empty()) return {SkillTarget::Opencode, SkillTarget::Claude, SkillTarget::Agents};
    std::vector<SkillTarget> selected;
    for (SkillTarget target : options.targets) {
        if (std::find(selected.begin(), selected.end(), target) == selected.end()) selected.push_back(target);
    }
    return selected;
}

// std::unique drops only neighbouring duplicates, so the sort has to come first.
void sort_unique(std::vector<fs::path>& paths) {
    std::stable_sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// The legacy file sits in a skill directory with the fixed name "quorv", whatever the context's
// identity is. A global run looks beside each target path. A project run combines each distinct
// root with each target, so two roots and three targets give six paths.
support::Result<std::vector<fs::path>> legacy_paths(const SkillContext& context, bool global,
                                                    const std::vector<SkillTarget>& targets,
                                                    const std::vector<fs::path>& target_paths) {
    std::vector<fs::path> paths;
    if (global) {
        for (const fs::path& target_path : target_paths) {
            auto skills = skills_directory_of(target_path);
            if (!skills) return std::unexpected(std::move(skills.error()));
            paths.push_back(*skills / "quorv" / "SKILL.md");
        }
    } else {
        std::vector<fs::path> roots{context.target_root};
        if (context.git_root) roots.push_back(*context.git_root);
        roots.push_back(context.install_root);
        // The target, git and install roots may be the same directory; without this step the loops
        // below would build the same paths again.
        sort_unique(roots);
        for (const fs::path& root : roots) {
            for (SkillTarget target : targets)
                paths.push_back(root / project_directory(target) / "skills" / "quorv" / "SKILL.md");
        }
    }
    sort_unique(paths);
    return paths;
}

}  // namespace

// For /p/.claude/skills/x/SKILL.md this gives /p/.claude/skills. A bare SKILL.md fails on its
// empty parent, x/SKILL.md on the empty parent of x, and /SKILL.md because the parent of the root
// is the root itself, which the comparisons with the previous step catch.
support::Result<fs::path> skills_directory_of(const fs::path& skill_file) {
    const fs::path identity = skill_file.parent_path();
    if (identity.empty() || identity == skill_file) return support::fail(std::string(kNoSkillsDirectory));
    const fs::path skills = identity.parent_path();
    if (skills.empty() || skills == identity) return support::fail(std::string(kNoSkillsDirectory));
    return skills;
}

// The home directory is needed only for a global target and the install root only for a project
// one, so an empty home is an error in the first case and ignored in the second.
support::Result<fs::path> skill_target_path(SkillTarget target, bool global, const std::optional<fs::path>& home,
                                            const SkillContext& context) {
    fs::path base;
    if (global) {
        if (!home) return support::fail("Global skill installation has no resolved home directory.");
        base = *home / global_directory(target);
    } else {
        base = context.install_root / project_directory(target);
    }
    return base / "skills" / context.identity / "SKILL.md";
}

support::Result<SkillInstallPlan> plan_skill_installation(
    const SkillContext& context, const reporting::SkillsOptions& options,
    const std::optional<std::vector<ProjectSkill>>& project_skills) {
    const std::vector<SkillTarget> targets = selected_targets(options);
    std::optional<fs::path> home;
    if (options.global) {
        home = home_directory();
        if (!home) return support::fail("Could not resolve the home directory for global skill installation.");
    }
    SkillInstallPlan plan;
    for (SkillTarget target : targets) {
        auto path = skill_target_path(target, options.global, home, context);
        if (!path) return std::unexpected(std::move(path.error()));
        plan.target_paths.push_back(std::move(*path));
    }

    // The set starts with the generated skill's own identity, so a project skill clashing with it
    // fails just like two project skills clashing with each other. Names are compared in lower
    // case: Foo and foo count as one.
    std::set<std::string> identities{ascii_lower(context.identity)};
    const std::vector<ProjectSkill> no_skills;
    // Both branches are const lvalues of the same type, so this binds without copying the skills;
    // no_skills must therefore live as long as the reference.
    const std::vector<ProjectSkill>& skills = project_skills ? *project_skills : no_skills;
    for (const ProjectSkill& skill : skills) {
        if (!identities.insert(ascii_lower(skill.name)).second)
            return support::fail("duplicate normalized identity across generated and project skills");
    }
    // Each project skill is planned once per target path: two skills and three targets give six
    // entries, each with its own copy of the file contents.
    for (const fs::path& target_path : plan.target_paths) {
        auto directory = skills_directory_of(target_path);
        if (!directory) return std::unexpected(std::move(directory.error()));
        for (const ProjectSkill& skill : skills)
            plan.project_skills.push_back(PlannedProjectSkill{*directory / skill.name, skill.name, skill.files});
    }

    auto legacy = legacy_paths(context, options.global, targets, plan.target_paths);
    if (!legacy) return std::unexpected(std::move(legacy.error()));
    plan.legacy_paths = std::move(*legacy);

    for (const SkillContext& standalone : context.standalone_targets) {
        for (SkillTarget target : targets) {
            auto path = skill_target_path(target, options.global, home, standalone);
            if (!path) return std::unexpected(std::move(path.error()));
            plan.owned_locations.push_back(
                OwnedSkillLocation{std::move(*path), standalone.identity, fingerprint_skill_owner(standalone)});
        }
    }
    // Standalone contexts can lead to the same path. Sorting by path brings such entries together
    // for the erase below, and the stable sort keeps them in the order they were added, so the
    // earliest context's identity and owner survive.
    std::stable_sort(plan.owned_locations.begin(), plan.owned_locations.end(),
                     [](const OwnedSkillLocation& a, const OwnedSkillLocation& b) { return a.path < b.path; });
    plan.owned_locations.erase(
        std::unique(plan.owned_locations.begin(), plan.owned_locations.end(),
                    [](const OwnedSkillLocation& a, const OwnedSkillLocation& b) { return a.path == b.path; }),
        plan.owned_locations.end());

    plan.context = context;
    plan.owner = fingerprint_skill_owner(context);
    // The digest of the inputs is taken where a skill file is compared with
    // it: most checks find none, and writing the rule lists is the dearest
    // part of a plan. Its reads still fail the plan here.
    if (auto readable = read_skill_input_files(context); !readable) return std::unexpected(readable.error());
    // Tells an absent list from an empty one: both leave plan.project_skills empty, but only a
    // list that was passed in, even with no skills, sets this flag.
    plan.project_skills_discovered = project_skills.has_value();
    return plan;
}

}  // namespace quorv::skills
