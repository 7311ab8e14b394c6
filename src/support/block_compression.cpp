#include "support/block_compression.hpp"

#include <stdexcept>

#include <lz4.h>

namespace quorv::support {

namespace {

// Reused by every block a thread compresses.
struct Scratch {
    std::string joined;
    std::string block;
};

}  // namespace

std::string compress_block(std::span<const std::string_view> pieces) {
    thread_local Scratch scratch;
    // The compressor takes one buffer: several pieces are joined first.
    std::string_view text = pieces.size() == 1 ? pieces.front() : std::string_view();
    if (pieces.size() > 1) {
        scratch.joined.clear();
        for (std::string_view piece : pieces) scratch.joined += piece;
        text = scratch.joined;
    }
    if (text.size() > LZ4_MAX_INPUT_SIZE) throw std::length_error("text too long for one block");
    const int size = static_cast<int>(text.size());
    scratch.block.resize(static_cast<std::size_t>(LZ4_compressBound(size)));
    const int written =
        LZ4_compress_default(text.data(), scratch.block.data(), size, static_cast<int>(scratch.block.size()));
    // The bound leaves room for every block.
    if (written <= 0) throw std::length_error("block larger than its bound");
    return std::string(scratch.block.data(), static_cast<std::size_t>(written));
}

bool decompress_block_exact(std::string_view block, char* out, std::size_t size) {
    if (block.size() > LZ4_MAX_INPUT_SIZE || size > LZ4_MAX_INPUT_SIZE) return false;
    // A zero-length destination still needs a place to point at.
    char empty = 0;
    const int produced = LZ4_decompress_safe(block.data(), size == 0 ? &empty : out, static_cast<int>(block.size()),
                                             static_cast<int>(size));
    return produced >= 0 && static_cast<std::size_t>(produced) == size;
}

}  // namespace quorv::support
