#pragma once

#include <cstddef>
#include <functional>

namespace quorv::platform {

// Runs `work` on a new thread whose stack holds `stack_size` bytes and waits
// for it. False, with `work` not run, where no such thread can be started.
bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work);

// The same, waiting only until `work` returns: the thread then waits for
// the process's end instead of ending itself. For the one command a process
// runs, whose end follows.
bool run_on_thread_with_stack_until_done(std::size_t stack_size, const std::function<void()>& work);

}  // namespace quorv::platform
