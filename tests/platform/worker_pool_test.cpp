#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "platform/worker_pool.hpp"
#include "support/process_end.hpp"

namespace quorv::platform {
namespace {

std::size_t allowed_threads() {
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
}

// A run narrowed at its start gets every core back once it turns out long,
// and only its own thread can widen it.
TEST(NarrowPoolOnRequest, HoldsThePoolNarrowUntilItsOwnThreadWidensIt) {
    const std::size_t every_core = allowed_threads();
    if (every_core <= static_cast<std::size_t>(short_run_threads)) GTEST_SKIP() << "too few cores to narrow";
    {
        NarrowPoolOnRequest pool;
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
        std::thread([] { widen_worker_pool(); }).join();
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
        widen_worker_pool();
        EXPECT_EQ(allowed_threads(), every_core);
        widen_worker_pool();
        EXPECT_EQ(allowed_threads(), every_core);
    }
    EXPECT_EQ(allowed_threads(), every_core);
    {
        NarrowPoolOnRequest unwidened;
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
    }
    EXPECT_EQ(allowed_threads(), every_core);
    // Without a holder there is nothing to widen.
    widen_worker_pool();
    EXPECT_EQ(allowed_threads(), every_core);
}

// In the program, whose process ends soon after the command, a pool that
// was never widened stays narrow after its holder ends (the report is
// written and the process ends on the threads already started); one that
// was widened stays wide. The kept limit outlives the test: each case runs
// in a process of its own.
TEST(NarrowPoolOnRequest, StaysAsItEndedUntilTheProcessEnds) {
    const std::size_t every_core = allowed_threads();
    if (every_core <= static_cast<std::size_t>(short_run_threads)) GTEST_SKIP() << "too few cores to narrow";
    struct Case {
        bool widened;
        std::size_t expected;
    };
    for (const Case& c : {Case{false, static_cast<std::size_t>(short_run_threads)}, Case{true, every_core}}) {
        auto hold = [&] {
            const support::KeepToProcessEnd keep;
            {
                NarrowPoolOnRequest pool;
                if (c.widened) widen_worker_pool();
            }
            std::exit(allowed_threads() == c.expected ? 0 : 1);
        };
        EXPECT_EXIT(hold(), ::testing::ExitedWithCode(0), "") << (c.widened ? "widened" : "never widened");
    }
}

// Under a limit the pool keeps to the threads whose stacks and heaps fit,
// never fewer than the command's own and never more than the cores.
TEST(ThreadsWithinAddressSpace, FitsTheThreadsUnderTheLimit) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    constexpr std::size_t stack = 272 * mib;
    constexpr std::size_t per_thread = stack + thread_heap_reserve;
    struct Case {
        std::size_t limit;
        int cores;
        int expected;
    };
    for (const Case& c : {
             Case{0, 16, 16},                                    // no limit
             Case{process_reserve + 4 * per_thread, 16, 4},      // room for four
             Case{process_reserve + 4 * per_thread - 1, 16, 3},  // just short of four
             Case{process_reserve + 64 * per_thread, 16, 16},    // more room than cores
             Case{process_reserve + per_thread - 1, 16, 1},      // not even one: the command's own
             Case{process_reserve / 2, 16, 1},                   // below what the program takes
             Case{std::size_t{1} << 40, 0, 1},                   // cores unknown
         }) {
        EXPECT_EQ(threads_within_address_space(c.limit, stack, c.cores), c.expected)
            << "limit " << c.limit << ", cores " << c.cores;
        // One such stack fits where the limit leaves room for one thread.
        EXPECT_EQ(stack_fits_in_address_space(c.limit, stack), c.limit == 0 || c.limit >= process_reserve + per_thread)
            << "limit " << c.limit;
    }
}

}  // namespace
}  // namespace quorv::platform
