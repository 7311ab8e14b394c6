#pragma once

#include <string>
#include <vector>

#include "model/command_outcome.hpp"

namespace quorv::app {

// Ends the process with the exit status given; does not return.
using ProcessEnd = void (*)(int status);

// Runs the one command the arguments name, writes its two texts and answers
// the exit status; with `end`, ends the process with it instead, from the
// thread that wrote them.
int run_main(int argc, char** argv, ProcessEnd end = nullptr);

std::vector<std::string> collect_arguments(int argc, char** argv);

// The outcome of the command named by `arguments` (program name excluded).
model::CommandOutcome dispatch_command(const std::vector<std::string>& arguments);

// The process exit status for a command's exit code.
int exit_status_of(std::int32_t exit_code);

}  // namespace quorv::app
