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

bool decompress_block_start(std::string_view block, char* out, std::size_t size) {
    if (block.size() > LZ4_MAX_INPUT_SIZE || size > LZ4_MAX_INPUT_SIZE) return false;
    if (size == 0) return true;
    const int produced = LZ4_decompress_safe_partial(block.data(), out, static_cast<int>(block.size()),
                                                     static_cast<int>(size), static_cast<int>(size));
    return produced >= 0 && static_cast<std::size_t>(produced) == size;
}

namespace {

// The format's constants: a match is at least four bytes; the last five
// bytes of a block are literals, and its last match starts at least twelve
// bytes before its end. A sequence whose literals reach past those limits,
// or within eight bytes of the input's end, is the last one.
constexpr std::size_t minimum_match = 4;
constexpr std::size_t last_literals = 5;
constexpr std::size_t match_find_limit = 12;
constexpr std::size_t last_sequence_input = 2 + 1 + last_literals;
constexpr unsigned length_mask = 15;

// A length's extension bytes from `at` on, added to `length`; false when
// they reach `limit` (a literal length's must start before it, and every
// byte read must end by it, as the decompressor reads them).
bool extend_length(std::string_view block, std::size_t& at, std::size_t limit, bool starts_before_limit,
                   std::size_t& length) {
    if (starts_before_limit && at >= limit) return false;
    unsigned char byte = 0;
    do {
        if (at >= block.size()) return false;
        byte = static_cast<unsigned char>(block[at++]);
        length += byte;
        if (at > limit) return false;
    } while (byte == 255);
    return true;
}

// One sequence at `in` and `out`, read as the decompressor reads it;
// `done` when it was the last, and then whether it ended the block and
// the text exactly; false when it breaks a rule.
bool step_sequence(std::string_view block, std::size_t size, std::size_t& in, std::size_t& out, bool& done) {
    const std::size_t end = block.size();
    const auto token = static_cast<unsigned char>(block[in++]);
    std::size_t literals = token >> 4;
    if (literals == length_mask && (end < length_mask || !extend_length(block, in, end - length_mask, true, literals)))
        return false;
    done = literals > end - in || end - in - literals < last_sequence_input || literals > size - out ||
           size - out - literals < match_find_limit;
    if (done) return literals == end - in && literals == size - out;
    in += literals;
    out += literals;
    const std::size_t offset = static_cast<unsigned char>(block[in]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(block[in + 1])) << 8;
    in += 2;
    std::size_t match = token & length_mask;
    if (match == length_mask && !extend_length(block, in, end - last_literals + 1, false, match)) return false;
    match += minimum_match;
    if (offset == 0 || offset > out) return false;
    if (match > size - out || size - out - match < last_literals) return false;
    out += match;
    return true;
}

// Input and output left that no sequence of short literals can bring
// within the limits of the last one: there only a long match needs its
// length checked.
constexpr std::size_t far_input = 32;
constexpr std::size_t far_output = 64;

}  // namespace

bool block_holds_exactly(std::string_view block, std::size_t size) {
    if (block.size() > LZ4_MAX_INPUT_SIZE || size > LZ4_MAX_INPUT_SIZE) return false;
    if (size == 0) return block.size() == 1 && block[0] == 0;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t end = block.size();
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < end) {
        // Most sequences: short literals, far from both ends.
        while (end - in >= far_input && size - out >= far_output) {
            const unsigned token = bytes[in];
            const std::size_t literals = token >> 4;
            if (literals == length_mask) break;
            in += 1 + literals;
            out += literals;
            const std::size_t offset = bytes[in] | static_cast<std::size_t>(bytes[in + 1]) << 8;
            in += 2;
            if (offset == 0 || offset > out) return false;
            std::size_t match = token & length_mask;
            if (match == length_mask) {
                unsigned byte = 0;
                do {
                    byte = bytes[in++];
                    match += byte;
                    if (in > end - last_literals + 1) return false;
                } while (byte == 255);
                if (match + minimum_match + last_literals > size - out) return false;
            }
            out += match + minimum_match;
        }
        bool done = false;
        if (!step_sequence(block, size, in, out, done)) return false;
        if (done) return true;
    }
    return false;
}

}  // namespace quorv::support
