/*
 * Draws a number from a shared atomic counter at a thread's first request and keeps it
 * thread-local, so later requests repeat it.
 */
#include "platform/thread_identity.hpp"

#include <atomic>
#include <cstdint>

#include <fmt/format.h>

namespace quorv::platform {

namespace {

std::uint64_t current_thread_number() {
    static std::atomic<std::uint64_t> next{1};
    thread_local std::uint64_t number = next.fetch_add(1);
    return number;
}

}  // namespace

std::string thread_identifier() { return fmt::format("ThreadId({})", current_thread_number()); }

}  // namespace quorv::platform
