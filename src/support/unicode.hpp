#pragma once

// Unicode helpers over ICU for the few places that need character classes,
// normalisation or case mapping.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::support::unicode {

// Decodes the scalar value starting at `offset` and advances past it.
// Invalid bytes decode as U+FFFD, one byte at a time.
char32_t next_code_point(std::string_view text, std::size_t& offset);

void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view text);
// Offset of the first invalid sequence, or nothing.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The first invalid sequence: its offset and its length, the longest start of
// a well-formed sequence there (at least one byte); a sequence cut off by the
// end of the text runs to the end.
struct InvalidUtf8 {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<InvalidUtf8> find_invalid_utf8(std::string_view text);

// Text with every invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Text with one U+FFFD for each maximal ill-formed subpart (the Unicode
// substitution practice, as WHATWG decoders do): a truncated sequence gives
// one replacement, not one per byte.
std::string decode_utf8_lossy(std::string_view text);

std::size_t code_point_count(std::string_view text);
// The first `count` scalar values of `text`, as bytes.
std::string_view take_code_points(std::string_view text, std::size_t count);

bool is_white_space(char32_t c);   // White_Space property
bool is_alphabetic(char32_t c);    // Alphabetic property
bool is_numeric(char32_t c);       // general categories Nd, Nl, No
bool is_alphanumeric(char32_t c);  // alphabetic or numeric
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_lowercase(char32_t c);  // Lowercase property
bool is_uppercase(char32_t c);  // Uppercase property

// Words separated by runs of white space; leading and trailing white space ignored.
std::vector<std::string_view> split_white_space(std::string_view text);
std::string_view trim_white_space(std::string_view text);

std::string nfkc(std::string_view text);
std::string nfkd(std::string_view text);
std::string to_lower(std::string_view text);  // full case mapping
std::string to_upper(std::string_view text);

}  // namespace quorv::support::unicode
