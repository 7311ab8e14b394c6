/*
 * Turns byte offsets into line numbers: one function lists where lines start, the other searches
 * that list.
 */
#include "dupes/units/raw_unit.hpp"

#include <algorithm>
#include <cstring>

namespace quorv::dupes {

std::vector<std::uint32_t> line_start_offsets(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* at = begin; at < end;) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr) break;
        at = static_cast<const char*>(found) + 1;
        starts.push_back(static_cast<std::uint32_t>(at - begin));
    }
    return starts;
}

std::uint64_t line_of_offset(const std::vector<std::uint32_t>& line_starts, std::uint32_t offset) {
    return static_cast<std::uint64_t>(std::upper_bound(line_starts.begin(), line_starts.end(), offset) -
                                      line_starts.begin());
}

}  // namespace quorv::dupes
