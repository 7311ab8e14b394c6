#pragma once

// Large values a command no longer needs, left for the end of the process
// instead of being taken apart piece by piece: the system reclaims the
// memory at exit faster than destructors walk it. This holds only inside a
// KeepToProcessEnd scope, which the command-line entry opens; elsewhere (a
// test, a library caller) the value is destroyed at once, as usual. Only
// values whose destruction frees memory, or closes what the process's end
// closes as well (a database connection whose close writes nothing), belong
// here.

#include <memory>
#include <type_traits>
#include <utility>

namespace quorv::support {

class KeepToProcessEnd {
public:
    KeepToProcessEnd();
    ~KeepToProcessEnd();
    KeepToProcessEnd(const KeepToProcessEnd&) = delete;
    KeepToProcessEnd& operator=(const KeepToProcessEnd&) = delete;
};

bool keeping_to_process_end();
// Held where the leak checker still sees it: kept, not lost.
void keep_to_process_end(std::shared_ptr<void> value);

template <class T>
void drop_at_process_end(T&& value) {
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over");
    if (!keeping_to_process_end()) {
        [[maybe_unused]] std::decay_t<T> discarded(std::move(value));
        return;
    }
    keep_to_process_end(std::make_shared<std::decay_t<T>>(std::move(value)));
}

}  // namespace quorv::support
