#pragma once
// The map's loops over its files: on the worker pool, or on the command's
// thread for a small tree. Starting the pool's workers costs a run that
// only reads back a few small records more than its files do, so a warm
// map of a small tree does not start them.

#include <algorithm>
#include <cstddef>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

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
template <class F>
void on_the_pool(std::size_t first, std::size_t last, F&& function) {
    if (first >= last) return;
    tbb::parallel_for(first, last, function);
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

}  // namespace quorv::mapping
