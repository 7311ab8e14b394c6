/*
 * Assembles the text `init` prints by appending each section to one string, in print order. The
 * drift section is computed from the standard output of a check that runs while the process-wide
 * current directory is moved to the repository root. If the check or the skills step returns an
 * error, the text gathered so far is dropped and only the error comes back.
 */
#include "configuration/init_workflow.hpp"

#include <system_error>

#include "configuration/init_report.hpp"
#include "configuration/namespace_packages.hpp"
#include "platform/os_error.hpp"

namespace quorv::configuration {

namespace fs = std::filesystem;

namespace {

support::Status change_directory(const fs::path& directory) {
    std::error_code error;
    fs::current_path(directory, error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    return {};
}

// The check runs from the repository root; the previous current directory
// is restored whatever the check answered.
support::Result<std::string> run_drift_check(const fs::path& root, const InitServices& services) {
    std::error_code error;
    const fs::path previous = fs::current_path(error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    if (auto moved = change_directory(root); !moved) return std::unexpected(moved.error());
    // The result is held untested until the directory is restored; returning on a failed check
    // here would leave the process in the repository root.
    model::CommandResult check = services.run_check({"--no-color", "--cache"});
    if (auto restored = change_directory(previous); !restored) return std::unexpected(restored.error());
    if (!check) return support::fail(check.error());
    // The exit code is not consulted, so a check that ends with a nonzero one still yields a drift
    // count.
    return check->stdout_text.str();
}

}  // namespace

bool init_installs_skills(const reporting::InitOptions& options) {
    // An explicit choice wins both ways: `skills` false with `yes` true gives false.
    return options.skills ? *options.skills : options.yes;
}

model::CommandResult run_init_workflow(const fs::path& root, const reporting::InitOptions& options,
                                       const InitPlan& plan, const InitServices& services) {
    std::string out = render_init_summary(root, plan);
    out += render_namespace_package_advice(find_implicit_namespace_packages(root, plan.roots));
    auto check_stdout = run_drift_check(root, services);
    if (!check_stdout) return std::unexpected(check_stdout.error());
    out += render_drift_block(count_drift(*check_stdout));

    if (init_installs_skills(options)) {
        auto skills = services.sync_skills(root);
        if (!skills) return std::unexpected(skills.error());
        if (*skills) {
            // A nonzero exit keeps the report so far as standard output, passes on the installer's
            // error text and code, and omits the next steps.
            if ((*skills)->exit_code != 0)
                return model::CommandOutcome{std::move(out), std::move((*skills)->stderr_text), (*skills)->exit_code};
            out += "\n" + (*skills)->stdout_text.str();
        }
    }
    out += init_next_steps(plan);
    return model::CommandOutcome{std::move(out), "", 0};
}

}  // namespace quorv::configuration
