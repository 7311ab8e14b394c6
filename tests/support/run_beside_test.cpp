#include "support/run_beside.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::support {
namespace {

// Work that holds what only moves, and says which thread ran it.
auto thread_of_work(std::unique_ptr<int> value) {
    return [value = std::move(value)]() mutable { return std::pair{*value, std::this_thread::get_id()}; };
}

TEST(RunBeside, RunsTheWorkOnAThreadOfItsOwn) {
    auto [value, thread] = run_beside(thread_of_work(std::make_unique<int>(7))).get();
    EXPECT_EQ(value, 7);
    EXPECT_NE(thread, std::this_thread::get_id());
}

// The process's address space in bytes, as the system counts it.
std::size_t address_space_in_use() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs the work with no room left for a thread's stack; exits 0 where it
// ran, whole, on this thread.
[[noreturn]] void run_beside_without_room() {
    const rlimit tight{address_space_in_use() + (std::size_t{1} << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &tight) != 0) ::_exit(3);
    auto [value, thread] = run_beside(thread_of_work(std::make_unique<int>(7))).get();
    ::_exit(value == 7 && thread == std::this_thread::get_id() ? 0 : 1);
}

TEST(RunBeside, RunsTheWorkOnTheAskingThreadWhereNoThreadStarts) {
    EXPECT_EXIT(run_beside_without_room(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorv::support
