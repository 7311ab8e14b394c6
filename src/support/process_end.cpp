/*
 * Counts the open scopes, so that they may nest or overlap across threads, and holds the
 * handed-over values in one mutex-guarded list.
 */
#include "support/process_end.hpp"

#include <atomic>
#include <mutex>
#include <vector>

namespace quorv::support {
namespace {

std::atomic<int> open_scopes{0};

struct Kept {
    std::mutex mutex;
    std::vector<std::shared_ptr<void>> values;
};

// Never destroyed: the values stay reachable until the process ends.
Kept& kept() {
    static Kept* const values = new Kept;
    return *values;
}

}  // namespace

KeepToProcessEnd::KeepToProcessEnd() { open_scopes.fetch_add(1); }

KeepToProcessEnd::~KeepToProcessEnd() { open_scopes.fetch_sub(1); }

bool keeping_to_process_end() { return open_scopes.load() > 0; }

// Keeps the value whether or not a scope is open; `drop_at_process_end` makes that check first.
void keep_to_process_end(std::shared_ptr<void> value) {
    Kept& values = kept();
    std::lock_guard lock(values.mutex);
    values.values.push_back(std::move(value));
}

}  // namespace quorv::support
