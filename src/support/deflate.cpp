#include "support/deflate.hpp"

#include <stdexcept>

#include <zlib.h>

namespace quorv::support {

std::string deflate_bytes(std::string_view bytes) {
    uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
    std::string stream(bound, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(stream.data()), &bound,
                                 reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                                 Z_BEST_SPEED);
    // Only a too small buffer or no memory fail here, and the bound rules out the first.
    if (status != Z_OK) throw std::bad_alloc();
    stream.resize(bound);
    return stream;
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

}  // namespace quorv::support
