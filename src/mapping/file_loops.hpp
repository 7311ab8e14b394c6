#pragma once
// The map's loops over its files: on the worker pool, or on the command's
// thread for a small tree. Starting the pool's workers costs a run that
// only reads back a few small records more than its files do, so a warm
// map of a small tree does not start them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "platform/worker_pool.hpp"

namespace quorv::mapping {

// A tree of fewer files than this is small: a warm map reads, hashes and
// checks its records on the command's thread alone.
inline constexpr std::size_t small_tree_files = 64;

inline bool is_small_tree(std::size_t file_count) { return file_count < small_tree_files; }

// Sets the pool workers' deep stack: the map calls it before its first
// task on the pool.
inline void prepare_the_pool() { platform::hold_worker_stacks(); }

// `function(index)` for every index in [first, last) on the pool.
template <class F, class... Partitioner>
void on_the_pool(std::size_t first, std::size_t last, F&& function, Partitioner&&... partitioner) {
    if (first >= last) return;
    tbb::parallel_for(first, last, function, partitioner...);
}

// While held, the pool runs on half the cores. A warm run's read-back (its
// sources read and hashed, its records checked) is short beside the pool's
// start and mostly reads files and faults in fresh memory, which contend in
// the kernel: on a shared machine (load average 16) half the cores read back
// 564 files in 27.5 against 32.1 ms at the median, 300 in 21.6 against 23.8.
// The parse of the files that missed comes after it, on every core.
class HalfWidthPool {
public:
    HalfWidthPool() : width_(tbb::global_control::max_allowed_parallelism, half_width()) {}

private:
    static std::size_t half_width() { return std::max<std::size_t>(2, tbb::info::default_concurrency() / 2); }
    tbb::global_control width_;
};

template <class F>
void for_each_file(std::size_t count, bool small_tree, F&& function) {
    if (!small_tree) return on_the_pool(0, count, function);
    for (std::size_t index = 0; index < count; ++index) function(index);
}

// As for_each_file, the pool's threads each taking the next file in order
// as they free up: the files are done close to file order, so that work on
// the first ones can begin while the last are still being read.
template <class F>
void for_each_file_in_order(std::size_t count, bool small_tree, F&& function) {
    if (small_tree) return for_each_file(count, true, function);
    std::atomic<std::size_t> next{0};
    const std::size_t lanes = std::min<std::size_t>(count, tbb::this_task_arena::max_concurrency());
    on_the_pool(
        0, lanes,
        [&](std::size_t) {
            for (std::size_t index; (index = next.fetch_add(1, std::memory_order_relaxed)) < count;) function(index);
        },
        tbb::simple_partitioner());
}

// Runs `step(index)` for every index in order, each once it is marked
// ready, on whichever thread marks the index that lets the steps go on:
// one step at a time, beside the work that readies the others. The steps
// end at the first one that returns false.
template <class Step>
class StepsInOrder {
public:
    StepsInOrder(std::size_t count, Step step)
        : step_(std::move(step)), ready_(std::make_unique<std::atomic<bool>[]>(count)), count_(count) {}

    // Safe from several threads at once.
    void mark_ready(std::size_t index) {
        ready_[index].store(true);
        while (!stepping_.exchange(true)) {
            while (!stopped_ && next_ < count_ && ready_[next_].load()) {
                if (step_(next_)) {
                    ++next_;
                } else {
                    stopped_ = true;
                }
            }
            const bool pending = !stopped_ && next_ < count_;
            const std::size_t waiting = next_;
            stepping_.store(false);
            // An index marked while this thread stepped, by a thread that
            // found the steps taken, is this thread's to step.
            if (!pending || !ready_[waiting].load()) return;
        }
    }

    // How many steps ran; to be asked once no index is being marked.
    std::size_t stepped() const { return next_; }

private:
    Step step_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    std::size_t count_;
    std::atomic<bool> stepping_{false};
    // Read and written only by the thread stepping.
    std::size_t next_ = 0;
    bool stopped_ = false;
};

}  // namespace quorv::mapping
