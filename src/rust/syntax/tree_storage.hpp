#pragma once

// Memory for finished trees. A check keeps every tree of a workspace, and
// first touching the pages of their records was a fifth of its time: each
// 4 KiB page is a fault, dear under nested paging. Records are therefore
// copied into large blocks, backed a few megabytes at a time, which a worker
// fills one tree after another; a block goes when the last tree in it goes.

#include <cstddef>
#include <memory>

namespace quorv::rust::syntax {

class TreeBlock;

// A region of `bytes` bytes (aligned for any record) that lives as long as
// the returned owner.
struct TreeRegion {
    std::shared_ptr<const TreeBlock> owner;
    void* data = nullptr;
};

// From the calling thread's current block, or a new one.
TreeRegion allocate_tree_region(std::size_t bytes);

}  // namespace quorv::rust::syntax
