#pragma once

#include <cstddef>
#include <memory>

// The heaps and the blocks of fresh memory stay on small pages, for every
// command. On a host that takes freed memory back, a huge page first
// touched after a pause is cleared at the host's pace: a run after a pause,
// the ordinary case, lost more to them than a run straight after another
// saved, and its peak memory grew by each heap's partly used huge pages.

namespace quorv::platform {

// Lets the allocator grow each heap in large steps. Workers that grow their
// heaps a page at a time take the address-space lock for every step, and
// every other worker's page faults wait on it.
void grow_heaps_in_large_steps();

// Address space for a long text that is written once, outside the heaps: a
// page of it is faulted in a range at a time (`populate`) instead of once
// for each 4 KiB page as it is first written. Under nested paging every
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
    FreshTextBlock(char* data, std::size_t mapped, std::size_t size) : data_(data), mapped_(mapped), size_(size) {}
    char* data_;
    std::size_t mapped_;
    std::size_t size_;
};

}  // namespace quorv::platform
