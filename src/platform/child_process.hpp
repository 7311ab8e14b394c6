#pragma once

// Running one external program to completion: argument vector (no shell),
// inherited environment and directory, standard input from /dev/null, both
// output streams captured up to a limit, a deadline of our own. The child
// leads a process group of its own, and the whole group is ended before the
// call returns, so nothing it started outlives the run.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace quorv::platform {

struct ChildProcessRequest {
    // A path, or a name looked up on PATH.
    std::string program;
    std::vector<std::string> arguments;
    std::chrono::milliseconds deadline{60'000};
    // Per stream; a child that writes more is ended.
    std::size_t capture_limit = 64u << 20;
};

enum class ChildEnd : unsigned char { Exited, Signalled, TimedOut, OutputLimit };

struct ChildProcessOutcome {
    ChildEnd end = ChildEnd::Exited;
    // The exit status, or the signal number when signalled.
    int status = 0;
    std::string standard_output;
    std::string standard_error;
};

// Fails only when the program cannot be started; every way the child ends
// is an outcome.
support::Result<ChildProcessOutcome> run_child_process(const ChildProcessRequest& request);

// SIGPIPE ignored for the whole process: a child that closes its end turns
// our write into an error value instead of ending us.
void ignore_broken_pipe_signal();

}  // namespace quorv::platform
