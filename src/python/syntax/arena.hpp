#pragma once
// Bump allocation for syntax-tree nodes: nodes are trivially destructible and
// die together with their arena.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace quorv::python::syntax {

// Counts the arenas freed so far: what was known about a tree at one
// address may describe another tree there once an arena has gone.
inline std::atomic<std::uint64_t> freed_arenas{0};

class Arena {
public:
    Arena() = default;
    ~Arena() { freed_arenas.fetch_add(1, std::memory_order_acq_rel); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* allocate(std::size_t size, std::size_t align) {
        std::size_t offset = (used_ + align - 1) & ~(align - 1);
        if (offset + size > capacity_) {
            grow(size + align);
            offset = (used_ + align - 1) & ~(align - 1);
        }
        used_ = offset + size;
        return current_ + offset;
    }

    template <class T>
    T* make() {
        T* node = new (allocate(sizeof(T), alignof(T))) T{};
        node->kind = T::kKind;
        return node;
    }

    template <class T>
    std::span<T* const> list(std::span<void* const> items) {
        if (items.empty()) return {};
        auto** out = static_cast<T**>(allocate(sizeof(T*) * items.size(), alignof(T*)));
        for (std::size_t i = 0; i < items.size(); ++i) out[i] = static_cast<T*>(items[i]);
        return {out, items.size()};
    }

    template <class T>
    std::span<const T> copy(std::span<const T> items) {
        if (items.empty()) return {};
        T* out = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
        std::memcpy(static_cast<void*>(out), items.data(), sizeof(T) * items.size());
        return {out, items.size()};
    }

    std::string_view copy(std::string_view text) {
        if (text.empty()) return {};
        char* out = static_cast<char*>(allocate(text.size(), 1));
        std::memcpy(out, text.data(), text.size());
        return {out, text.size()};
    }

    std::size_t bytes_allocated() const { return total_; }

private:
    void grow(std::size_t at_least) {
        std::size_t size = std::max<std::size_t>(at_least, next_block_);
        // Blocks stay below the allocator's mmap threshold, so that parses on
        // many threads reuse heap memory instead of mapping pages anew.
        next_block_ = std::min<std::size_t>(next_block_ * 2, 64u << 10);
        blocks_.emplace_back(new char[size]);
        current_ = blocks_.back().get();
        capacity_ = size;
        used_ = 0;
        total_ += size;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* current_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t next_block_ = 16u << 10;
    std::size_t total_ = 0;
};

}  // namespace quorv::python::syntax
