#include "support/deflate.hpp"

#include <cstdint>
#include <new>

#include <zlib.h>

namespace quorv::support {

namespace {

// One stream state per thread, reset between texts: setting one up costs
// more than compressing a small text.
struct Deflater {
    z_stream stream{};
    bool ready = false;
    std::string scratch;
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
};

struct Inflater {
    z_stream stream{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

z_stream& reset_deflater(Deflater& deflater) {
    if (!deflater.ready) {
        if (deflateInit(&deflater.stream, Z_BEST_SPEED) != Z_OK) throw std::bad_alloc();
        deflater.ready = true;
    } else if (deflateReset(&deflater.stream) != Z_OK) {
        throw std::bad_alloc();
    }
    return deflater.stream;
}

// A raw-deflate reader, so the zlib header and trailer are checked here.
z_stream& reset_raw_inflater(Inflater& inflater) {
    if (!inflater.ready) {
        if (inflateInit2(&inflater.stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
        inflater.ready = true;
    } else if (inflateReset(&inflater.stream) != Z_OK) {
        throw std::bad_alloc();
    }
    return inflater.stream;
}

constexpr std::size_t zlib_header_bytes = 2;
constexpr std::size_t zlib_trailer_bytes = 4;

// Deflate method, a window zlib reads, a valid header check, no preset dictionary.
bool is_plain_zlib_header(std::string_view stream) {
    const unsigned method = static_cast<unsigned char>(stream[0]);
    const unsigned flags = static_cast<unsigned char>(stream[1]);
    return (method & 0x0F) == Z_DEFLATED && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0 &&
           (flags & 0x20) == 0;
}

}  // namespace

std::string deflate_bytes(std::string_view bytes) { return deflate_pieces(std::span(&bytes, 1)); }

std::string deflate_pieces(std::span<const std::string_view> pieces) {
    thread_local Deflater deflater;
    z_stream& stream = reset_deflater(deflater);
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    // The bound holds for the whole text, however it is fed in.
    std::string& out = deflater.scratch;
    out.resize(deflateBound(&stream, static_cast<uLong>(total)));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    for (std::size_t index = 0; index <= pieces.size(); ++index) {
        const bool last = index == pieces.size();
        const std::string_view piece = last ? std::string_view() : pieces[index];
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream.avail_in = static_cast<uInt>(piece.size());
        const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        // Only no memory fails here: the bound leaves room for every byte.
        if (status == Z_STREAM_ERROR || stream.avail_in != 0 || (last && status != Z_STREAM_END))
            throw std::bad_alloc();
    }
    return std::string(out.data(), stream.total_out);
}

bool inflate_exact(std::string_view stream, char* out, std::size_t size) {
    uLongf produced = static_cast<uLongf>(size);
    uLong consumed = static_cast<uLong>(stream.size());
    // A zero-length destination is no buffer to zlib; an empty text still has its stream.
    char empty = 0;
    const int status = uncompress2(size == 0 ? reinterpret_cast<Bytef*>(&empty) : reinterpret_cast<Bytef*>(out),
                                   &produced, reinterpret_cast<const Bytef*>(stream.data()), &consumed);
    return status == Z_OK && produced == size && consumed == stream.size();
}

bool inflate_vouched_exact(std::string_view stream, char* out, std::size_t size) {
    if (stream.size() < zlib_header_bytes + zlib_trailer_bytes || !is_plain_zlib_header(stream)) return false;
    thread_local Inflater inflater;
    z_stream& raw = reset_raw_inflater(inflater);
    const std::string_view body = stream.substr(zlib_header_bytes, stream.size() - zlib_header_bytes - zlib_trailer_bytes);
    char empty = 0;
    raw.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    raw.avail_in = static_cast<uInt>(body.size());
    raw.next_out = size == 0 ? reinterpret_cast<Bytef*>(&empty) : reinterpret_cast<Bytef*>(out);
    raw.avail_out = static_cast<uInt>(size);
    const int status = inflate(&raw, Z_FINISH);
    return status == Z_STREAM_END && raw.avail_in == 0 && raw.total_out == size;
}

}  // namespace quorv::support
