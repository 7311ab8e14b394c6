#include "rust/syntax/tree_storage.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace quorv::rust::syntax {

namespace {

// Address space only: a block's pages are backed a step at a time, as
// trees reach them. The step is short: what is backed past the last tree of
// each worker's blocks is never written, and 2 MiB steps left some 30 MB so
// on 8 threads.
constexpr std::size_t block_bytes = std::size_t{32} << 20;
constexpr std::size_t backing_step = std::size_t{256} << 10;
constexpr std::size_t region_alignment = alignof(std::max_align_t);

std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

class TreeBlock {
public:
    // Small pages, as for the heaps (`platform/heap_tuning`): backing a step
    // at a time already saves most of the faults.
    explicit TreeBlock(std::size_t bytes) : size_(rounded_up(bytes, backing_step)) {
        mapped_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped_ == MAP_FAILED) throw std::bad_alloc();
    }
    ~TreeBlock() { ::munmap(mapped_, size_); }
    TreeBlock(const TreeBlock&) = delete;
    TreeBlock& operator=(const TreeBlock&) = delete;

    char* base() const { return static_cast<char*>(mapped_); }
    std::size_t size() const { return size_; }

    // Backs the pages of [0, to) in one call a step at a time, instead of a
    // fault per page, and returns how far they are backed. Where the call is
    // unknown, the pages fault in one by one.
    std::size_t back_to(std::size_t to) {
        to = std::min(rounded_up(to, backing_step), size_);
        if (to > backed_) (void)::madvise(base() + backed_, to - backed_, MADV_POPULATE_WRITE);
        backed_ = std::max(backed_, to);
        return backed_;
    }

private:
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::size_t backed_ = 0;
};

namespace {

// A block with room to grow; under a tight address space, one just large
// enough for the run.
std::shared_ptr<TreeBlock> fresh_block(std::size_t wanted) {
    try {
        return std::make_shared<TreeBlock>(std::max(block_bytes, wanted + wanted / 2));
    } catch (const std::bad_alloc&) {
        return std::make_shared<TreeBlock>(wanted);
    }
}

}  // namespace

TreeRun::TreeRun() = default;
TreeRun::~TreeRun() = default;

void* TreeRun::reserve(std::size_t live, std::size_t wanted) {
    wanted = std::max(wanted, live);
    if (!block_ || block_->size() - used_ < wanted) {
        // A run larger than a block gets a block of its own, with room to grow.
        auto fresh = fresh_block(wanted);
        if (live > 0) {
            fresh->back_to(live);
            std::memcpy(fresh->base(), block_->base() + used_, live);
        }
        block_ = std::move(fresh);
        used_ = 0;
    }
    room_ = block_->back_to(used_ + wanted) - used_;
    return block_->base() + used_;
}

TreeRegion TreeRun::finish(std::size_t bytes) {
    if (!block_) reserve(0, 1);
    TreeRegion region{block_, block_->base() + used_};
    used_ = std::min(used_ + rounded_up(std::max<std::size_t>(bytes, 1), region_alignment), block_->size());
    room_ = 0;
    return region;
}

}  // namespace quorv::rust::syntax
