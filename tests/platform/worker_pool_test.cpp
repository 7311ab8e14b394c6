#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "platform/worker_pool.hpp"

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

}  // namespace
}  // namespace quorv::platform
