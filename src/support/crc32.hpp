#pragma once

// CRC-32 as zlib computes it (ISO-HDLC: reflected polynomial 0xEDB88320,
// register preset to all ones, result complemented).

#include <cstdint>
#include <string_view>

namespace quorv::support {

std::uint32_t crc32(std::string_view bytes);

}  // namespace quorv::support
