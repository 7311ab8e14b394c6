#include "platform/deep_stack_thread.hpp"

#include <pthread.h>

namespace quorv::platform {

bool run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    auto start = [](void* raw) -> void* {
        (*static_cast<const std::function<void()>*>(raw))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace quorv::platform
