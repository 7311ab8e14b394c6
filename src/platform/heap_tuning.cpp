#include "platform/heap_tuning.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/address_space.hpp"

namespace quorv::platform {

namespace {

constexpr int heap_step = 64 << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

}  // namespace

std::shared_ptr<FreshTextBlock> FreshTextBlock::reserve(std::size_t bytes) {
    const std::size_t mapped = std::max<std::size_t>(bytes, 1);
    void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    return std::shared_ptr<FreshTextBlock>(new FreshTextBlock(static_cast<char*>(mapping), mapped, bytes));
}

FreshTextBlock::~FreshTextBlock() { ::munmap(data_, mapped_); }

void FreshTextBlock::populate(std::size_t begin, std::size_t end) const {
    end = std::min(end, size_);
    if (begin >= end) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data_ + begin) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(data_ + end);
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void grow_heaps_in_large_steps() {
    // Address space only: pages are still touched, and counted, one by one.
    // Under a limit on it the step is a small share, as the heap asks for
    // its step whole: the last steps' room would be refused.
    const std::size_t limit = address_space_limit();
    const std::size_t step = limit == 0 ? heap_step : std::min<std::size_t>(heap_step, limit / 64);
    ::mallopt(M_TOP_PAD, static_cast<int>(step));
}

}  // namespace quorv::platform
