#pragma once

#include <string>
#include <vector>

#include "model/command_outcome.hpp"

namespace quorv::app {

// Runs the one command the arguments name and writes its two texts.
int run_main(int argc, char** argv);

// From now on, memory, address space or a thread that could not be had,
// where nothing fell back, ends the process on any thread with a message
// and status 2 rather than an abort; any other uncaught exception ends it
// as before.
void end_exhaustion_as_error();

std::vector<std::string> collect_arguments(int argc, char** argv);

// Whether `arguments` (program name excluded) start one of the commands:
// help, the version and a usage error do not.
bool names_command(const std::vector<std::string>& arguments);

// The outcome of the command named by `arguments` (program name excluded).
model::CommandOutcome dispatch_command(const std::vector<std::string>& arguments);

// The process exit status for a command's exit code.
int exit_status_of(std::int32_t exit_code);

}  // namespace quorv::app
