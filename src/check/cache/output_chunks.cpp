#include "check/cache/output_chunks.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/parallel.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace {

// A chunk may end only after a line feed, and does where the 32 bytes up to
// that line feed hash to a value whose top bits are zero. Only the line
// feeds are visited (found by memchr), so cutting costs little more than
// reading the text once.
constexpr std::uint64_t window_bytes = 32;
constexpr std::uint64_t stretch_bytes = 1 << 20;

std::uint64_t load_word(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A fixed mix of the window: the cuts of a stored report must never move
// between builds or machines.
bool is_cut_window(const char* window) {
    std::uint64_t hash = 0x71756f7276636463ULL;
    for (std::size_t word = 0; word < window_bytes / 8; ++word) {
        hash = (hash ^ load_word(window + 8 * word)) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    hash *= 0xBF58476D1CE4E5B9ULL;
    hash ^= hash >> 32;
    return (hash >> (64 - chunk_cut_bits)) == 0;
}

// Offsets just after every line feed in [begin, end) where a chunk may end.
// The window of a line feed near the start of a view is made of the tail
// of the views before it; before the text's start it holds zeros.
std::vector<std::uint64_t> cut_candidates(const PieceIndex& text, std::uint64_t begin, std::uint64_t end) {
    std::vector<std::uint64_t> candidates;
    char tail[window_bytes] = {};
    std::uint64_t at = begin >= window_bytes ? begin - window_bytes : 0;
    for (std::string_view view : text.slice(at, end)) {
        const char* data = view.data();
        for (const char* found = static_cast<const char*>(std::memchr(data, '\n', view.size())); found != nullptr;
             found = static_cast<const char*>(std::memchr(found + 1, '\n', view.size() - (found + 1 - data)))) {
            const std::uint64_t position = at + static_cast<std::uint64_t>(found - data);
            if (position < begin) continue;
            const std::size_t inside = static_cast<std::size_t>(found - data) + 1;
            bool cut;
            if (inside >= window_bytes) {
                cut = is_cut_window(found + 1 - window_bytes);
            } else {
                char window[window_bytes];
                std::memcpy(window, tail + inside, window_bytes - inside);
                std::memcpy(window + window_bytes - inside, data, inside);
                cut = is_cut_window(window);
            }
            if (cut) candidates.push_back(position + 1);
        }
        if (view.size() >= window_bytes) {
            std::memcpy(tail, data + view.size() - window_bytes, window_bytes);
        } else {
            std::memmove(tail, tail + view.size(), window_bytes - view.size());
            std::memcpy(tail + window_bytes - view.size(), data, view.size());
        }
        at += view.size();
    }
    return candidates;
}

}  // namespace

PieceIndex::PieceIndex(const support::PieceText& text) {
    text.for_each_piece([&](std::string_view piece) {
        if (piece.empty()) return;
        pieces_.push_back(piece);
        starts_.push_back(size_);
        size_ += piece.size();
    });
}

std::vector<std::string_view> PieceIndex::slice(std::uint64_t begin, std::uint64_t end) const {
    std::vector<std::string_view> views;
    if (begin >= end) return views;
    auto at = std::upper_bound(starts_.begin(), starts_.end(), begin);
    for (std::size_t index = static_cast<std::size_t>(at - starts_.begin()) - 1;
         index < pieces_.size() && starts_[index] < end; ++index) {
        const std::uint64_t from = std::max(begin, starts_[index]) - starts_[index];
        const std::uint64_t to = std::min<std::uint64_t>(end - starts_[index], pieces_[index].size());
        views.push_back(pieces_[index].substr(from, to - from));
    }
    return views;
}

std::vector<std::uint64_t> content_defined_chunk_ends(const PieceIndex& text) {
    const std::uint64_t size = text.size();
    // The candidates are scanned in parallel; choosing among them, which
    // depends on the cut before, is a short walk.
    const std::vector<std::uint64_t> candidates = support::ordered_parallel_stretches<std::uint64_t>(
        static_cast<std::size_t>((size + stretch_bytes - 1) / stretch_bytes),
        [&](std::size_t first, std::size_t last) {
            std::vector<std::uint64_t> found;
            for (std::size_t stretch = first; stretch < last; ++stretch) {
                const std::uint64_t begin = stretch * stretch_bytes;
                std::vector<std::uint64_t> part = cut_candidates(text, begin, std::min(size, begin + stretch_bytes));
                found.insert(found.end(), part.begin(), part.end());
            }
            return found;
        },
        1);
    std::vector<std::uint64_t> ends;
    for (std::uint64_t last = 0; last < size;) {
        std::uint64_t end = std::min(size, last + chunk_maximum_bytes);
        if (size - last > chunk_minimum_bytes) {
            auto candidate = std::lower_bound(candidates.begin(), candidates.end(), last + chunk_minimum_bytes);
            if (candidate != candidates.end() && *candidate < end) end = *candidate;
        } else {
            end = size;
        }
        ends.push_back(end);
        last = end;
    }
    return ends;
}

std::string chunk_content_name(const std::vector<std::string_view>& views) {
    // A chunk spans thousands of short pieces; one update over their copy
    // costs far less than an update per piece.
    thread_local std::string gathered;
    gathered.clear();
    for (std::string_view view : views) gathered += view;
    return support::sha256_hex(gathered);
}

}  // namespace quorv::check::cache
