/*
 * Picks the comment tokens out of a parsed module and gives each its trimmed text, line and
 * column. Byte offsets are checked against the source and the line index before use, so one that
 * does not fit leads to an empty text or a zero column.
 */
#include "python/tables/comment_facts.hpp"

#include <algorithm>
#include <limits>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "support/unicode.hpp"

namespace quorv::python {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so in a two-byte character offset 0 is a
// boundary and offset 1 is not. The end of the text counts as one, anything beyond it does not.
bool is_character_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Caps a value too large for 32 bits at the maximum instead of letting it wrap round.
std::uint32_t saturate(std::size_t value) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

std::string comment_text(std::string_view source, const syntax::Token& token) {
    std::size_t start = token.start;
    std::size_t end = token.end;
    if (start > end || !is_character_boundary(source, start) || !is_character_boundary(source, end)) return {};
    return std::string(support::unicode::trim_white_space(source.substr(start, end - start)));
}

CommentFact describe_comment(std::string_view source, const LineIndex& line_index, const syntax::Token& token) {
    std::size_t start = std::min<std::size_t>(token.start, line_index.text_length);
    auto line = std::upper_bound(line_index.line_starts.begin(), line_index.line_starts.end(), start);
    std::size_t line_start = *std::prev(line);
    std::size_t column = 0;
    if (is_character_boundary(source, line_start) && is_character_boundary(source, start)) {
        column = support::unicode::code_point_count(source.substr(line_start, start - line_start));
    }
    return {comment_text(source, token), saturate(static_cast<std::size_t>(line - line_index.line_starts.begin())),
            saturate(column)};
}

}  // namespace

std::vector<CommentFact> extract_comment_facts(const syntax::ParsedModule& parsed, std::string_view source,
                                               const LineIndex& line_index) {
    std::vector<CommentFact> comments;
    for (const syntax::Token& token : parsed.tokens) {
        if (token.kind == syntax::TokenKind::Comment) comments.push_back(describe_comment(source, line_index, token));
    }
    return comments;
}

const std::vector<CommentFact>& comment_facts(const PythonModuleFacts& facts) {
    return facts.table<std::vector<CommentFact>>(
        [&] { return extract_comment_facts(facts.parsed(), facts.source(), facts.line_index()); });
}

}  // namespace quorv::python
