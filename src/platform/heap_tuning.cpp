#include "platform/heap_tuning.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <tbb/task_scheduler_observer.h>

#include "platform/file_bytes.hpp"

namespace quorv::platform {

namespace {

constexpr int heap_step = 64 << 20;
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// glibc places the heap of every arena but the first at an address that is a
// multiple of its largest size (64 MiB here), so that a chunk finds its heap
// by rounding down; the first arena's heap ends at the program break.
constexpr std::uintptr_t thread_heap_size = std::uintptr_t{64} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Read once, without a stream: the first file stream of a run sets up its
// locale, which cost a short `dupes` a fifth of a millisecond before its
// first file was read.
bool huge_pages_on_request() {
    static const bool on_request = [] {
        const auto text = read_file_bytes("/sys/kernel/mm/transparent_hugepage/enabled");
        return text && text->find("[madvise]") != std::string::npos;
    }();
    return on_request;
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
    // The heap's first 2 MiB, which hold its header already, stay on small
    // pages: collapsing them into one huge page at once cost a short run
    // more than it saved (it clears all 2 MiB under the process's memory
    // lock, one thread after the other, and waits for the kernel to compact
    // memory when no huge page is free).
    advise_huge_pages(heap, heap + thread_heap_size);
}

// The user's own choice of the heap's page size holds for this memory too.
bool huge_pages_allowed() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return (tunables == nullptr || !tunables_choose_huge_pages(tunables)) && huge_pages_on_request();
}

}  // namespace

std::shared_ptr<FreshTextBlock> FreshTextBlock::reserve(std::size_t bytes) {
    // Below this a huge page would mostly stay unwritten.
    constexpr std::size_t huge_block_bytes = std::size_t{1} << 20;
    const bool huge = bytes >= huge_block_bytes && huge_pages_allowed();
    const std::size_t rounded = std::max<std::size_t>(bytes, 1);
    // A huge block is rounded up to whole huge pages, with room to align its start.
    const std::size_t mapped = huge ? ((rounded + huge_page - 1) & ~(huge_page - 1)) + huge_page : rounded;
    if (mapped < rounded) return nullptr;
    void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    auto data = reinterpret_cast<std::uintptr_t>(mapping);
    if (huge) {
        data = (data + huge_page - 1) & ~(huge_page - 1);
        ::madvise(reinterpret_cast<void*>(data), mapped - huge_page, MADV_HUGEPAGE);
    }
    return std::shared_ptr<FreshTextBlock>(new FreshTextBlock(mapping, mapped, reinterpret_cast<char*>(data), bytes));
}

FreshTextBlock::~FreshTextBlock() { ::munmap(mapping_, mapped_); }

void FreshTextBlock::populate(std::size_t begin, std::size_t end) const {
    end = std::min(end, size_);
    if (begin >= end) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data_ + begin) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(data_ + end);
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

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
    if (!huge_pages_allowed()) return;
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
