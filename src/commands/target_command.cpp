// The `target` entry: help, the arguments of `target add`, and the
// addition in the current directory.
#include <system_error>

#include <fmt/format.h>

#include "commands/entries.hpp"
#include "configuration/target_add.hpp"
#include "platform/os_error.hpp"
#include "reporting/target_add_arguments.hpp"

namespace quorv::commands {

// Help is answered before the arguments are parsed, so it works even when the rest would be
// refused. The current directory is taken as the root, and the success text is built only after
// `run_target_add` has reported no failure.
model::CommandResult run_target_command(const Arguments& arguments) {
    if (reporting::target_help_requested(arguments))
        return model::CommandOutcome{std::string(reporting::kTargetUsage) + "\n", "", 0};
    auto parsed = reporting::parse_target_add_arguments(arguments);
    if (!parsed) return support::fail(parsed.error());
    std::error_code error;
    const std::filesystem::path root = std::filesystem::current_path(error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    if (auto added = configuration::run_target_add(root, *parsed); !added) return support::fail(added.error());
    // Only name and root come from the parsed arguments; analyzer, layout and packs are literal
    // text, so a change to what is added must be repeated here.
    return model::CommandOutcome{
        fmt::format("Added target {} (analyzer=svelte, root={}, roots=src, tests=, tooling=, test_layout=mirrored, "
                    "packs=sveltekit) to quorv.toml\n",
                    parsed->name, parsed->path),
        "", 0};
}

}  // namespace quorv::commands
