#include "support/parallel.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::support {
namespace {

// Texts long enough to live on the heap, so a lost or doubled move shows.
std::string item(std::size_t part, std::size_t index) {
    return "part " + std::to_string(part) + " item " + std::to_string(index) + " of a joined list";
}

// The pool held back for a test's scope, or not.
class PoolHeldBack {
public:
    explicit PoolHeldBack(bool held) { hold_back_pool(held); }
    ~PoolHeldBack() { hold_back_pool(false); }
    PoolHeldBack(const PoolHeldBack&) = delete;
    PoolHeldBack& operator=(const PoolHeldBack&) = delete;
};

constexpr bool kPoolStates[] = {false, true};

TEST(JoinInParallel, KeepsPartOrderAndEmptiesTheParts) {
    for (const bool held : kPoolStates) {
        const PoolHeldBack pool(held);
        // Empty parts among them, and enough items to span many pages.
        const std::vector<std::size_t> sizes{0, 3, 0, 20000, 1, 0, 7000, 0};
        std::vector<std::vector<std::string>> parts(sizes.size());
        std::vector<std::string> expected;
        for (std::size_t part = 0; part < sizes.size(); ++part) {
            for (std::size_t index = 0; index < sizes[part]; ++index) {
                parts[part].push_back(item(part, index));
                expected.push_back(item(part, index));
            }
        }
        std::vector<std::vector<std::string>*> pointers;
        for (auto& part : parts) pointers.push_back(&part);
        EXPECT_EQ(join_in_parallel<std::string>(pointers), expected) << "held back: " << held;
        for (const auto& part : parts) EXPECT_TRUE(part.empty());
    }
}

TEST(JoinInParallel, JoinsNothing) {
    std::vector<std::vector<std::string>*> none;
    EXPECT_TRUE(join_in_parallel<std::string>(none).empty());
    std::vector<std::string> empty;
    std::vector<std::vector<std::string>*> only_empty{&empty, &empty};
    EXPECT_TRUE(join_in_parallel<std::string>(only_empty).empty());
}

TEST(OrderedParallelMapHeaviestFirst, EachResultStaysWithItsInputWhateverTheWeights) {
    for (const bool held : kPoolStates) {
        const PoolHeldBack pool(held);
        // Ties, a heavy input last and more inputs than workers.
        std::vector<std::size_t> weights{5, 1, 5, 0, 9, 1, 1, 2};
        for (std::size_t i = 0; i < 300; ++i) weights.push_back(i % 7);
        weights.push_back(1000);
        std::vector<std::size_t> indices(weights.size());
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
        const std::vector<std::string> results = ordered_parallel_map_heaviest_first(
            std::span<const std::size_t>(indices), [&](std::size_t index) { return weights[index]; },
            [](std::size_t index) { return item(index, index); });
        ASSERT_EQ(results.size(), indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(results[i], item(i, i));
        EXPECT_TRUE(ordered_parallel_map_heaviest_first(
                        std::span<const std::size_t>(), [](std::size_t) { return std::size_t{0}; },
                        [](std::size_t index) { return item(index, index); })
                        .empty());
    }
}

TEST(OrderedParallelMap, EachResultStaysWithItsInput) {
    for (const bool held : kPoolStates) {
        const PoolHeldBack pool(held);
        std::vector<std::size_t> indices(5000);
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
        const std::vector<std::string> results = ordered_parallel_map(std::span<const std::size_t>(indices),
                                                                      [](std::size_t index) { return item(0, index); });
        ASSERT_EQ(results.size(), indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(results[i], item(0, i)) << "held back: " << held;
    }
}

// Held back, a loop runs in order on the calling thread.
TEST(ForEachIndex, RunsInOrderOnThisThreadWhileThePoolIsHeldBack) {
    const PoolHeldBack pool(true);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> order;
    for_each_index(100, [&](std::size_t index) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(index);
    });
    std::vector<std::size_t> expected(100);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

// A tree of tasks, each starting its children, as a walk of directories
// starts one task a subdirectory: each runs once whether the pool is held
// back, in use, or starts while the group is waited for. Held back to the
// end, every task runs on the waiting thread.
TEST(TaskGroup, RunsEveryTaskOnceHoweverThePoolStands) {
    enum class Pool { HeldBack, InUse, StartsMidway };
    for (const Pool state : {Pool::HeldBack, Pool::InUse, Pool::StartsMidway}) {
        const PoolHeldBack pool(state != Pool::InUse);
        constexpr std::size_t kTasks = 3000;
        std::vector<std::atomic<int>> runs(kTasks);
        std::atomic<std::size_t> started{0};
        std::atomic<bool> elsewhere{false};
        const std::thread::id waiting = std::this_thread::get_id();
        TaskGroup group;
        std::function<void(std::size_t)> visit = [&](std::size_t node) {
            runs[node].fetch_add(1);
            if (std::this_thread::get_id() != waiting) elsewhere.store(true);
            if (state == Pool::StartsMidway && started.fetch_add(1) == kTasks / 3) hold_back_pool(false);
            for (std::size_t child = 2 * node + 1; child <= 2 * node + 2 && child < kTasks; ++child)
                group.run([&visit, child] { visit(child); });
        };
        group.run([&visit] { visit(0); });
        group.wait();
        for (std::size_t node = 0; node < kTasks; ++node)
            EXPECT_EQ(runs[node].load(), 1) << "task " << node << ", state " << static_cast<int>(state);
        if (state == Pool::HeldBack) {
            EXPECT_FALSE(elsewhere.load());
        }
    }
}

// A group queued beside a walk whose pool starts is handed to the pool
// then: its task runs before anyone waits for it, as it ran beside the
// walk before it was held back.
TEST(TaskGroup, HandsWhatItQueuedToThePoolOnceThePoolStarts) {
    const PoolHeldBack pool(true);
    std::atomic<bool> ran{false};
    TaskGroup beside;
    beside.run([&] { ran.store(true); });
    {
        TaskGroup walk;
        walk.run([] { hold_back_pool(false); });
        walk.wait();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ran.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran.load());
    beside.wait();
}

// One piece of work beside: on a thread of its own while the pool is held
// back; either way its failure reaches the waiter, once.
TEST(BesideWork, RunsBesideTheWaiterAndHandsOnItsFailure) {
    for (const bool held : kPoolStates) {
        const PoolHeldBack pool(held);
        std::thread::id ran_on;
        {
            BesideWork work;
            work.run([&] { ran_on = std::this_thread::get_id(); });
            work.wait();
            work.wait();
        }
        if (held) {
            EXPECT_NE(ran_on, std::this_thread::get_id());
        }
        EXPECT_NE(ran_on, std::thread::id()) << "held back: " << held;
        BesideWork failing;
        failing.run([] { throw std::runtime_error("failed beside"); });
        EXPECT_THROW(failing.wait(), std::runtime_error) << "held back: " << held;
    }
}

}  // namespace
}  // namespace quorv::support
