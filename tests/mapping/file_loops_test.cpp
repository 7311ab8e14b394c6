/*
 * Checks index loops over files, mostly with several threads at work. The ordering tests build a
 * marking order, feed it through mark_from_threads, and compare the vector the step filled with
 * the plain run 0, 1, 2 and so on. They read that vector and the step count straight after the
 * threads are joined, so each due step has to be finished once the last mark_ready has returned.
 * The last test calls prepare_the_pool before it loops and counts the visits per index.
 */
#include "mapping/file_loops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace quorv::mapping {
namespace {

// Marks every index of `order` from `threads` threads at once, each thread
// taking every `threads`-th of them.
template <class Steps>
void mark_from_threads(Steps& steps, const std::vector<std::size_t>& order, std::size_t threads) {
    std::vector<std::thread> markers;
    for (std::size_t lane = 0; lane < threads; ++lane) {
        markers.emplace_back([&, lane] {
            // With 3 threads and 5 positions, lane 0 takes 0 and 3, lane 1 takes 1 and 4, and lane
            // 2 takes 2, so no position is marked twice. The lane is captured by value because the
            // loop changes it while the threads run.
            for (std::size_t position = lane; position < order.size(); position += threads)
                steps.mark_ready(order[position]);
        });
    }
    for (std::thread& marker : markers) marker.join();
}

struct MarkingCase {
    std::size_t count;
    std::size_t threads;
    bool shuffled;
};

TEST(MapStepsInOrder, EveryIndexIsSteppedOnceInOrderWhateverOrderItIsMarkedIn) {
    const MarkingCase cases[] = {{1, 1, false},  {5, 1, true},    {200, 2, false},
                                 {200, 8, true}, {2000, 8, true}, {2000, 3, true}};
    for (const MarkingCase& marking : cases) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> order(marking.count);
            std::iota(order.begin(), order.end(), std::size_t{0});
            if (marking.shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(round));
            // Each step runs alone: the steps need no lock of their own.
            std::vector<std::size_t> stepped;
            std::atomic<int> running{0};
            bool overlapped = false;
            StepsInOrder steps(marking.count, [&](std::size_t index) {
                // fetch_add gives the count before this step entered, so anything but 0 means
                // another step was still inside.
                overlapped = overlapped || running.fetch_add(1) != 0;
                stepped.push_back(index);
                running.fetch_sub(1);
                return true;
            });
            mark_from_threads(steps, order, marking.threads);
            std::vector<std::size_t> expected(marking.count);
            std::iota(expected.begin(), expected.end(), std::size_t{0});
            EXPECT_EQ(stepped, expected) << marking.count << " from " << marking.threads << " threads";
            EXPECT_EQ(steps.stepped(), marking.count);
            EXPECT_FALSE(overlapped);
        }
    }
}

TEST(MapStepsInOrder, TheStepsEndAtTheFirstThatDeclines) {
    for (std::size_t declining : {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{199}}) {
        std::vector<std::size_t> order(200);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(declining)));
        std::vector<std::size_t> stepped;
        StepsInOrder steps(order.size(), [&](std::size_t index) {
            stepped.push_back(index);
            return index != declining;
        });
        mark_from_threads(steps, order, 4);
        // The declining step is itself called and recorded but not counted: with 57 declining, the
        // vector holds 0 to 57, which is 58 entries, while stepped() gives 57.
        std::vector<std::size_t> expected(declining + 1);
        std::iota(expected.begin(), expected.end(), std::size_t{0});
        EXPECT_EQ(stepped, expected) << declining;
        EXPECT_EQ(steps.stepped(), declining);
    }
}

TEST(MapFileLoops, FilesTakenInOrderAreEachVisitedOnce) {
    prepare_the_pool();
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, small_tree_files - 1, small_tree_files * 4}) {
        std::vector<std::atomic<int>> visits(count);
        for_each_file_in_order(count, is_small_tree(count), [&](std::size_t index) { visits[index].fetch_add(1); });
        // all_of holds for an empty vector, so count 0 only checks that the loop copes with no
        // files.
        EXPECT_TRUE(std::ranges::all_of(visits, [](const std::atomic<int>& seen) { return seen.load() == 1; }))
            << count;
    }
}

}  // namespace
}  // namespace quorv::mapping
