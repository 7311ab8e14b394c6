#include "rust/syntax/tree_storage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace quorv::rust::syntax {

namespace {

// Address space only: a block's pages are backed a step at a time, as
// trees reach them.
constexpr std::size_t block_bytes = std::size_t{32} << 20;
constexpr std::size_t backing_step = std::size_t{2} << 20;
constexpr std::size_t region_alignment = alignof(std::max_align_t);

std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

class TreeBlock {
public:
    explicit TreeBlock(std::size_t bytes) : size_(rounded_up(bytes, backing_step)) {
        base_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base_ == MAP_FAILED) throw std::bad_alloc();
    }
    ~TreeBlock() { ::munmap(base_, size_); }
    TreeBlock(const TreeBlock&) = delete;
    TreeBlock& operator=(const TreeBlock&) = delete;

    char* base() const { return static_cast<char*>(base_); }
    std::size_t size() const { return size_; }

    // Backs the pages of [from, to) in one call instead of a fault per page.
    // Huge pages were tried: the kernel's compaction for them cost more than
    // the faults. Where the call is unknown, the pages fault in one by one.
    void back(std::size_t from, std::size_t to) const {
        from = rounded_up(from, backing_step);
        to = std::min(rounded_up(to, backing_step), size_);
        if (to > from) (void)::madvise(base() + from, to - from, MADV_POPULATE_WRITE);
    }

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
};

namespace {

struct Cursor {
    std::shared_ptr<TreeBlock> block;
    std::size_t used = 0;
};

}  // namespace

TreeRegion allocate_tree_region(std::size_t bytes) {
    thread_local Cursor cursor;
    bytes = rounded_up(std::max<std::size_t>(bytes, 1), region_alignment);
    if (bytes > block_bytes) {
        // A tree larger than a block has one of its own; the current block stays.
        auto own = std::make_shared<TreeBlock>(bytes);
        own->back(0, bytes);
        return {own, own->base()};
    }
    if (!cursor.block || cursor.block->size() - cursor.used < bytes) {
        cursor.block = std::make_shared<TreeBlock>(block_bytes);
        cursor.used = 0;
    }
    cursor.block->back(cursor.used, cursor.used + bytes);
    void* data = cursor.block->base() + cursor.used;
    cursor.used += bytes;
    return {cursor.block, data};
}

}  // namespace quorv::rust::syntax
