// The `skills` entry: options, help, the refused combinations, then one
// skills run from the current directory.
#include <filesystem>
#include <system_error>

#include "commands/entries.hpp"
#include "commands/skill_services.hpp"
#include "platform/os_error.hpp"
#include "reporting/skills_options.hpp"
#include "skills/skills_run.hpp"

namespace quorv::commands {

// Every step can return early, so a run starts only with parsed options, no help request and no
// conflicting pair. Help is tested before the conflicts: once parsing succeeds, `--help` wins over
// `--check --force` and the outcome carries 0 instead of 2.
model::CommandResult run_skills_command(const Arguments& arguments) {
    auto options = reporting::parse_skills_options(arguments);
    if (!options) return std::unexpected(std::move(options.error()));
    if (options->help) return model::CommandOutcome{std::string(reporting::skills_usage_text()), "", 0};
    if (options->global && options->install_root)
        return model::CommandOutcome{"", "--install-root cannot be combined with --global.\n", 2};
    if (options->check && options->force)
        return model::CommandOutcome{"", "--check cannot be combined with --force.\n", 2};
    std::error_code error;
    // The error_code overload turns a deleted or unreadable current directory into a returned
    // failure instead of an exception.
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    return skills::run_skills_sync(current, *options, true, skill_services());
}

}  // namespace quorv::commands
