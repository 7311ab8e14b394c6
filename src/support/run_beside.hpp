#pragma once

#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace quorv::support {

// `work` on a thread of its own; where no thread can be started (a process
// at its limit of threads or address space), on the thread that asks for
// its result, as it asks. The work is shared by both ways of running it, so
// that a thread that failed to start has not consumed it.
template <class Work>
std::future<std::invoke_result_t<std::decay_t<Work>&>> run_beside(Work&& work) {
    auto held = std::make_shared<std::decay_t<Work>>(std::forward<Work>(work));
    auto run = [held] { return (*held)(); };
    try {
        return std::async(std::launch::async, run);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(run));
    }
}

}  // namespace quorv::support
