#include "python/source_line_count.hpp"

#include "python/module_facts.hpp"

namespace quorv::python {
namespace {

// Length in bytes of the line boundary at `offset`, or 0. Boundaries are
// "\n", "\r", "\r\n", VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029.
std::size_t boundary_length(std::string_view text, std::size_t offset) {
    auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    unsigned char c = byte(offset);
    switch (c) {
        case '\r': return byte(offset + 1) == '\n' ? 2 : 1;
        case '\n':
        case 0x0B:
        case 0x0C:
        case 0x1C:
        case 0x1D:
        case 0x1E: return 1;
        case 0xC2: return byte(offset + 1) == 0x85 ? 2 : 0;
        case 0xE2: return byte(offset + 1) == 0x80 && (byte(offset + 2) == 0xA8 || byte(offset + 2) == 0xA9) ? 3 : 0;
        default: return 0;
    }
}

}  // namespace

std::size_t source_line_count(std::string_view text) {
    std::size_t lines = 0;
    bool ends_with_boundary = false;
    for (std::size_t offset = 0; offset < text.size();) {
        // Printable ASCII, the most of any source, starts no boundary.
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte > 0x1E && byte < 0x80) {
            ends_with_boundary = false;
            ++offset;
            continue;
        }
        std::size_t length = boundary_length(text, offset);
        ends_with_boundary = length > 0;
        if (length > 0) {
            ++lines;
            offset += length;
        } else {
            ++offset;
        }
    }
    if (!text.empty() && !ends_with_boundary) ++lines;
    return lines;
}

std::size_t source_line_count(const PythonModuleFacts& facts) { return source_line_count(facts.source()); }

}  // namespace quorv::python
