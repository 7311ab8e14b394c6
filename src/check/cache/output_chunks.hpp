#pragma once

// Where the check cache cuts a report into chunks. The cuts follow the
// text's content, not fixed offsets: a one-line edit changes a few chunks
// of the next report and leaves the rest byte for byte as stored, so the
// publication after it writes only those few.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/piece_text.hpp"

namespace quorv::check::cache {

// No chunk is shorter (but the last) or longer than these; between them a
// chunk ends after a line whose last bytes hash to a value whose top bits
// are zero: one line in 2^bits, so a report of 40-byte lines gets chunks of
// about 70 KiB (long lines are also cut inside, see output_chunks.cpp). A
// chunk compresses to about an eighth, which keeps its row on one 64 KiB
// page.
inline constexpr std::uint64_t chunk_minimum_bytes = 32 * 1024;
inline constexpr std::uint64_t chunk_maximum_bytes = 96 * 1024;
inline constexpr unsigned chunk_cut_bits = 9;

// Where each piece of a text starts, so a chunk finds its pieces without a
// walk from the beginning.
class PieceIndex {
public:
    explicit PieceIndex(const support::PieceText& text);

    std::uint64_t size() const { return size_; }
    // The views that make up bytes [begin, end) of the text.
    std::vector<std::string_view> slice(std::uint64_t begin, std::uint64_t end) const;

private:
    std::vector<std::string_view> pieces_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t size_ = 0;
};

// The end offset of every chunk, ascending; the last is the text's size
// (nothing for an empty text). The same bytes always give the same cuts.
std::vector<std::uint64_t> content_defined_chunk_ends(const PieceIndex& text);

// What the chunks of a report stored before tell of a new text: their
// sizes in order, and for each whether the new text holds its bytes where
// it lay (`in_place`) and where it lay moved by the change in the text's
// length (`moved`; as `in_place` when the length is unchanged).
struct StoredCuts {
    std::vector<std::uint64_t> sizes;
    std::vector<char> in_place;
    std::vector<char> moved;
};

// A chunk of the new text: where it ends, and the stored chunk it repeats
// when that is known without reading its bytes.
struct ChunkCut {
    std::uint64_t end = 0;
    std::optional<std::size_t> stored;
};

// The cuts of content_defined_chunk_ends, where a stored chunk that the
// text repeats from a cut on, where it lay or where it lay moved, is taken
// as it is: what decides a cut lies inside the chunk it ends, so a chunk
// whose bytes repeat from a cut ends where it did. Only the stretches
// between are scanned, each until a cut meets a repeated stored chunk.
std::vector<ChunkCut> content_defined_chunk_cuts(const PieceIndex& text, const StoredCuts& stored);

// The name a chunk's plain bytes are stored under: their SHA-256 in hex.
std::string chunk_content_name(const std::vector<std::string_view>& views);

}  // namespace quorv::check::cache
