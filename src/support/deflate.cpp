/*
 * Compresses texts into zlib streams and inflates them again through libdeflate. Each thread keeps
 * its own compressor and decompressor, so calls need no lock and pay for the setup once per
 * thread. Compression writes into the thread's scratch buffer and returns a copy of the bytes
 * used; inflation writes straight into the caller's memory.
 */
#include "support/deflate.hpp"

#include <new>

#include <libdeflate.h>

namespace quorv::support {

namespace {

// One compressor per thread, kept: setting one up costs more than
// compressing a small text. Its scratch buffers are reused the same way.
struct Compressor {
    libdeflate_compressor* state = libdeflate_alloc_compressor(1);
    std::string joined;
    std::string stream;
    Compressor() {
        // A throwing constructor skips the destructor, which loses nothing here because there is
        // no state to free. The next call on the thread tries again.
        if (state == nullptr) throw std::bad_alloc();
    }
    ~Compressor() { libdeflate_free_compressor(state); }
    // A copy would free the same state twice.
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

struct Decompressor {
    libdeflate_decompressor* state = libdeflate_alloc_decompressor();
    Decompressor() {
        if (state == nullptr) throw std::bad_alloc();
    }
    ~Decompressor() { libdeflate_free_decompressor(state); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

Compressor& thread_compressor() {
    thread_local Compressor compressor;
    return compressor;
}

}  // namespace

std::string deflate_bytes(std::string_view bytes) { return deflate_pieces(std::span(&bytes, 1)); }

std::string deflate_pieces(std::span<const std::string_view> pieces) {
    Compressor& compressor = thread_compressor();
    // The compressor takes one buffer: several pieces are joined first.
    std::string_view text = pieces.size() == 1 ? pieces.front() : std::string_view();
    if (pieces.size() > 1) {
        compressor.joined.clear();
        for (std::string_view piece : pieces) compressor.joined += piece;
        text = compressor.joined;
    }
    std::string& stream = compressor.stream;
    stream.resize(libdeflate_zlib_compress_bound(compressor.state, text.size()));
    const std::size_t written =
        libdeflate_zlib_compress(compressor.state, text.data(), text.size(), stream.data(), stream.size());
    // The bound leaves room for every stream.
    if (written == 0) throw std::bad_alloc();
    return std::string(stream.data(), written);
}

bool inflate_exact(std::string_view stream, char* out, std::size_t size) {
    thread_local Decompressor decompressor;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.state, stream.data(), stream.size(),
                                                                   out, size, &consumed, &produced);
    // libdeflate reports success for a text shorter than the buffer and for a stream followed by
    // other bytes, so both counts are compared as well.
    return result == LIBDEFLATE_SUCCESS && produced == size && consumed == stream.size();
}

}  // namespace quorv::support
