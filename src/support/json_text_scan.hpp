#pragma once

// Finding the end of a run of string bytes that JSON writes and reads as
// they stand. Texts such as sources and stored reports are mostly such
// runs, so the writer and the cursor copy them whole.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorv::support::json {

// A byte that stands for itself inside a string literal: neither a quote,
// a backslash nor a control, and ASCII where `ascii_only`.
constexpr bool is_plain_string_byte(unsigned char c, bool ascii_only) {
    return c >= 0x20 && c != '"' && c != '\\' && (c < 0x80 || !ascii_only);
}

// The end of the run of plain bytes from `i`. Eight bytes are tested at a
// time: each test marks the high bit of a byte that matches, and the
// lowest mark is exact (a borrow only runs upward from a true match).
inline std::size_t plain_string_run_end(std::string_view text, std::size_t i, bool ascii_only) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto zero_bytes = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
    const std::uint64_t wide = ascii_only ? highs : 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            const std::uint64_t marks = ((word - 0x20 * ones) & ~word & highs) | zero_bytes(word ^ ('"' * ones)) |
                                        zero_bytes(word ^ ('\\' * ones)) | (word & wide);
            if (marks != 0) return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        }
    }
    while (i < text.size() && is_plain_string_byte(static_cast<unsigned char>(text[i]), ascii_only)) ++i;
    return i;
}

}  // namespace quorv::support::json
