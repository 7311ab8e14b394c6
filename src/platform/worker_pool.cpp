#include "platform/worker_pool.hpp"

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/address_space.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"

namespace quorv::platform {

// The hold on the pool: held back while it has no control, narrow once it
// has one. Its end lets the pool go.
struct NarrowPoolOnRequest::Limit {
    std::optional<tbb::global_control> control;
    ~Limit();
};

namespace {

thread_local NarrowPoolOnRequest* command_pool = nullptr;

// The hold that `start_narrow_pool` narrows, and what guards it.
std::mutex hold_mutex;
NarrowPoolOnRequest::Limit* current_hold = nullptr;

// What the current hold has read so far.
std::atomic<std::size_t> read_while_held_back{0};

}  // namespace

NarrowPoolOnRequest::Limit::~Limit() {
    const std::lock_guard lock(hold_mutex);
    // An older hold let go after a newer one was made leaves the newer one be.
    if (current_hold != this) return;
    current_hold = nullptr;
    support::hold_back_pool(false);
}

NarrowPoolOnRequest::NarrowPoolOnRequest() : limit_(std::make_unique<Limit>()) {
    command_pool = this;
    const std::lock_guard lock(hold_mutex);
    current_hold = limit_.get();
    read_while_held_back.store(0, std::memory_order_relaxed);
    support::hold_back_pool(true);
}

NarrowPoolOnRequest::~NarrowPoolOnRequest() {
    if (command_pool == this) command_pool = nullptr;
    // A run that stayed short ends soon after its command: starting the
    // pool or lifting its limit then would start workers for every core,
    // only for the report's writing and the exit.
    if (limit_) support::drop_at_process_end(std::move(limit_));
}

void start_narrow_pool() {
    const std::lock_guard lock(hold_mutex);
    if (current_hold == nullptr || !support::pool_held_back()) return;
    hold_worker_stacks();
    current_hold->control.emplace(tbb::global_control::max_allowed_parallelism, short_run_threads);
    support::hold_back_pool(false);
}

void count_read_while_held_back(std::size_t bytes) {
    if (!support::pool_held_back()) return;
    if (read_while_held_back.fetch_add(bytes, std::memory_order_relaxed) + bytes > held_back_read_budget)
        start_narrow_pool();
}

void widen_worker_pool() {
    if (command_pool == nullptr || !command_pool->limit_) return;
    hold_worker_stacks();
    command_pool->limit_.reset();
}

void start_workers() {
    // A task queued on the pool has it start its workers; this one has
    // nothing to do. A pool of one thread would start a worker for it alone.
    if (tbb::this_task_arena::max_concurrency() > 1) tbb::this_task_arena::enqueue([] {});
}

namespace {
std::size_t planned_worker_stack = 0;
}  // namespace

void plan_worker_stacks(std::size_t bytes) { planned_worker_stack = bytes; }

namespace {

// Threads of `stack_bytes` each that fit under a limit.
std::size_t threads_fitting(std::size_t limit, std::size_t stack_bytes) {
    const std::size_t usable = limit > process_reserve ? limit - process_reserve : 0;
    return usable / (stack_bytes + thread_heap_reserve);
}

}  // namespace

int threads_within_address_space(std::size_t limit, std::size_t stack_bytes, int cores) {
    if (limit == 0) return cores;
    const std::size_t fitting = threads_fitting(limit, stack_bytes);
    return static_cast<int>(std::clamp<std::size_t>(fitting, 1, static_cast<std::size_t>(std::max(cores, 1))));
}

bool stack_fits_in_address_space(std::size_t limit, std::size_t stack_bytes) {
    return limit == 0 || threads_fitting(limit, stack_bytes) >= 1;
}

void hold_worker_stacks() {
    // Once, and kept to the process's end, as the pool is; held where the
    // leak checker still sees them (kept in the binary though never read:
    // the optimiser would drop the pointers and the checker report them).
    struct Controls {
        const tbb::global_control* stacks;
        const tbb::global_control* threads;
    };
    [[gnu::used]] static const Controls held = [] {
        // The pool starts its workers on threads of its own, where a thread
        // it cannot start ends the process: under a limit on the address
        // space it starts no more than fit. Even a pool of one thread starts
        // a worker for the tasks queued to run beside the command; where no
        // deep stack fits beside the command's, that worker gets the pool's
        // own, as it does in a process that planned no size.
        const int cores = tbb::info::default_concurrency();
        const int threads = threads_within_address_space(address_space_limit(), planned_worker_stack, cores);
        const std::size_t stack = threads > 1 ? planned_worker_stack : 0;
        return Controls{
            stack == 0 ? nullptr : new tbb::global_control(tbb::global_control::thread_stack_size, stack),
            threads >= cores ? nullptr : new tbb::global_control(tbb::global_control::max_allowed_parallelism, threads),
        };
    }();
    (void)held;
}

}  // namespace quorv::platform
