#include "platform/deep_stack_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <memory>
#include <semaphore>

namespace quorv::platform {

namespace {

// What the thread runs and how it says that it is done: shared, so that
// either side may be the last to let go.
struct DeepStackRun {
    explicit DeepStackRun(const std::function<void()>& run_work) : work(run_work) {}
    const std::function<void()>& work;
    std::binary_semaphore done{0};
};
using SharedRun = std::shared_ptr<DeepStackRun>;

// Starts `start(argument)` on a new thread with the given stack; false where
// none can be started.
bool start_thread(std::size_t stack_size, bool detached, void* (*start)(void*), void* argument, pthread_t& thread) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    if (detached) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(&thread, &attributes, start, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
    auto start = [](void* raw) -> void* {
        (*static_cast<const std::function<void()>*>(raw))();
        return nullptr;
    };
    pthread_t thread;
    const bool started = start_thread(stack_size, false, start, const_cast<std::function<void()>*>(&work), thread);
    if (started) pthread_join(thread, nullptr);
    return started;
}

bool run_on_thread_with_stack_until_done(std::size_t stack_size, const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker runs as the process ends normally, which must not
    // race the thread's own end.
    return run_on_thread_with_stack(stack_size, work);
#else
    auto run = std::make_unique<SharedRun>(std::make_shared<DeepStackRun>(work));
    const SharedRun waited = *run;
    auto start = [](void* raw) -> void* {
        const std::unique_ptr<SharedRun> held(static_cast<SharedRun*>(raw));
        (*held)->work();
        (*held)->done.release();
        // Parked, not ended, until the process ends: a thread's end gives
        // its stack back, which makes every core the process runs on drop
        // its address translations, and lets go of the worker pool, whose
        // workers then wind down; neither is of use to the exit that follows.
        for (;;) ::pause();
    };
    pthread_t thread;
    if (!start_thread(stack_size, true, start, run.get(), thread)) return false;
    run.release();
    waited->done.acquire();
    return true;
#endif
}

}  // namespace quorv::platform
