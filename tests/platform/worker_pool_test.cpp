#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "platform/worker_pool.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"

namespace quorv::platform {
namespace {

std::size_t allowed_threads() {
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
}

// A run that may be short holds the pool back: it starts narrow when asked
// from any thread, and gets every core once it turns out long, which only
// its own thread can ask.
TEST(NarrowPoolOnRequest, HoldsThePoolBackUntilItsCommandStartsIt) {
    const std::size_t every_core = allowed_threads();
    if (every_core <= static_cast<std::size_t>(short_run_threads)) GTEST_SKIP() << "too few cores to narrow";
    {
        NarrowPoolOnRequest pool;
        EXPECT_TRUE(support::pool_held_back());
        std::thread([] { widen_worker_pool(); }).join();
        EXPECT_TRUE(support::pool_held_back());
        std::thread([] { start_narrow_pool(); }).join();
        EXPECT_FALSE(support::pool_held_back());
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
        std::thread([] { widen_worker_pool(); }).join();
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
        widen_worker_pool();
        EXPECT_EQ(allowed_threads(), every_core);
        // Once wide, neither narrows it again.
        start_narrow_pool();
        widen_worker_pool();
        EXPECT_EQ(allowed_threads(), every_core);
        EXPECT_FALSE(support::pool_held_back());
    }
    EXPECT_EQ(allowed_threads(), every_core);
    {
        // Widened straight from held back.
        NarrowPoolOnRequest pool;
        EXPECT_TRUE(support::pool_held_back());
        widen_worker_pool();
        EXPECT_FALSE(support::pool_held_back());
        EXPECT_EQ(allowed_threads(), every_core);
    }
    {
        NarrowPoolOnRequest narrowed;
        start_narrow_pool();
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
    }
    EXPECT_EQ(allowed_threads(), every_core);
    { NarrowPoolOnRequest never_started; }
    EXPECT_FALSE(support::pool_held_back());
    // Without a holder there is nothing to start or widen.
    start_narrow_pool();
    widen_worker_pool();
    EXPECT_FALSE(support::pool_held_back());
    EXPECT_EQ(allowed_threads(), every_core);
}

// A hold's reads start the pool once they pass the budget, counted afresh
// for each hold and only while the pool is held back.
TEST(NarrowPoolOnRequest, StartsNarrowOnceItsReadsPassTheBudget) {
    const std::size_t every_core = allowed_threads();
    if (every_core <= static_cast<std::size_t>(short_run_threads)) GTEST_SKIP() << "too few cores to narrow";
    {
        NarrowPoolOnRequest pool;
        count_read_while_held_back(held_back_read_budget / 2);
        count_read_while_held_back(held_back_read_budget / 2);
        EXPECT_TRUE(support::pool_held_back()) << "at the budget";
        std::thread([] { count_read_while_held_back(1); }).join();
        EXPECT_FALSE(support::pool_held_back()) << "past the budget, read on any thread";
        EXPECT_EQ(allowed_threads(), static_cast<std::size_t>(short_run_threads));
    }
    {
        NarrowPoolOnRequest pool;
        count_read_while_held_back(held_back_read_budget);
        EXPECT_TRUE(support::pool_held_back()) << "a new hold counts from nothing";
        widen_worker_pool();
        count_read_while_held_back(held_back_read_budget);
        EXPECT_EQ(allowed_threads(), every_core) << "reads of a widened pool narrow nothing";
    }
    count_read_while_held_back(2 * held_back_read_budget);
    EXPECT_EQ(allowed_threads(), every_core) << "without a hold";
}

// In the program, whose process ends soon after the command, a pool stays
// as its holder left it after the holder ends (the report is written and the
// process ends on the threads already started, or on none): held back where
// it was never started, narrow where it started narrow, wide where it was
// widened. The kept hold outlives the test: each case runs in a process of
// its own.
TEST(NarrowPoolOnRequest, StaysAsItEndedUntilTheProcessEnds) {
    const std::size_t every_core = allowed_threads();
    if (every_core <= static_cast<std::size_t>(short_run_threads)) GTEST_SKIP() << "too few cores to narrow";
    enum class Ending { HeldBack, Narrow, Wide };
    for (const Ending ending : {Ending::HeldBack, Ending::Narrow, Ending::Wide}) {
        auto hold = [&] {
            const support::KeepToProcessEnd keep;
            {
                NarrowPoolOnRequest pool;
                if (ending == Ending::Narrow) start_narrow_pool();
                if (ending == Ending::Wide) widen_worker_pool();
            }
            if (ending == Ending::HeldBack) {
                if (!support::pool_held_back()) std::exit(1);
                // What starts it after the command still starts it narrow.
                start_narrow_pool();
            }
            const std::size_t expected =
                ending == Ending::Wide ? every_core : static_cast<std::size_t>(short_run_threads);
            std::exit(allowed_threads() == expected ? 0 : 1);
        };
        EXPECT_EXIT(hold(), ::testing::ExitedWithCode(0), "") << static_cast<int>(ending);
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
