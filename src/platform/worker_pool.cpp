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

}  // namespace quorv::platform
