#include "platform/heap_tuning.hpp"

#include <malloc.h>

namespace quorv::platform {

void grow_heaps_in_large_steps() {
    // Address space only: pages are still touched, and counted, one by one.
    constexpr int step = 64 << 20;
    ::mallopt(M_TOP_PAD, step);
}

}  // namespace quorv::platform
