#pragma once
// Positions of web facts and the one syntax error a rejected text reports.
// Offsets are bytes; lines count line feeds only (a carriage return is an
// ordinary byte); columns are bytes since the last line feed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::web::syntax {

struct SourceLocation {
    std::uint64_t start = 0;  // clamped to the text length
    std::uint64_t end = 0;    // clamped, never below start
    std::uint64_t line = 1;   // 1 + line feeds before start
    std::uint64_t column = 0;
    friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

struct SourceSyntaxError {
    std::string message;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t line = 1;
    std::uint64_t column = 0;
    friend bool operator==(const SourceSyntaxError&, const SourceSyntaxError&) = default;
};

// The clamped location of [start, end) in `text`; counts line feeds afresh.
SourceLocation source_location(std::string_view text, std::uint64_t start, std::uint64_t end);

// A location given in the coordinates of a slice that starts at byte `base`
// of `text`, moved into `text`: both offsets shifted (saturating), clamped,
// and the line and column counted again in `text`.
SourceLocation move_location(std::string_view text, std::uint64_t base, const SourceLocation& location);
SourceSyntaxError move_error(std::string_view text, std::uint64_t base, SourceSyntaxError error);

// Line starts of one text, for many locations in it.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    // Inline: facts ask for a location per call, string and function, nearly
    // always on the line of the last answer.
    SourceLocation location(std::uint64_t start, std::uint64_t end) const {
        SourceLocation location;
        location.start = start < text_.size() ? start : text_.size();
        location.end = end < location.start ? location.start : end < text_.size() ? end : text_.size();
        std::size_t line = last_line_;
        if (location.start < line_starts_[line - 1] || line_starts_[line] <= location.start)
            line = line_of(location.start);
        location.line = line;
        location.column = location.start - line_starts_[line - 1];
        return location;
    }
    std::string_view text() const { return text_; }

private:
    // The line holding `offset`, searched from the line of the last answer.
    std::size_t line_of(std::size_t offset) const;

    std::string_view text_;
    // 0, then the offset after each line feed, then a bound past any offset:
    // line l spans [line_starts_[l - 1], line_starts_[l]).
    std::vector<std::size_t> line_starts_;
    mutable std::size_t last_line_ = 1;  // the line of the last answer: one index serves one thread
};

// `move_location` for many locations of one enclosing text.
SourceLocation move_location(const LineIndex& lines, std::uint64_t base, const SourceLocation& location);

}  // namespace quorv::web::syntax
