#pragma once

// Loops and tasks on the current task arena of the global pool, and the
// ordered parallel map: result i belongs to input i, whatever order the
// workers finish in. While the pool is held back, each runs on the calling
// thread, in order, or on a plain thread beside it, and sets up no pool.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "support/run_beside.hpp"

namespace quorv::support {

// Whether the worker pool is held back: a command that may well be short
// holds it back until it knows its work is large, since setting the pool up
// and starting its workers cost a small replay a fifth of its run
// (`platform::NarrowPoolOnRequest` holds it and lets it go).
bool pool_held_back();
void hold_back_pool(bool held);

// `function(index)` for every index in [0, count): on the pool, or in order
// on this thread while the pool is held back.
template <class F>
void for_each_index(std::size_t count, F&& function) {
    if (pool_held_back()) {
        for (std::size_t index = 0; index < count; ++index) function(index);
        return;
    }
    tbb::parallel_for(std::size_t{0}, count, function);
}

// Tasks that may start more tasks: on the pool, or, while it is held back,
// queued and run in order on the thread that waits for them. Once that
// thread sees the pool start, every group it queued for hands what is still
// queued to the pool, so that the work queued beside a long walk runs beside
// the rest of it again. Until the pool starts, a group's tasks run on the
// thread that made it, which alone queues.
class TaskGroup {
public:
    TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    // After `wait`, or on a way out that no longer reads the tasks' results.
    ~TaskGroup();

    template <class F>
    void run(F&& task) {
        if (!pool_) hand_queued_to_pool_once_started();
        if (pool_)
            pool_->run(std::forward<F>(task));
        else
            queued_.emplace_back(std::forward<F>(task));
    }

    void wait();

private:
    // Where the pool has started, every group this thread queued for.
    static void hand_queued_to_pool_once_started();
    void hand_queued_to_pool();

    std::optional<tbb::task_group> pool_;
    std::deque<std::function<void()>> queued_;
};

// One piece of work beside the thread that waits for it: a task on the
// pool, or a plain thread of its own while the pool is held back. `wait`
// rethrows what the work threw; it may be called again.
class BesideWork {
public:
    BesideWork() = default;
    BesideWork(const BesideWork&) = delete;
    BesideWork& operator=(const BesideWork&) = delete;
    ~BesideWork() {
        try {
            if (pool_) pool_->wait();
        } catch (...) {}
        if (thread_.valid()) thread_.wait();
    }

    // Once a piece.
    template <class F>
    void run(F&& work) {
        if (pool_held_back()) {
            thread_ = run_beside(std::forward<F>(work));
            return;
        }
        pool_.emplace();
        pool_->run(std::forward<F>(work));
    }

    void wait() {
        if (thread_.valid()) thread_.get();
        if (pool_) pool_->wait();
    }

private:
    std::optional<tbb::task_group> pool_;
    std::future<void> thread_;
};

// `count` default elements whose storage was first touched on the workers:
// one thread faulting in a large fresh block page by page costs more than
// filling it.
template <class T>
std::vector<T> fresh_vector_in_parallel(std::size_t count) {
    std::vector<T> fresh;
    if (pool_held_back()) {
        fresh.resize(count);
        return fresh;
    }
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
    if (pool_held_back()) {
        for (std::size_t i = 0; i < inputs.size(); ++i) results[i] = function(inputs[i]);
        return results;
    }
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
    const auto workers = pool_held_back() ? 1 : static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    for_each_index(std::min(workers, inputs.size()), [&](std::size_t) {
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
    for_each_index(stretches,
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
    for_each_index(parts.size(), [&](std::size_t index) {
        std::move(parts[index]->begin(), parts[index]->end(),
                  joined.begin() + static_cast<std::ptrdiff_t>(offsets[index]));
        std::vector<T>().swap(*parts[index]);
    });
    return joined;
}

}  // namespace quorv::support
