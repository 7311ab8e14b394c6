#pragma once

// Ordered parallel map on the current task arena of the global pool: result
// i belongs to input i, whatever order the workers finish in.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <span>
#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace quorv::support {

// `count` default elements whose storage was first touched on the workers:
// one thread faulting in a large fresh block page by page costs more than
// filling it.
template <class T>
std::vector<T> fresh_vector_in_parallel(std::size_t count) {
    std::vector<T> fresh;
    fresh.reserve(count);
    constexpr std::size_t page = 4096;
    // Bytes of the fresh storage, before any element lives there.
    auto* storage = reinterpret_cast<unsigned char*>(fresh.data());
    const std::size_t bytes = fresh.capacity() * sizeof(T);
    // Stretches of 16 pages: a block of a few hundred pages, one record a
    // source file, is spread over the workers too.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bytes, 16 * page),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t at = range.begin(); at < range.end(); at += page) storage[at] = 0;
                      });
    fresh.resize(count);
    return fresh;
}

template <class T, class F>
auto ordered_parallel_map(std::span<T> inputs, F&& function) -> std::vector<std::invoke_result_t<F&, T&>> {
    // One result a source file is fresh memory enough that faulting it in
    // on one thread would be a serial stretch.
    auto results = fresh_vector_in_parallel<std::invoke_result_t<F&, T&>>(inputs.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, inputs.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) results[i] = function(inputs[i]);
                      });
    return results;
}

// The same, each input a task of its own, taken in order of decreasing
// `weight(input)` by whichever worker is free: a few heavy inputs late in
// the list would otherwise run on alone after the rest is done.
template <class T, class W, class F>
auto ordered_parallel_map_heaviest_first(std::span<T> inputs, W&& weight, F&& function)
    -> std::vector<std::invoke_result_t<F&, T&>> {
    std::vector<std::size_t> order(inputs.size());
    std::vector<std::size_t> weights(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        order[i] = i;
        weights[i] = weight(inputs[i]);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
    auto results = fresh_vector_in_parallel<std::invoke_result_t<F&, T&>>(inputs.size());
    std::atomic<std::size_t> next{0};
    const auto workers = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    tbb::parallel_for(std::size_t{0}, std::min(workers, inputs.size()), [&](std::size_t) {
        for (std::size_t taken = next.fetch_add(1); taken < order.size(); taken = next.fetch_add(1))
            results[order[taken]] = function(inputs[order[taken]]);
    });
    return results;
}

// The same over contiguous stretches: `function(begin, end)` returns the
// results of one stretch, and the stretches are joined in input order.
template <class R, class F>
std::vector<R> ordered_parallel_stretches(std::size_t count, F&& function, std::size_t stretch = 64) {
    if (count == 0) return {};
    const std::size_t stretches = (count + stretch - 1) / stretch;
    std::vector<std::vector<R>> parts(stretches);
    tbb::parallel_for(std::size_t{0}, stretches,
                      [&](std::size_t s) { parts[s] = function(s * stretch, std::min(count, (s + 1) * stretch)); });
    std::vector<R> joined;
    for (std::vector<R>& part : parts)
        for (R& item : part) joined.push_back(std::move(item));
    return joined;
}

// Moves the parts into one vector, in part order, on the workers.
template <class T>
std::vector<T> join_in_parallel(std::span<std::vector<T>* const> parts) {
    std::vector<std::size_t> offsets(parts.size() + 1, 0);
    for (std::size_t index = 0; index < parts.size(); ++index)
        offsets[index + 1] = offsets[index] + parts[index]->size();
    std::vector<T> joined = fresh_vector_in_parallel<T>(offsets.back());
    tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t index) {
        std::move(parts[index]->begin(), parts[index]->end(),
                  joined.begin() + static_cast<std::ptrdiff_t>(offsets[index]));
        std::vector<T>().swap(*parts[index]);
    });
    return joined;
}

}  // namespace quorv::support
