#pragma once
// Unicode services of the Python tokenizer and parser: identifier classes,
// NFKC normalisation of identifiers, UTF-8 encoding and character names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::python::syntax {

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
bool is_printable(char32_t c);

// Decodes one UTF-8 sequence at `pos` (the text is known to be valid UTF-8).
char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t& length);

// Appends the UTF-8 form of a code point; surrogates are written as three
// bytes like any other code point, so decoded values can hold them.
void append_utf8(std::string& out, char32_t c);

// The NFKC form of an identifier, as Python normalises names.
std::string nfkc(std::string_view text);

// The code point with the given Unicode character name (as in \N{...}).
std::optional<char32_t> char_from_name(std::string_view name);

// Offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t invalid_utf8_offset(std::string_view text);

}  // namespace quorv::python::syntax
