#pragma once

// Distinct texts numbered in order of first appearance, in an open-addressed
// table: token texts are interned millions of times per run, so the lookup
// hashes the viewed bytes once and touches one flat array.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorv::dupes {

class TextNumbering {
public:
    // The number of `text`: the count of distinct texts seen before it. The
    // table keeps the view, so the viewed bytes must outlive it.
    std::uint32_t number(std::string_view text);

    // Every distinct text, by number.
    std::span<const std::string_view> texts() const { return texts_; }

private:
    void grow();

    // A text of at most eight bytes is equal to a slot's text when its size
    // and its bytes as one word are; longer ones compare the rest too.
    struct Slot {
        std::uint64_t head = 0;
        std::uint32_t size = 0;
        // The number plus one; 0 marks an empty slot.
        std::uint32_t entry = 0;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(64);
    std::vector<std::string_view> texts_;
};

// What one TextNumbering would give every text of `lists`, numbering the
// lists one after the other: the numbers list after list in one vector.
// The work is shared out on the worker pool by the texts' hashes.
std::vector<std::uint32_t> number_lists_in_order(std::span<const std::span<const std::string_view>> lists);

}  // namespace quorv::dupes
