#pragma once
// LZ4 blocks of byte texts whose plain size the caller knows. A block holds
// no checksum of its own: whoever stores one vouches for its bytes (the
// result cache seals every record with a SHA-256).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quorv::support {

// The block of the concatenation of `pieces`; a text may be up to about
// 2 GB (LZ4's limit), anything longer is a std::length_error.
std::string compress_block(std::span<const std::string_view> pieces);

inline std::string compress_block(std::string_view bytes) { return compress_block(std::span(&bytes, 1)); }

// Decompresses `block` into exactly `size` bytes at `out`; false when the
// block is malformed or holds more or fewer bytes.
bool decompress_block_exact(std::string_view block, char* out, std::size_t size);

// Decompresses only the first `size` bytes of `block`'s text into `out`,
// stopping there; false when the block is malformed before them or its
// text is shorter. Cheap for a short start: a reader that compares a block
// with a text it may not hold looks at the start first.
bool decompress_block_start(std::string_view block, char* out, std::size_t size);

// Whether `decompress_block_exact` of `block` into `size` bytes succeeds,
// read from the block's lengths and offsets alone, without writing the
// bytes: a reader that decompresses later, a piece at a time, knows first
// that every piece will come out whole. It holds a block to the format's
// end rules as the compressor keeps them, so it may refuse a block the
// decompressor would take, never the other way round.
bool block_holds_exactly(std::string_view block, std::size_t size);

}  // namespace quorv::support
