/*
 * Scans source text byte by byte, without a parser, to blank comments and literals, to find the
 * regions that form a module's public contract, and to match names against patterns.
 * PublicContractSpans does its scanning in the constructor and stores ascending offsets, so covers
 * needs only two binary searches and a pass over the Props bodies. It takes the text as given: a
 * word export inside a comment counts unless the caller passes text already blanked, whose offsets
 * still fit the source.
 */
#include "web_rules/source_text.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "support/unicode.hpp"

namespace quorv::web_rules {
namespace {

bool is_word_byte(char byte) {
    return byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

bool boundary_before(std::string_view text, std::size_t at) { return at == 0 || !is_word_byte(text[at - 1]); }
bool boundary_after(std::string_view text, std::size_t end) { return end >= text.size() || !is_word_byte(text[end]); }

// For an `at` within the text the result never exceeds its size, so props_body_at can hand it to
// substr, which throws only beyond the end.
std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// Every byte from `from` up to `end` becomes a space except line feeds.
void blank_range(std::string& copy, std::size_t from, std::size_t end) {
    for (std::size_t index = from; index < end; ++index)
        if (copy[index] != '\n') copy[index] = ' ';
}

// The end of a quoted literal opened at `open`: one past the next unescaped
// equal quote, or the text's end.
std::size_t literal_end(std::string_view text, std::size_t open) {
    const char quote = text[open];
    for (std::size_t index = open + 1; index < text.size(); ++index) {
        if (text[index] == quote && text[index - 1] != '\\') return index + 1;
    }
    return text.size();
}

// The "{" opening the body when an interface named Props starts at `at`.
std::optional<std::size_t> props_body_at(std::string_view text, std::size_t at) {
    constexpr std::string_view keyword = "interface";
    constexpr std::string_view name = "Props";
    if (!boundary_before(text, at)) return std::nullopt;
    std::size_t cursor = at + keyword.size();
    if (cursor >= text.size() || !is_blank(text[cursor])) return std::nullopt;
    cursor = skip_blanks(text, cursor);
    // The boundary test turns away longer names such as PropsBase. Only blanks may stand between
    // the name and the brace.
    if (text.substr(cursor, name.size()) != name || !boundary_after(text, cursor + name.size())) return std::nullopt;
    cursor = skip_blanks(text, cursor + name.size());
    if (cursor >= text.size() || text[cursor] != '{') return std::nullopt;
    return cursor;
}

// "*" stands for any bytes, every other byte for itself.
bool matches_glob(std::string_view name, std::string_view pattern) {
    std::size_t at = 0;
    std::size_t from = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_at = 0;
    while (at < name.size()) {
        // The pattern's star is tested before equality, so it stays a wildcard even where the name
        // itself holds a "*".
        if (from < pattern.size() && pattern[from] == '*') {
            star = from++;
            star_at = at;
        } else if (from < pattern.size() && pattern[from] == name[at]) {
            ++from;
            ++at;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more byte and matching resumes behind it.
            // With "*ab" against "aab", the first "a" matches, "b" fails on the second "a", the
            // star then takes one byte, and "ab" matches the rest.
            from = star + 1;
            at = ++star_at;
        } else {
            return false;
        }
    }
    while (from < pattern.size() && pattern[from] == '*') ++from;
    return from == pattern.size();
}

}  // namespace

std::string blank_comments_and_strings(std::string_view text) {
    std::string copy(text);
    std::size_t index = 0;
    while (index < text.size()) {
        const char byte = text[index];
        const char next = index + 1 < text.size() ? text[index + 1] : '\0';
        std::size_t end = index + 1;
        if (byte == '/' && next == '/') {
            end = std::min(text.find('\n', index), text.size());
        } else if (byte == '/' && next == '*') {
            const std::size_t close = text.find("*/", index + 2);
            end = close == std::string_view::npos ? text.size() : close + 2;
        } else if (byte == '"' || byte == '\'' || byte == '`') {
            end = literal_end(text, index);
        } else {
            ++index;
            continue;
        }
        blank_range(copy, index, end);
        // Jumping past the whole region keeps its contents from opening another: the slashes in
        // `"//x"` start no comment, and a quote inside a comment starts no literal.
        index = end;
    }
    // The check reads the copy, in which a multi-byte character of a blanked region has become one
    // space per byte. An empty result therefore stands for rejected text as well as for empty
    // input.
    if (!support::unicode::is_valid_utf8(copy)) return {};
    return copy;
}

PublicContractSpans::PublicContractSpans(std::string_view text) : text_(text) {
    constexpr std::string_view export_word = "export";
    // The finds move forward only, which leaves the starts ascending as the binary search in
    // covers requires.
    for (std::size_t at = text.find(export_word); at != std::string_view::npos; at = text.find(export_word, at + 1)) {
        if (boundary_before(text, at) && boundary_after(text, at + export_word.size())) export_starts_.push_back(at);
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || text[at] == ';' || text[at] == '{') head_ends_.push_back(at);
    }
    for (std::size_t at = text.find("interface"); at != std::string_view::npos; at = text.find("interface", at + 1)) {
        const auto open = props_body_at(text, at);
        if (!open) continue;
        const std::size_t close = text.find('}', *open + 1);
        props_bodies_.emplace_back(*open, close == std::string_view::npos ? text.size() : close);
    }
}

bool PublicContractSpans::covers(std::size_t offset) const {
    // Clamping lets an offset past the end still fall in an unclosed Props body, whose end is the
    // text length.
    offset = std::min(offset, text_.size());
    // The last export word ending by the offset, with no head end after it.
    const auto export_end = std::upper_bound(export_starts_.begin(), export_starts_.end(), offset,
                                             [](std::size_t limit, std::size_t start) { return start + 6 > limit; });
    if (export_end != export_starts_.begin()) {
        const std::size_t start = *std::prev(export_end);
        // In "export const a = 1;" the first head end is the ";" at 18. Offset 13 is covered, and
        // so is 18 itself, but 20 on the next line is not. With no head end left, the head runs to
        // the end of the text.
        const auto head_end = std::lower_bound(head_ends_.begin(), head_ends_.end(), start);
        if (head_end == head_ends_.end() || *head_end >= offset) return true;
    }
    return std::any_of(props_bodies_.begin(), props_bodies_.end(),
                       [offset](const auto& body) { return body.first < offset && body.second >= offset; });
}

// Rescans the whole text on each call; for several offsets in one text, keep a PublicContractSpans
// instead.
bool inside_export_or_props_interface(std::string_view text, std::size_t offset) {
    return PublicContractSpans(text).covers(offset);
}

bool matches_name_pattern(std::string_view name, std::string_view pattern) {
    if (pattern.ends_with("_*")) {
        const std::string_view prefix = pattern.substr(0, pattern.size() - 2);
        // The strict size test guarantees a character after the prefix to decode. For the bare
        // pattern "_*" the prefix is empty, so the name's first character decides.
        if (name.size() > prefix.size() && name.starts_with(prefix)) {
            std::size_t at = prefix.size();
            const char32_t next = support::unicode::next_code_point(name, at);
            if (next == U'_' || support::unicode::is_uppercase(next)) return true;
        }
    }
    return matches_glob(name, pattern);
}

}  // namespace quorv::web_rules
