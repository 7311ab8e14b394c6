/*
 * Computes a CRC-32 byte by byte from a 256-entry table built at compile time, each entry holding
 * the eight shift steps for one byte value.
 */
#include "support/crc32.hpp"

#include <array>

namespace quorv::support {

namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = make_table();

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
    // Empty input gives 0, since the preset and the final complement cancel.
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) c = kTable[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace quorv::support
