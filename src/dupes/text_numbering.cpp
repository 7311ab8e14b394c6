#include "dupes/text_numbering.hpp"

#include <cstring>

namespace quorv::dupes {

namespace {

// The first eight bytes (fewer for a shorter text) as one word.
std::uint64_t head_word(std::string_view text) {
    std::uint64_t word = 0;
    if (text.size() >= 8) {
        std::memcpy(&word, text.data(), 8);
        return word;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return word;
}

// Token texts are mostly a few bytes long: the head word and the size
// decide the hash of those; longer texts mix in the rest.
std::uint64_t text_hash(std::uint64_t head, std::string_view text) {
    std::uint64_t h = (head ^ (0x9E3779B97F4A7C15ULL * (text.size() + 1))) * 0xBF58476D1CE4E5B9ULL;
    for (std::size_t at = 8; at < text.size(); at += 8) {
        h ^= h >> 31;
        h = (h ^ head_word(text.substr(at))) * 0x94D049BB133111EBULL;
    }
    return h ^ (h >> 29);
}

}  // namespace

std::uint32_t TextNumbering::number(std::string_view text) {
    const std::uint64_t head = head_word(text);
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = text_hash(head, text) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.entry == 0) {
            const auto added = static_cast<std::uint32_t>(texts_.size());
            slot = {head, size, added + 1};
            texts_.push_back(text);
            if (texts_.size() * 2 > slots_.size()) grow();
            return added;
        }
        if (slot.head == head && slot.size == size && (size <= 8 || texts_[slot.entry - 1] == text))
            return slot.entry - 1;
    }
}

void TextNumbering::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0) continue;
        std::size_t at = text_hash(slot.head, texts_[slot.entry - 1]) & mask;
        while (slots_[at].entry != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

}  // namespace quorv::dupes
