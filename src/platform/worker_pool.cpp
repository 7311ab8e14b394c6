#include "platform/worker_pool.hpp"

#include <tbb/global_control.h>

namespace quorv::platform {

struct NarrowPoolOnRequest::Limit {
    tbb::global_control control{tbb::global_control::max_allowed_parallelism, short_run_threads};
};

namespace {
thread_local NarrowPoolOnRequest* command_pool = nullptr;
}  // namespace

NarrowPoolOnRequest::NarrowPoolOnRequest() : limit_(std::make_unique<Limit>()) { command_pool = this; }

NarrowPoolOnRequest::~NarrowPoolOnRequest() {
    if (command_pool == this) command_pool = nullptr;
}

void widen_worker_pool() {
    if (command_pool != nullptr) command_pool->limit_.reset();
}

namespace {
std::size_t planned_worker_stack = 0;
}  // namespace

void plan_worker_stacks(std::size_t bytes) { planned_worker_stack = bytes; }

void hold_worker_stacks() {
    // Kept to the process's end, as the pool is; a process that planned no
    // size keeps the pool's own.
    static const tbb::global_control* const stacks =
        planned_worker_stack == 0
            ? nullptr
            : new tbb::global_control(tbb::global_control::thread_stack_size, planned_worker_stack);
    (void)stacks;
}

}  // namespace quorv::platform
