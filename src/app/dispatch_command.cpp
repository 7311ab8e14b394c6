/*
 * Turns the first argument into a command through one table, runs that command's entry with the
 * remaining arguments, and returns the output texts with an exit code for the caller to write.
 * names_command reads the same table, so it is true for just the words that dispatch_command hands
 * to an entry.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "app/run_main.hpp"
#include "commands/entries.hpp"

namespace quorv::app {

namespace {

// This line and the help text spell out the commands by hand, so a change to kCommands must be
// repeated in both.
constexpr std::string_view kMissingCommandUsage = "Usage: quorv {check,dupes,init,rule,skills,map,target} ...\n";

constexpr std::string_view kHelpText =
    "Usage: quorv {init,check,dupes,rule,map,skills,target} ...\n"
    "\n"
    "Commands:\n"
    "  init    Initialize Quorv configuration for a repository.\n"
    "  check   Evaluate repository architecture rules.\n"
    "  dupes   Report duplicated code (advisory; never fails on findings).\n"
    "  rule    Show details for one rule.\n"
    "  map     Render a directional project call map.\n"
    "  skills  Generate and install agent guidance.\n"
    "  target  Add an explicit analyzer target.\n"
    "\n"
    "Run `quorv <command> --help` for command-specific options.\n";

constexpr std::string_view kVersionText = "quorv 0.24.0\n";

struct CommandEntry {
    std::string_view word;
    commands::CommandEntryFunction run;
};

// The one table from command word to entry.
const std::array<CommandEntry, 7> kCommands = {{
    {"init", commands::run_init_command},
    {"check", commands::run_check_sequence},
    {"dupes", commands::run_dupes_command},
    {"rule", commands::run_rule_command},
    {"map", commands::run_map_entry},
    {"skills", commands::run_skills_command},
    {"target", commands::run_target_command},
}};

// An error value becomes standard error text with status 2, the same status as a usage error; the
// closing newline is added here.
model::CommandOutcome outcome_of(model::CommandResult result) {
    if (result) return std::move(*result);
    return model::CommandOutcome{"", result.error() + "\n", 2};
}

}  // namespace

bool names_command(const std::vector<std::string>& arguments) {
    return !arguments.empty() &&
           std::ranges::any_of(kCommands, [&](const CommandEntry& entry) { return entry.word == arguments.front(); });
}

// Help and version are recognised only as the first argument: with "check --help" the option goes
// to the entry for "check".
model::CommandOutcome dispatch_command(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {"", std::string(kMissingCommandUsage), 2};
    const std::string& first = arguments.front();
    if (first == "-h" || first == "--help") return {std::string(kHelpText), "", 0};
    if (first == "--version") return {std::string(kVersionText), "", 0};
    for (const CommandEntry& entry : kCommands) {
        if (entry.word == first) {
            // The command word is dropped, so "check" alone gives its entry an empty list.
            std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
            return outcome_of(entry.run(rest));
        }
    }
    return {"", "Unknown command: " + first + "\n" + std::string(kMissingCommandUsage), 2};
}

}  // namespace quorv::app
