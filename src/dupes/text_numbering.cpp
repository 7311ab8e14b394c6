#include "dupes/text_numbering.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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

namespace {

// A text's shard is given by the top bits of its hash, so equal texts meet
// in one shard; within a shard the texts keep their order.
constexpr std::size_t kShards = 64;
constexpr int kShardShift = 58;
// Contiguous stretches of the flat texts, counted and scattered apart.
constexpr std::size_t kStretch = 8192;

// For every entry of one shard, the flat index of the first equal text.
void find_first_equals(std::span<const std::uint32_t> shard, std::span<const std::string_view> texts,
                       std::span<const std::uint64_t> hashes, std::span<std::uint32_t> first) {
    std::vector<std::uint32_t> slots(std::bit_ceil(std::max<std::size_t>(shard.size() * 2, 16)), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t k : shard) {
        for (std::size_t at = hashes[k] & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) {
                slots[at] = k + 1;
                first[k] = k;
                break;
            }
            const std::uint32_t seen = slots[at] - 1;
            if (hashes[seen] == hashes[k] && texts[seen] == texts[k]) {
                first[k] = seen;
                break;
            }
        }
    }
}

std::vector<std::uint32_t> number_in_turn(std::span<const std::span<const std::string_view>> lists, std::size_t total) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(total);
    TextNumbering numbering;
    for (std::span<const std::string_view> list : lists)
        for (std::string_view text : list) numbers.push_back(numbering.number(text));
    return numbers;
}

}  // namespace

std::vector<std::uint32_t> number_lists_in_order(std::span<const std::span<const std::string_view>> lists) {
    std::vector<std::size_t> starts(lists.size() + 1, 0);
    for (std::size_t i = 0; i < lists.size(); ++i) starts[i + 1] = starts[i] + lists[i].size();
    const std::size_t total = starts.back();
    // Texts enough for one stretch are numbered on this thread: sharing
    // them out would take longer than numbering them.
    if (total <= kStretch) return number_in_turn(lists, total);
    std::vector<std::string_view> texts(total);
    std::vector<std::uint64_t> hashes(total);
    tbb::parallel_for(std::size_t{0}, lists.size(), [&](std::size_t i) {
        for (std::size_t l = 0; l < lists[i].size(); ++l) {
            const std::string_view text = lists[i][l];
            texts[starts[i] + l] = text;
            hashes[starts[i] + l] = text_hash(head_word(text), text);
        }
    });

    // The flat indices by shard, in flat order within each shard.
    const std::size_t stretches = (total + kStretch - 1) / kStretch;
    auto stretch_end = [&](std::size_t s) { return std::min(total, (s + 1) * kStretch); };
    std::vector<std::array<std::size_t, kShards>> offsets(stretches);
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        offsets[s].fill(0);
        for (std::size_t k = s * kStretch; k < stretch_end(s); ++k) ++offsets[s][hashes[k] >> kShardShift];
    });
    std::vector<std::size_t> shard_starts(kShards + 1, 0);
    std::size_t placed = 0;
    for (std::size_t shard = 0; shard < kShards; ++shard) {
        shard_starts[shard] = placed;
        for (std::size_t s = 0; s < stretches; ++s) placed += std::exchange(offsets[s][shard], placed);
    }
    shard_starts[kShards] = placed;
    std::vector<std::uint32_t> by_shard(total);
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        for (std::size_t k = s * kStretch; k < stretch_end(s); ++k)
            by_shard[offsets[s][hashes[k] >> kShardShift]++] = static_cast<std::uint32_t>(k);
    });

    std::vector<std::uint32_t> first(total);
    tbb::parallel_for(std::size_t{0}, kShards, [&](std::size_t shard) {
        find_first_equals(std::span<const std::uint32_t>(by_shard).subspan(
                              shard_starts[shard], shard_starts[shard + 1] - shard_starts[shard]),
                          texts, hashes, first);
    });

    // A text seen first takes the next number; the others take their first's.
    std::vector<std::uint32_t> fresh_before(stretches + 1, 0);
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        std::uint32_t fresh = 0;
        for (std::size_t k = s * kStretch; k < stretch_end(s); ++k) fresh += first[k] == k ? 1 : 0;
        fresh_before[s + 1] = fresh;
    });
    for (std::size_t s = 0; s < stretches; ++s) fresh_before[s + 1] += fresh_before[s];
    std::vector<std::uint32_t> numbers(total);
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        std::uint32_t next = fresh_before[s];
        for (std::size_t k = s * kStretch; k < stretch_end(s); ++k)
            if (first[k] == k) numbers[k] = next++;
    });
    tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t s) {
        for (std::size_t k = s * kStretch; k < stretch_end(s); ++k)
            if (first[k] != k) numbers[k] = numbers[first[k]];
    });
    return numbers;
}

}  // namespace quorv::dupes
