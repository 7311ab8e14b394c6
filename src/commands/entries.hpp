/*
 * Declares the command entries with one shared signature, so that a `CommandEntryFunction` can
 * point to each of them.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/command_outcome.hpp"

namespace quorv::commands {

using Arguments = std::vector<std::string>;
using CommandEntryFunction = model::CommandResult (*)(const Arguments&);

// Each entry gets the arguments after its command word.
model::CommandResult run_init_command(const Arguments& arguments);
// Wraps the check with the bytecode clean-up, which is left out for exit codes other than 0 and 1.
model::CommandResult run_check_sequence(const Arguments& arguments);
model::CommandResult run_dupes_command(const Arguments& arguments);
model::CommandResult run_rule_command(const Arguments& arguments);
model::CommandResult run_map_entry(const Arguments& arguments);
model::CommandResult run_skills_command(const Arguments& arguments);
model::CommandResult run_target_command(const Arguments& arguments);

}  // namespace quorv::commands
