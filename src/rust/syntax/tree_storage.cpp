#include "rust/syntax/tree_storage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace quorv::rust::syntax {

namespace {

constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
// Address space only: pages are backed as they are first touched.
constexpr std::size_t block_bytes = 16 * huge_page_bytes;
constexpr std::size_t region_alignment = alignof(std::max_align_t);

std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

class TreeBlock {
public:
    explicit TreeBlock(std::size_t bytes) : size_(rounded_up(bytes, huge_page_bytes)) {
        // One huge page more, so that the block can start on a huge-page boundary.
        mapped_size_ = size_ + huge_page_bytes;
        mapped_ = ::mmap(nullptr, mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (mapped_ == MAP_FAILED) throw std::bad_alloc();
        const auto address = reinterpret_cast<std::uintptr_t>(mapped_);
        base_ = reinterpret_cast<char*>(rounded_up(address, huge_page_bytes));
        // Without huge pages the block still works, page by page.
        (void)::madvise(base_, size_, MADV_HUGEPAGE);
    }
    ~TreeBlock() { ::munmap(mapped_, mapped_size_); }
    TreeBlock(const TreeBlock&) = delete;
    TreeBlock& operator=(const TreeBlock&) = delete;

    char* base() const { return base_; }
    std::size_t size() const { return size_; }

private:
    void* mapped_ = nullptr;
    std::size_t mapped_size_ = 0;
    char* base_ = nullptr;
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
        return {own, own->base()};
    }
    if (!cursor.block || cursor.block->size() - cursor.used < bytes) {
        cursor.block = std::make_shared<TreeBlock>(block_bytes);
        cursor.used = 0;
    }
    void* data = cursor.block->base() + cursor.used;
    cursor.used += bytes;
    return {cursor.block, data};
}

}  // namespace quorv::rust::syntax
