#pragma once

// Memory for trees. A check keeps every tree of a workspace, and first
// touching the pages of their records was a fifth of its time: each 4 KiB
// page is a fault, dear under nested paging. Records therefore live in large
// blocks, backed a few megabytes at a time, which a worker fills one tree
// after another; a block goes when the last tree in it goes. The parser
// writes a tree's records where they stay: copying a finished tree out of
// scratch vectors cost more than making it.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace quorv::rust::syntax {

class TreeBlock;

// A region of bytes (aligned for any record) that lives as long as `owner`.
struct TreeRegion {
    std::shared_ptr<const TreeBlock> owner;
    void* data = nullptr;
};

// The calling thread's stream of blocks for one kind of record: the tree
// being made grows at the end of the current block, and moves whole to a
// fresh one when the current block has no more room.
class TreeRun {
public:
    TreeRun();
    ~TreeRun();
    TreeRun(const TreeRun&) = delete;
    TreeRun& operator=(const TreeRun&) = delete;

    // The run's start, with room for at least `wanted` bytes of which the
    // first `live` are kept if the run moves.
    void* reserve(std::size_t live, std::size_t wanted);
    // Bytes from the run's start that are backed and may be written.
    std::size_t room() const { return room_; }
    // The first `bytes` of the run become a finished region; the next run
    // starts after them.
    TreeRegion finish(std::size_t bytes);

private:
    std::shared_ptr<TreeBlock> block_;
    // Bytes of the block that finished regions hold.
    std::size_t used_ = 0;
    std::size_t room_ = 0;
};

// An array of trivially copyable records written into a TreeRun.
template <class T>
class TreeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    void push_back(const T& value) {
        if (size_ == capacity_) grow();
        ::new (static_cast<void*>(data_ + size_)) T(value);
        ++size_;
    }
    T& operator[](std::size_t index) { return data_[index]; }
    const T& operator[](std::size_t index) const { return data_[index]; }
    std::size_t size() const { return size_; }
    // Drops the records from `count` on.
    void shrink_to(std::size_t count) { size_ = count; }
    void clear() { size_ = 0; }
    // Room for `count` records without moving.
    void reserve(std::size_t count) {
        if (count > capacity_) set_room(count);
    }
    // The records so far become a finished region; the array starts again empty.
    TreeRegion finish() {
        TreeRegion region = run_.finish(size_ * sizeof(T));
        size_ = 0;
        capacity_ = 0;
        data_ = nullptr;
        return region;
    }

private:
    void grow() { set_room(size_ + size_ / 2 + 1024); }
    void set_room(std::size_t count) {
        data_ = static_cast<T*>(run_.reserve(size_ * sizeof(T), count * sizeof(T)));
        capacity_ = run_.room() / sizeof(T);
    }

    TreeRun run_;
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quorv::rust::syntax
