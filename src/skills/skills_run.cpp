/*
 * Runs the skills command from configured targets to a result: plan the skill files, then write
 * them or compare them with the disk. The public functions load a context and pass it to run_over,
 * which takes the lock, finds project skills, builds the plan and ends in install or check. The
 * two status functions force check mode and reduce the outcome to its standard output text. An
 * error at one step ends the run before the later steps begin.
 */
#include "skills/skills_run.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/directory_lock.hpp"
#include "platform/os_error.hpp"

#include "skills/install_plan.hpp"
#include "skills/project_skills.hpp"
#include "skills/skill_check.hpp"
#include "skills/skill_document.hpp"
#include "skills/skill_installation.hpp"
#include "skills/skill_markers.hpp"
#include "support/printable_text.hpp"
#include "support/process_end.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// Rendering and the marker check both come before install_skill_files, so a failure in either ends
// the run before installation starts. The text that gets installed is the one
// check_generated_marker returns, not the raw rendering.
model::CommandResult install(const SkillInstallPlan& plan, bool force) {
    auto rendered = render_skill_markdown(plan.context);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    auto stamped = check_generated_marker(plan.context, *rendered);
    if (!stamped) return std::unexpected(std::move(stamped.error()));
    auto updated = install_skill_files(plan, *stamped, force);
    if (!updated) return std::unexpected(std::move(updated.error()));
    std::string out = "Updated Quorv skill files:\n";
    for (const fs::path& path : *updated) out += "  " + support::escape_control_characters(path.string()) + "\n";
    return model::CommandOutcome{std::move(out), "", 0};
}

// The exit code carries the result of a full check: 0 when no problem is found, 1 when files need
// an update, 2 when at least one problem is a collision. The probe, with full unset, returns 0
// either way and tells the two cases apart by empty or non-empty output.
model::CommandResult check(const SkillInstallPlan& plan, bool full) {
    auto report = check_skill_files(plan, full);
    if (!report) return std::unexpected(std::move(report.error()));
    if (!full) {
        if (report->problems.empty()) return model::CommandOutcome{};
        return model::CommandOutcome{"\nQuorv skill files are out of date\n  Run: quorv skills\n", "", 0};
    }
    if (report->problems.empty()) {
        std::string out = "Quorv skill files are current:\n";
        for (const fs::path& path : report->current)
            out += "  " + support::escape_control_characters(path.string()) + "\n";
        return model::CommandOutcome{std::move(out), "", 0};
    }
    std::string out = "Quorv skill files require update:\n";
    for (const SkillCheckProblem& problem : report->problems)
        out += "  " + support::escape_control_characters(problem.path.string()) + ": " +
               std::string(skill_problem_word(problem.kind)) + "\n";
    // One collision outweighs the other problems: two outdated files give 1, the same two plus a
    // collision give 2.
    const bool collision = std::any_of(report->problems.begin(), report->problems.end(),
                                       [](const auto& problem) { return problem.kind == SkillProblemKind::Collision; });
    return model::CommandOutcome{std::move(out), "", collision ? 2 : 1};
}

// Only full without options.check installs; with full unset the run ends in check, whatever
// options.check says.
model::CommandResult run_over(const SkillContext& context, const reporting::SkillsOptions& options, bool full) {
    // Two installs at once would each plan against the tree before the
    // other's files: the later one waits and plans against the result. An
    // install root that does not exist yet has nobody to wait for.
    platform::FileDescriptor held;
    if (full && !options.check) {
        std::error_code missing;
        if (fs::is_directory(context.install_root, missing)) {
            auto locked = platform::lock_directory_exclusively(context.install_root);
            if (!locked)
                return support::fail(fmt::format("Could not lock the skill installation root {}: {}",
                                                 context.install_root.string(),
                                                 platform::os_error_text(locked.error())));
            // The descriptor is declared outside this block so that the lock lasts through
            // planning and installation, until run_over returns.
            held = std::move(*locked);
        }
    }
    // Stays without a value for the probe, which keeps a search that was not made apart from one
    // that found no project skills.
    std::optional<std::vector<ProjectSkill>> project_skills;
    if (full) {
        auto discovered = discover_project_skills(context);
        if (!discovered) return std::unexpected(std::move(discovered.error()));
        project_skills = std::move(*discovered);
    }
    auto plan = plan_skill_installation(context, options, project_skills);
    if (!plan) return std::unexpected(std::move(plan.error()));
    if (full && !options.check) return install(*plan, options.force);
    return check(*plan, full);
}

// The note of a check: its context, with the catalogue's copies it holds,
// is left to the process end, since taking it apart cost a third as much as
// building it.
support::Result<std::string> status_over(support::Result<SkillContext> context,
                                         const reporting::SkillsOptions& options) {
    if (!context) return std::unexpected(std::move(context.error()));
    model::CommandResult outcome = run_over(*context, options, false);
    // The context may be given away only once run_over is done with it. This comes before the
    // outcome is tested, so a failed run leaves its context to the process end as well.
    support::drop_at_process_end(std::move(*context));
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // Only the text is passed on, not the exit code: an empty string means that no problem was
    // found.
    return outcome->stdout_text.str();
}

reporting::SkillsOptions status_options(const std::optional<std::string>& target) {
    reporting::SkillsOptions options;
    options.config_target = target;
    options.check = true;
    return options;
}

}  // namespace

model::CommandResult run_skills_sync(const fs::path& working_directory, const reporting::SkillsOptions& options,
                                     bool full, const SkillServices& services) {
    auto context = load_configured_targets(working_directory, options, services);
    if (!context) return std::unexpected(std::move(context.error()));
    return run_over(*context, options, full);
}

support::Result<std::string> check_skills_status(const fs::path& working_directory,
                                                 const std::optional<std::string>& target,
                                                 const SkillServices& services) {
    const reporting::SkillsOptions options = status_options(target);
    return status_over(load_configured_targets(working_directory, options, services), options);
}

// Moves the loaded configuration into the context; from there on the path is the same as in the
// overload above.
support::Result<std::string> check_skills_status(const fs::path& working_directory,
                                                 const std::optional<std::string>& target, LoadedSkillTargets loaded,
                                                 const SkillServices& services) {
    const reporting::SkillsOptions options = status_options(target);
    return status_over(load_configured_targets(working_directory, options, std::move(loaded), services), options);
}

}  // namespace quorv::skills
