#pragma once

#include "commands/entries.hpp"

namespace quorv::commands {

// The native check run: help, options, preparation, then a replay of the
// cached report or the analysis, report and publication.
model::CommandResult run_check_command(const Arguments& arguments);

}  // namespace quorv::commands
