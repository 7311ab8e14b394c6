#pragma once

// One function or method as a language extractor delivers it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::dupes {

struct RawDuplicateUnit {
    // The qualified name.
    std::string name;
    // Normalised token texts in source order, and the source texts of the
    // same tokens: always equally long. They view the extractor's text,
    // static placeholders or the `owned_texts` of the result, so no token
    // text is copied.
    std::vector<std::string_view> tokens;
    std::vector<std::string_view> raw_tokens;
    // 1-based, both lines included.
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
};

// What an extractor gives for one text. `parsed` is false when the text, or
// a part of it such as one script of a component, did not parse. The token
// views stay valid while the given text and `owned_texts` live.
struct ExtractedUnits {
    std::vector<RawDuplicateUnit> units;
    std::vector<std::string> excluded_prefixes;
    bool parsed = true;
    // Token texts the extractor made itself rather than cut from the text.
    std::shared_ptr<const void> owned_texts;
};

// 0, then the offset after every line feed; a lone carriage return starts
// no line.
std::vector<std::uint32_t> line_start_offsets(std::string_view text);

// The number of line starts at or before the offset: lines count from 1.
std::uint64_t line_of_offset(const std::vector<std::uint32_t>& line_starts, std::uint32_t offset);

}  // namespace quorv::dupes
