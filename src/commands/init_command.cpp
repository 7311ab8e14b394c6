// The `init` entry: help, the repository root, the refusal of an existing
// configuration, detection, planning, writing and the report.
#include <system_error>

#include "commands/check_command.hpp"
#include "commands/entries.hpp"
#include "commands/init_skills.hpp"
#include "configuration/init_detection.hpp"
#include "configuration/init_existing.hpp"
#include "configuration/init_options_check.hpp"
#include "configuration/init_planning.hpp"
#include "configuration/init_workflow.hpp"
#include "configuration/init_writing.hpp"
#include "platform/console.hpp"
#include "platform/os_error.hpp"
#include "reporting/init_options.hpp"

namespace quorv::commands {

namespace {

// A failure of either step comes back as the system's error text, so the caller gets a resolved
// path or a message.
support::Result<std::filesystem::path> canonical_current_directory() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    std::filesystem::path canonical = std::filesystem::canonical(current, error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    return canonical;
}

// Handed over as functions for the workflow to call. The check is `run_check_command`, not
// `run_check_sequence`: it loads its targets itself and no bytecode clean-up follows it.
configuration::InitServices init_services() { return configuration::InitServices{run_check_command, sync_init_skills}; }

}  // namespace

model::CommandResult run_init_command(const Arguments& arguments) {
    auto options = reporting::parse_init_options(arguments);
    if (!options) return support::fail(options.error());
    // Answered before the directory is looked at, so help works even where a configuration already
    // exists.
    if (options->help) return model::CommandOutcome{reporting::init_usage_text(), "", 0};

    auto root = canonical_current_directory();
    if (!root) return support::fail(root.error());
    auto existing = configuration::find_existing_configuration(*root);
    if (!existing) return support::fail(existing.error());
    // The result holds an optional: the outer test above catches a failed search, this one a
    // configuration that was found. Returning here keeps detection and writing from running.
    if (*existing) return configuration::refuse_existing_configuration(**existing, *options);

    const configuration::InitDetection detection = configuration::detect_analyzer_targets(*root);
    // The options are judged against what detection found and whether standard input is a console,
    // before planning and writing, so refused options leave no configuration behind.
    if (auto valid = configuration::validate_init_options(*options, detection, platform::stdin_is_console()); !valid)
        return support::fail(valid.error());
    auto plan = configuration::plan_init_configuration(*root, *options, detection);
    if (!plan) return support::fail(plan.error());
    if (auto written = configuration::write_init_configuration(*root, *plan, plan->package_identifier.has_value());
        !written)
        return support::fail(written.error());
    // Comes after the write because the check passed in has to load the new configuration.
    return configuration::run_init_workflow(*root, *options, *plan, init_services());
}

}  // namespace quorv::commands
