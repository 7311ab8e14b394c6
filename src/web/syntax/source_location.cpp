#include "web/syntax/source_location.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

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

LineIndex::LineIndex(std::string_view text) : text_(text) {
    line_starts_.reserve(text.size() / kTypicalLineLength + 1);  // grown at most once or twice
    line_starts_.push_back(0);
    const char* data = text.data();
    std::size_t offset = 0;
    while (offset < text.size()) {
        const void* hit = std::memchr(data + offset, '\n', text.size() - offset);
        if (hit == nullptr) break;
        offset = static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1;
        line_starts_.push_back(offset);
    }
}

SourceLocation LineIndex::location(std::uint64_t start, std::uint64_t end) const {
    SourceLocation location;
    location.start = std::min<std::uint64_t>(start, text_.size());
    location.end = std::min<std::uint64_t>(std::max(end, location.start), text_.size());
    // The last line start at or before `start`; a start just past a line feed
    // opens a new line. Facts ask in about source order: the line of the last
    // answer, or the next one, is most often it.
    std::size_t line = last_line_;
    auto holds = [&](std::size_t l) {
        return l <= line_starts_.size() && line_starts_[l - 1] <= location.start &&
               (l == line_starts_.size() || location.start < line_starts_[l]);
    };
    if (!holds(line)) {
        if (holds(line + 1)) {
            line += 1;
        } else {
            auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), location.start);
            line = static_cast<std::size_t>(after - line_starts_.begin());
        }
    }
    last_line_ = line;
    location.line = line;
    location.column = location.start - line_starts_[line - 1];
    return location;
}

}  // namespace quorv::web::syntax
