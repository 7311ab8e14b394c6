#include "check/cache/output_chunks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "support/parallel.hpp"
#include "support/sha256.hpp"

namespace quorv::check::cache {

namespace {

// A chunk may end after a line feed whose 32 bytes up to it hash to a value
// whose top bits are zero. Only the line feeds are visited (found by
// memchr), so cutting a report of short lines costs little more than
// reading it once. Inside a long line (256 bytes without a line feed) a
// chunk may also end after a byte where a rolling hash of the 64 bytes up to
// it says so: a line a report shows many times, a minified file's, is then
// cut at the same places every time, and its chunks are stored once.
constexpr std::uint64_t window_bytes = 32;
constexpr std::uint64_t long_line_bytes = 256;
constexpr std::uint64_t rolling_bytes = 64;
constexpr unsigned long_line_cut_bits = 15;
// A small tree's report is a MiB or so: scanned in stretches of this size,
// it is cut on every worker instead of one or two.
constexpr std::uint64_t stretch_bytes = 64 * 1024;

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

// Fixed words for the rolling hash (splitmix64 from a fixed seed). The hash
// shifts one bit a byte, so after 64 bytes nothing of what came before it
// is left.
constexpr std::array<std::uint64_t, 256> gear_table() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x71756f7276636463ULL;
    for (std::uint64_t& word : table) {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t mixed = state;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
        word = mixed ^ (mixed >> 31);
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> gear = gear_table();

// Finds the candidates of one stretch, view by view. What decides a
// candidate lies at most 256 bytes before it, so a scan begun that far
// before the stretch (as if after a line feed) sees what one scan from the
// text's start sees.
class CutScanner {
public:
    CutScanner(std::uint64_t begin, std::uint64_t at) : begin_(begin), at_(at) {}

    void scan(std::string_view view) {
        const char* data = view.data();
        std::size_t from = 0;
        while (from < view.size()) {
            const char* found = static_cast<const char*>(std::memchr(data + from, '\n', view.size() - from));
            const std::size_t line_end = found ? static_cast<std::size_t>(found - data) : view.size();
            within_line(data, from, line_end);
            if (!found) break;
            line_feed(data, line_end);
            from = line_end + 1;
        }
        keep_tail(view);
        at_ += view.size();
    }

    std::vector<std::uint64_t> take() { return std::move(candidates_); }

private:
    void line_feed(const char* data, std::size_t offset) {
        run_ = 0;
        rolling_ = 0;
        const std::uint64_t position = at_ + offset;
        if (position < begin_) return;
        const std::size_t inside = offset + 1;
        bool cut;
        if (inside >= window_bytes) {
            cut = is_cut_window(data + inside - window_bytes);
        } else {
            char window[window_bytes];
            std::memcpy(window, tail_ + inside, window_bytes - inside);
            std::memcpy(window + window_bytes - inside, data, inside);
            cut = is_cut_window(window);
        }
        if (cut) candidates_.push_back(position + 1);
    }

    // Bytes [from, to) of a view hold no line feed.
    void within_line(const char* data, std::size_t from, std::size_t to) {
        const std::uint64_t length = to - from;
        // Only the last 64 bytes before a possible cut feed the hash.
        constexpr std::uint64_t hashed_from = long_line_bytes - rolling_bytes;
        std::size_t at = from;
        if (run_ < hashed_from) at += static_cast<std::size_t>(std::min(length, hashed_from - run_));
        std::uint64_t run = run_ + (at - from);
        for (; at < to; ++at) {
            rolling_ = (rolling_ << 1) + gear[static_cast<unsigned char>(data[at])];
            ++run;
            if (run >= long_line_bytes && (rolling_ >> (64 - long_line_cut_bits)) == 0 && at_ + at >= begin_)
                candidates_.push_back(at_ + at + 1);
        }
        run_ += length;
    }

    void keep_tail(std::string_view view) {
        if (view.size() >= window_bytes) {
            std::memcpy(tail_, view.data() + view.size() - window_bytes, window_bytes);
        } else {
            std::memmove(tail_, tail_ + view.size(), window_bytes - view.size());
            std::memcpy(tail_ + window_bytes - view.size(), view.data(), view.size());
        }
    }

    std::uint64_t begin_;
    std::uint64_t at_;
    // The last 32 bytes scanned; zeros before the text's start.
    char tail_[window_bytes] = {};
    // Bytes since the last line feed (or the scan's start), and their hash.
    std::uint64_t run_ = 0;
    std::uint64_t rolling_ = 0;
    std::vector<std::uint64_t> candidates_;
};

// Offsets in (begin, end] where a chunk may end.
std::vector<std::uint64_t> cut_candidates(const PieceIndex& text, std::uint64_t begin, std::uint64_t end) {
    const std::uint64_t at = begin >= long_line_bytes ? begin - long_line_bytes : 0;
    CutScanner scanner(begin, at);
    for (std::string_view view : text.slice(at, end)) scanner.scan(view);
    return scanner.take();
}

}  // namespace

PieceIndex::PieceIndex(const support::PieceText& text) {
    // A long report has tens of thousands of pieces: placed once, not moved
    // at every growth.
    pieces_.reserve(text.piece_count());
    starts_.reserve(text.piece_count());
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

namespace {

// Cut candidates in (begin, end], scanned on the workers a stretch each.
std::vector<std::uint64_t> candidates_between(const PieceIndex& text, std::uint64_t begin, std::uint64_t end) {
    return support::ordered_parallel_stretches<std::uint64_t>(
        static_cast<std::size_t>((end - begin + stretch_bytes - 1) / stretch_bytes),
        [&](std::size_t first, std::size_t last) {
            std::vector<std::uint64_t> found;
            for (std::size_t stretch = first; stretch < last; ++stretch) {
                const std::uint64_t from = begin + stretch * stretch_bytes;
                std::vector<std::uint64_t> part = cut_candidates(text, from, std::min(end, from + stretch_bytes));
                found.insert(found.end(), part.begin(), part.end());
            }
            return found;
        },
        1);
}

// The end of the chunk that starts at `last` of a text of `size` bytes,
// given every candidate up to where that chunk may end.
std::uint64_t chunk_end_after(std::span<const std::uint64_t> candidates, std::uint64_t last, std::uint64_t size) {
    if (size - last <= chunk_minimum_bytes) return size;
    const std::uint64_t longest = std::min(size, last + chunk_maximum_bytes);
    auto candidate = std::lower_bound(candidates.begin(), candidates.end(), last + chunk_minimum_bytes);
    return candidate != candidates.end() && *candidate < longest ? *candidate : longest;
}

// The stored chunks as a sequence of offsets, with the flags of those no
// cut could make (empty or too long) cleared.
struct StoredLayout {
    std::vector<std::uint64_t> starts;
    std::uint64_t size = 0;
    std::vector<char> in_place;
    std::vector<char> moved;

    explicit StoredLayout(const StoredCuts& stored) : in_place(stored.sizes.size(), 0), moved(stored.sizes.size(), 0) {
        for (std::size_t index = 0; index < stored.sizes.size(); ++index) {
            const std::uint64_t bytes = stored.sizes[index];
            starts.push_back(size);
            size += bytes;
            const bool cuttable = bytes > 0 && bytes <= chunk_maximum_bytes;
            in_place[index] = cuttable && index < stored.in_place.size() && stored.in_place[index];
            moved[index] = cuttable && index < stored.moved.size() && stored.moved[index];
        }
    }
    std::size_t count() const { return starts.size(); }
    std::uint64_t end_of(std::size_t index) const { return index + 1 < count() ? starts[index + 1] : size; }
};

}  // namespace

std::vector<ChunkCut> content_defined_chunk_cuts(const PieceIndex& text, const StoredCuts& stored) {
    const std::uint64_t size = text.size();
    const StoredLayout layout(stored);
    const std::size_t count = layout.count();
    // The stored chunk that starts at `at`, where it lay or where it lay
    // moved, whose bytes the text holds there. The last stored chunk ended
    // where its text did: it is cut alike only where it ends the text too.
    auto repeated_at = [&](std::uint64_t at) -> std::optional<std::size_t> {
        auto starting = [&](std::uint64_t stored_at, const std::vector<char>& holds) -> std::optional<std::size_t> {
            auto found = std::lower_bound(layout.starts.begin(), layout.starts.end(), stored_at);
            if (found == layout.starts.end() || *found != stored_at) return std::nullopt;
            const auto index = static_cast<std::size_t>(found - layout.starts.begin());
            const std::uint64_t end = at + layout.end_of(index) - stored_at;
            if (!holds[index] || end > size || (index + 1 == count && end != size)) return std::nullopt;
            return index;
        };
        if (auto in_place = starting(at, layout.in_place)) return in_place;
        if (at + layout.size < size) return std::nullopt;
        return starting(at + layout.size - size, layout.moved);
    };
    // Candidates are scanned only where no stored chunk repeats, a window
    // ahead of the cuts, the window doubling while none is met again; with
    // none to meet, all of the text at once.
    const bool any_repeated = std::find(layout.in_place.begin(), layout.in_place.end(), 1) != layout.in_place.end() ||
                              std::find(layout.moved.begin(), layout.moved.end(), 1) != layout.moved.end();
    std::vector<ChunkCut> cuts;
    std::vector<std::uint64_t> candidates;
    std::uint64_t scanned = 0;
    std::uint64_t window = any_repeated ? 2 * chunk_maximum_bytes : size;
    for (std::uint64_t last = 0; last < size;) {
        if (const std::optional<std::size_t> repeated = repeated_at(last)) {
            last += stored.sizes[*repeated];
            cuts.push_back({last, repeated});
            continue;
        }
        if (scanned < last) {
            candidates.clear();
            scanned = last;
            window = any_repeated ? 2 * chunk_maximum_bytes : size;
        }
        const std::uint64_t needed = std::min(size, last + chunk_maximum_bytes);
        if (scanned < needed) {
            const std::uint64_t until = std::min(size, std::max(needed, scanned + window));
            std::vector<std::uint64_t> found = candidates_between(text, scanned, until);
            candidates.insert(candidates.end(), found.begin(), found.end());
            scanned = until;
            window = std::min(size, 2 * window);
        }
        last = chunk_end_after(candidates, last, size);
        cuts.push_back({last, std::nullopt});
    }
    return cuts;
}

std::vector<std::uint64_t> content_defined_chunk_ends(const PieceIndex& text) {
    std::vector<std::uint64_t> ends;
    for (const ChunkCut& cut : content_defined_chunk_cuts(text, StoredCuts{})) ends.push_back(cut.end);
    return ends;
}

std::string chunk_content_name(const std::vector<std::string_view>& views) {
    // A chunk spans thousands of short pieces: they reach the digest a few
    // KiB at a time, gathered into a buffer that stays in the cache. An
    // update per piece costs more, and gathering the whole chunk wrote a
    // fresh page of every worker's memory for every 4 KiB it named.
    constexpr std::size_t batch_bytes = 4096;
    char batch[batch_bytes];
    std::size_t held = 0;
    support::Sha256 digest;
    for (std::string_view view : views) {
        if (held + view.size() > batch_bytes) {
            digest.update(std::string_view(batch, held));
            held = 0;
        }
        if (view.size() >= batch_bytes) {
            digest.update(view);
            continue;
        }
        std::memcpy(batch + held, view.data(), view.size());
        held += view.size();
    }
    digest.update(std::string_view(batch, held));
    return digest.hex();
}

}  // namespace quorv::check::cache
