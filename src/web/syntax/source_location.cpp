#include "web/syntax/source_location.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorv::web::syntax {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// About the mean line of the sources: a line index sized for it is seldom grown.
constexpr std::size_t kTypicalLineLength = 32;

}  // namespace

SourceLocation source_location(std::string_view text, std::uint64_t start, std::uint64_t end) {
    SourceLocation location;
    location.start = std::min<std::uint64_t>(start, text.size());
    location.end = std::min<std::uint64_t>(std::max(end, location.start), text.size());
    std::string_view before = text.substr(0, location.start);
    location.line = 1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    std::size_t last = before.rfind('\n');
    location.column = last == std::string_view::npos ? location.start : location.start - (last + 1);
    return location;
}

SourceLocation move_location(std::string_view text, std::uint64_t base, const SourceLocation& location) {
    std::uint64_t start = std::min<std::uint64_t>(text.size(), saturating_add(base, location.start));
    std::uint64_t end = std::min<std::uint64_t>(text.size(), std::max(start, saturating_add(base, location.end)));
    return source_location(text, start, end);
}

SourceLocation move_location(const LineIndex& lines, std::uint64_t base, const SourceLocation& location) {
    const std::uint64_t size = lines.text().size();
    std::uint64_t start = std::min<std::uint64_t>(size, saturating_add(base, location.start));
    std::uint64_t end = std::min<std::uint64_t>(size, std::max(start, saturating_add(base, location.end)));
    return lines.location(start, end);
}

SourceSyntaxError move_error(std::string_view text, std::uint64_t base, SourceSyntaxError error) {
    SourceLocation moved = move_location(text, base, {error.start, error.end, error.line, error.column});
    error.start = moved.start;
    error.end = moved.end;
    error.line = moved.line;
    error.column = moved.column;
    return error;
}

// Lines are short next to a call's cost: the line feeds are found 32 bytes
// a step, each block's as the bits of one mask.
LineIndex::LineIndex(std::string_view text) : text_(text) {
    line_starts_.reserve(text.size() / kTypicalLineLength + 1);  // grown at most once or twice
    line_starts_.push_back(0);
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t offset = 0;
#if defined(__SSE2__)
    const __m128i line_feed = _mm_set1_epi8('\n');
    for (; offset + 32 <= size; offset += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset + 16));
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, line_feed))) |
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, line_feed))) << 16;
        for (; mask != 0; mask &= mask - 1) line_starts_.push_back(offset + std::countr_zero(mask) + 1);
    }
#endif
    while (offset < size) {
        const void* hit = std::memchr(data + offset, '\n', size - offset);
        if (hit == nullptr) break;
        offset = static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1;
        line_starts_.push_back(offset);
    }
    line_starts_.push_back(std::numeric_limits<std::size_t>::max());
}

std::size_t LineIndex::line_of(std::size_t offset) const {
    // Facts ask in about source order: the next line first, then a search
    // ahead that doubles its step, so a walk over the text stays linear.
    const std::size_t lines = line_starts_.size() - 1;
    std::size_t low = last_line_;  // lines up to `low` start at or before `offset`, or `high` is the bound
    std::size_t high = lines + 1;
    if (offset < line_starts_[low - 1]) {
        low = 1;
        high = last_line_;
    } else {
        for (std::size_t step = 1; low + step <= lines; step *= 2) {
            if (offset < line_starts_[low + step - 1]) {
                high = low + step;
                break;
            }
            low += step;
        }
    }
    // The last line in [low, high) whose start is at or before `offset`.
    auto after = std::upper_bound(line_starts_.begin() + static_cast<std::ptrdiff_t>(low),
                                  line_starts_.begin() + static_cast<std::ptrdiff_t>(high - 1), offset);
    last_line_ = static_cast<std::size_t>(after - line_starts_.begin());
    return last_line_;
}

}  // namespace quorv::web::syntax
