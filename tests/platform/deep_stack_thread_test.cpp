/*
 * Checks that both run functions execute the work on a different thread with at least the
 * requested stack, and return only once it is done.
 */
#include "platform/deep_stack_thread.hpp"

#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

using quorv::platform::run_on_thread_with_stack;
using quorv::platform::run_on_thread_with_stack_until_done;

std::size_t own_stack_size() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    // Returning 0 on failure makes the size check below fail rather than pass unnoticed.
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(DeepStackThread, WorkRunsOnAnotherThreadWithTheAskedStackAndIsDoneOnReturn) {
    // 64 shifted left by 20 is 67108864 bytes, or 64 MiB.
    constexpr std::size_t asked = std::size_t{64} << 20;
    for (auto run : {run_on_thread_with_stack, run_on_thread_with_stack_until_done}) {
        std::size_t stack = 0;
        std::thread::id ran_on;
        ASSERT_TRUE(run(asked, [&] {
            stack = own_stack_size();
            ran_on = std::this_thread::get_id();
        }));
        EXPECT_GE(stack, asked);
        // A default id would mean that the work never ran.
        EXPECT_NE(ran_on, std::thread::id());
        EXPECT_NE(ran_on, std::this_thread::get_id());
    }
}

}  // namespace
