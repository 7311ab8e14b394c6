#pragma once

#include "commands/entries.hpp"

namespace quorv::commands {

// The native check run: help, options, preparation, analysis, report.
model::CommandResult run_check_command(const Arguments& arguments);

}  // namespace quorv::commands
