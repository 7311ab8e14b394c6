#include "platform/heap_tuning.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <tbb/task_scheduler_observer.h>

namespace quorv::platform {

namespace {

constexpr int heap_step = 64 << 20;
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// glibc places the heap of every arena but the first at an address that is a
// multiple of its largest size (64 MiB here), so that a chunk finds its heap
// by rounding down; the first arena's heap ends at the program break.
constexpr std::uintptr_t thread_heap_size = std::uintptr_t{64} << 20;

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

bool huge_pages_on_request() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
    return text.find("[madvise]") != std::string::npos;
}

std::uintptr_t break_end() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

void advise_huge_pages(std::uintptr_t begin, std::uintptr_t end) {
    begin = (begin + huge_page - 1) & ~(huge_page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The first arena's heap, grown by its large step now so that the advice
// covers the memory it will hand out.
void back_break_heap_with_huge_pages() {
    const std::uintptr_t before = break_end();
    std::vector<void*> blocks;
    while (break_end() == before && blocks.size() < 64) blocks.push_back(std::malloc(32 << 10));
    for (void* block : blocks) std::free(block);
    const std::uintptr_t end = break_end();
    advise_huge_pages(end - static_cast<std::uintptr_t>(::mallinfo2().arena), end);
}

// Once for each thread: the heap its allocations come from.
void back_thread_heap_with_huge_pages() {
    thread_local bool backed = false;
    if (std::exchange(backed, true)) return;
    void* probe = std::malloc(1);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const std::uintptr_t end = break_end();
    if (at < end && at >= end - static_cast<std::uintptr_t>(::mallinfo2().arena)) {
        back_break_heap_with_huge_pages();
        return;
    }
    const std::uintptr_t heap = at & ~(thread_heap_size - 1);
    advise_huge_pages(heap, heap + thread_heap_size);
    // The heap's own header already lies in its first 2 MiB, which the
    // kernel would then fill page by page; it is made one huge page at once.
    ::madvise(reinterpret_cast<void*>(heap), huge_page, MADV_COLLAPSE);
}

}  // namespace

bool tunables_choose_huge_pages(std::string_view tunables) {
    constexpr std::string_view name = "glibc.malloc.hugetlb=";
    for (std::size_t start = 0; start <= tunables.size();) {
        std::size_t end = tunables.find(':', start);
        if (end == std::string_view::npos) end = tunables.size();
        if (tunables.substr(start, end - start).starts_with(name)) return true;
        start = end + 1;
    }
    return false;
}

void grow_heaps_in_large_steps() {
    // Address space only: pages are still touched, and counted, one by one.
    ::mallopt(M_TOP_PAD, heap_step);
}

struct HugePageHeaps::Observer : tbb::task_scheduler_observer {
    Observer() { observe(true); }
    ~Observer() override { observe(false); }
    void on_scheduler_entry(bool) override { back_thread_heap_with_huge_pages(); }
};

HugePageHeaps::HugePageHeaps() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if ((tunables != nullptr && tunables_choose_huge_pages(tunables)) || !huge_pages_on_request()) return;
    back_thread_heap_with_huge_pages();
    observer_ = std::make_unique<Observer>();
}

HugePageHeaps::~HugePageHeaps() = default;

namespace {
thread_local HugePageHeapsOnRequest* command_heaps = nullptr;
}  // namespace

HugePageHeapsOnRequest::HugePageHeapsOnRequest() { command_heaps = this; }

HugePageHeapsOnRequest::~HugePageHeapsOnRequest() {
    if (command_heaps == this) command_heaps = nullptr;
}

void request_huge_page_heaps() {
    if (command_heaps != nullptr && !command_heaps->heaps_) command_heaps->heaps_.emplace();
}

}  // namespace quorv::platform
