#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace quorv::platform {

// Lets the allocator grow each heap in large steps. Workers that grow their
// heaps a page at a time take the address-space lock for every step, and
// every other worker's page faults wait on it.
void grow_heaps_in_large_steps();

// While held, the heaps of the first arena and of every thread that joins
// the pool are backed by transparent huge pages, where the kernel gives
// them on request. Every first touch of a 4 KiB page is a fault, and under
// nested paging a fault is dear; most of a check's heap is fresh memory
// written once, so one fault per 2 MiB saves a third of its time. Memory
// stays the allocator's; only the page size behind it changes. A user who
// sets glibc's own `glibc.malloc.hugetlb` tunable, to any value, decides.
class HugePageHeaps {
public:
    HugePageHeaps();
    ~HugePageHeaps();
    HugePageHeaps(const HugePageHeaps&) = delete;
    HugePageHeaps& operator=(const HugePageHeaps&) = delete;

private:
    struct Observer;
    std::unique_ptr<Observer> observer_;
};

// A command's huge-page heaps, started only once it asks for them: a run
// that stays small (a replay of a short report) then pays no 2 MiB page
// for memory it barely touches. Held by the thread that runs the command,
// for as long as it runs.
class HugePageHeapsOnRequest {
public:
    HugePageHeapsOnRequest();
    ~HugePageHeapsOnRequest();
    HugePageHeapsOnRequest(const HugePageHeapsOnRequest&) = delete;
    HugePageHeapsOnRequest& operator=(const HugePageHeapsOnRequest&) = delete;

private:
    friend void request_huge_page_heaps();
    std::optional<HugePageHeaps> heaps_;
};

// Starts the huge-page heaps of the command this thread runs, from now on;
// nothing on a thread that holds no `HugePageHeapsOnRequest`, or once they
// are started.
void request_huge_page_heaps();

// Address space for a long text that is written once, outside the heaps: a
// page of it is faulted in a range at a time (`populate`) instead of once
// for each 4 KiB page as it is first written, and a block of a megabyte or
// more is backed by huge pages where the kernel grants them on request (and
// the user did not choose the heap's page size). Under nested paging every
// fault is dear. Nothing when the system grants no address space.
class FreshTextBlock {
public:
    static std::shared_ptr<FreshTextBlock> reserve(std::size_t bytes);
    ~FreshTextBlock();
    FreshTextBlock(const FreshTextBlock&) = delete;
    FreshTextBlock& operator=(const FreshTextBlock&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Faults in the pages of [begin, end) at once, before they are written;
    // where the system cannot, they fault as usual when written.
    void populate(std::size_t begin, std::size_t end) const;

private:
    FreshTextBlock(void* mapping, std::size_t mapped, char* data, std::size_t size)
        : mapping_(mapping), mapped_(mapped), data_(data), size_(size) {}
    void* mapping_;
    std::size_t mapped_;
    char* data_;
    std::size_t size_;
};

// Whether a GLIBC_TUNABLES value sets `glibc.malloc.hugetlb`.
bool tunables_choose_huge_pages(std::string_view tunables);

}  // namespace quorv::platform
