/*
 * Sets two process-wide glibc malloc parameters and reports success only when both are accepted.
 */
#include "platform/heap_growth.hpp"

#include <malloc.h>

namespace quorv::platform {

namespace {

constexpr int kTopPad = 64 << 20;
constexpr int kMmapThreshold = 32 << 20;

}  // namespace

bool grow_heaps_in_large_steps() {
    const bool padded = ::mallopt(M_TOP_PAD, kTopPad) == 1;
    // The call comes before `padded`, so a refused padding does not skip it.
    return ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && padded;
}

}  // namespace quorv::platform
