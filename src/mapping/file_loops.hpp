#pragma once
// The map's loops over its files: on the worker pool, or on the command's
// thread for a small tree. Starting the pool's workers costs a run that
// only reads back a few small records more than its files do, so a warm
// map of a small tree does not start them.

#include <cstddef>

#include <tbb/parallel_for.h>

namespace quorv::mapping {

// A tree of fewer files than this is small: a warm map reads, hashes and
// checks its records on the command's thread alone.
inline constexpr std::size_t small_tree_files = 64;

inline bool is_small_tree(std::size_t file_count) { return file_count < small_tree_files; }

// `function(index)` for every index in [first, last) on the pool.
template <class F>
void on_the_pool(std::size_t first, std::size_t last, F&& function) {
    if (first >= last) return;
    tbb::parallel_for(first, last, function);
}

template <class F>
void for_each_file(std::size_t count, bool small_tree, F&& function) {
    if (!small_tree) return on_the_pool(0, count, function);
    for (std::size_t index = 0; index < count; ++index) function(index);
}

}  // namespace quorv::mapping
