/*
 * Queues the tasks of groups made while one process-wide flag holds the pool back, and moves them
 * to the pool once the queueing thread sees the flag cleared.
 */
#include "support/parallel.hpp"

namespace quorv::support {

namespace {
std::atomic<bool> held_back{false};
}  // namespace

bool pool_held_back() { return held_back.load(std::memory_order_acquire); }

void hold_back_pool(bool held) { held_back.store(held, std::memory_order_release); }

namespace {
// The groups made on this thread while the pool was held back, not yet
// handed to it.
thread_local std::vector<TaskGroup*> queueing_groups;
}  // namespace

TaskGroup::TaskGroup() {
    if (pool_held_back())
        queueing_groups.push_back(this);
    else
        pool_.emplace();
}

TaskGroup::~TaskGroup() {
    // A later hand-over would otherwise follow a pointer to a destroyed group; tasks still queued
    // are dropped unrun.
    if (!pool_) std::erase(queueing_groups, this);
    try {
        if (pool_) pool_->wait();
    } catch (...) {}
}

void TaskGroup::wait() {
    hand_queued_to_pool_once_started();
    while (!pool_ && !queued_.empty()) {
        // Taken off the queue before it runs, since the task may queue more or hand the rest to
        // the pool.
        std::function<void()> task = std::move(queued_.front());
        queued_.pop_front();
        task();
        hand_queued_to_pool_once_started();
    }
    if (pool_) pool_->wait();
}

void TaskGroup::hand_queued_to_pool_once_started() {
    if (queueing_groups.empty() || pool_held_back()) return;
    // The list is emptied first, so each group is handed over once.
    for (TaskGroup* group : std::exchange(queueing_groups, {})) group->hand_queued_to_pool();
}

void TaskGroup::hand_queued_to_pool() {
    pool_.emplace();
    for (std::function<void()>& task : queued_) pool_->run(std::move(task));
    queued_.clear();
}

}  // namespace quorv::support
