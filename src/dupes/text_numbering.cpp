#include "dupes/text_numbering.hpp"

#include <cstring>

namespace quorv::dupes {

namespace {

// Token texts are mostly a few bytes long: eight bytes a step, then the
// tail, with a final mix so that the low bits spread.
std::uint32_t text_hash(std::string_view text) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ text.size();
    const char* at = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
        at += 8;
        left -= 8;
    }
    std::uint64_t tail = 0;
    if (left > 0) std::memcpy(&tail, at, left);
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

std::uint32_t TextNumbering::number(std::string_view text) {
    const std::uint32_t hash = text_hash(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.entry == 0) {
            const auto added = static_cast<std::uint32_t>(texts_.size());
            slot = {hash, added + 1};
            texts_.push_back(text);
            if (texts_.size() * 2 > slots_.size()) grow();
            return added;
        }
        if (slot.hash == hash && texts_[slot.entry - 1] == text) return slot.entry - 1;
    }
}

void TextNumbering::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].entry != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

}  // namespace quorv::dupes
