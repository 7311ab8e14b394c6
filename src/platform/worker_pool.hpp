#pragma once

#include <cstddef>
#include <memory>

namespace quorv::platform {

// The threads a run that may be short uses: the command's own and two workers, enough
// for the catalogue's parse, the identity's walk and the source walk to run
// beside each other. A pool of every core starts a thread for each and
// keeps them all spinning for work that never comes, which costs a short
// replay as much CPU time again as its work.
inline constexpr int short_run_threads = 3;

// While held, the worker pool is held back (`support::pool_held_back`):
// nothing sets it up, and the command's work runs on its own thread and on
// plain threads beside it, until the command starts the pool, narrow
// (`start_narrow_pool`, on at most `short_run_threads` threads, for work
// large enough to pay for them) or wide (`widen_worker_pool`). Held by the
// thread that runs a command that may turn out short, from before its first
// task. Within a `support::KeepToProcessEnd` scope a pool never widened
// stays as it is to the process's end: held back, or narrow.
class NarrowPoolOnRequest {
public:
    NarrowPoolOnRequest();
    ~NarrowPoolOnRequest();
    NarrowPoolOnRequest(const NarrowPoolOnRequest&) = delete;
    NarrowPoolOnRequest& operator=(const NarrowPoolOnRequest&) = delete;

    struct Limit;

private:
    friend void widen_worker_pool();
    std::unique_ptr<Limit> limit_;
};

// Starts a held-back pool on at most `short_run_threads` threads, its
// workers' stacks set first; nothing where the pool is not held back.
// From any thread.
void start_narrow_pool();

// Bytes of sources read and hashed on one thread cost about as much as the
// pool's start (its set-up, then its workers) once they pass this: on the
// loaded 16-core machine a replay of a 1.5 MB tree held back to its end took
// 1.5 ms longer than one that started the pool, one of 0.9 MB as long.
inline constexpr std::size_t held_back_read_budget = std::size_t{512} << 10;

// Counts `bytes` read on the command's own threads while the pool is held
// back, and starts it narrow once a hold's reads pass the budget.
void count_read_while_held_back(std::size_t bytes);

// Lets the pool of the command this thread runs use every core from now on,
// starting it where it was held back; nothing on a thread that holds no
// `NarrowPoolOnRequest`, or once widened.
void widen_worker_pool();

// Has the pool start its workers now, without waiting for them: a command
// whose first parallel step comes after some serial set-up lets them start
// meanwhile. Starting a thread takes the address-space lock a few times, and
// a step that found none started queued its first tasks behind that.
void start_workers();

// The stack the pool's workers are made with: `plan_worker_stacks` names its
// size, `hold_worker_stacks` sets it, once, for the rest of the process, and
// must come before the pool's first task. Setting it loads the pool's own
// allocator, some 0.4 ms of a start, so a command that may well run without
// the pool (a warm map of a small tree, a replay) holds it only when it is
// about to start the pool; every other command holds it as it starts.
// Under a limit on the address space, it also keeps the pool to the threads
// whose stacks and heaps fit in it.
void plan_worker_stacks(std::size_t bytes);
void hold_worker_stacks();

// What the program itself takes of the address space apart from its
// threads (code, the main heap, the files it reads), and what a thread's
// own heap reserves beside its stack.
inline constexpr std::size_t process_reserve = std::size_t{512} << 20;
inline constexpr std::size_t thread_heap_reserve = std::size_t{64} << 20;

// How many threads, the command's own among them, of `stack_bytes` each fit
// under `limit` (0: none), from one to `cores`.
int threads_within_address_space(std::size_t limit, std::size_t stack_bytes, int cores);

// Whether one thread of `stack_bytes` fits under `limit` (0: none) beside
// what the program itself takes: a stack that does not leaves the run too
// little heap, even where the thread could start.
bool stack_fits_in_address_space(std::size_t limit, std::size_t stack_bytes);

}  // namespace quorv::platform
