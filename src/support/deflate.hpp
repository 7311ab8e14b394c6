#pragma once
// zlib streams of byte texts whose plain size the caller knows.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quorv::support {

// The zlib stream of `bytes`, at the fastest level: stored texts are
// written on every cache miss and read on every hit.
std::string deflate_bytes(std::string_view bytes);

// The same stream for the concatenation of `pieces`.
std::string deflate_pieces(std::span<const std::string_view> pieces);

// Inflates `stream` into exactly `size` bytes at `out`; false when the
// stream is damaged, ends early or holds more or fewer bytes.
bool inflate_exact(std::string_view stream, char* out, std::size_t size);

}  // namespace quorv::support
