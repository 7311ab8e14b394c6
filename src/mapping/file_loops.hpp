#pragma once
// The map's loops over its files: on the worker pool, or on the command's
// thread for a small tree. The pool starts its workers on first use, which
// costs a run over a few small files more than the files do.

#include <cstddef>

#include <tbb/parallel_for.h>

namespace quorv::mapping {

// Below this many files the map reads, hashes and checks its records on the
// command's thread alone.
inline constexpr std::size_t serial_file_count = 16;

template <class F>
void for_each_file(std::size_t count, F&& function) {
    if (count < serial_file_count) {
        for (std::size_t index = 0; index < count; ++index) function(index);
        return;
    }
    tbb::parallel_for(std::size_t{0}, count, function);
}

}  // namespace quorv::mapping
