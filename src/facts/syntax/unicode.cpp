/*
 * Unicode helpers for Python source text: identifier character tests, UTF-8 decoding and
 * validation, NFKC normalisation and lookup of characters by name. Character properties, names and
 * normalisation come from ICU, with plain comparisons answering for ASCII first. decode_utf8
 * checks nothing, so text of unknown origin has to pass invalid_utf8_offset before it is decoded.
 */
#include "facts/syntax/unicode.hpp"

#include "support/unicode.hpp"

#include <cstring>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quorv::facts::syntax {

// ICU's XID_Start property leaves out the underscore, so the ASCII branch is what lets `_x` begin
// an identifier.
bool is_xid_start(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START);
}

bool is_xid_continue(char32_t c) {
  if (c < 128) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

bool is_printable(char32_t c) {
  if (c < 128) return c >= 0x20 && c < 0x7f;
  return u_isprint(static_cast<UChar32>(c)) != 0;
}

// Needs a complete, valid sequence at `pos`, since neither bounds nor continuation bytes are
// checked. The lead byte picks the length: E2 82 AC takes the three-byte branch and gives 0x2000 |
// 0x80 | 0x2C = 0x20AC.
char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t& length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  if (b0 < 0xE0) {
    length = 2;
    return (char32_t(b0 & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (b0 < 0xF0) {
    length = 3;
    return (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  length = 4;
  return (char32_t(b0 & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
         (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// Surrogates encode as three bytes like any other code point.
void append_utf8(std::string& out, char32_t c) { support::unicode::append_utf8(out, c); }

// If ICU reports a failure, the text comes back unnormalised.
std::string nfkc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  icu::UnicodeString normal = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

std::optional<char32_t> char_from_name(std::string_view name) {
  std::string owned(name);
  UErrorCode status = U_ZERO_ERROR;
  // Python accepts names case-insensitively, aliases and named sequences aside.
  UChar32 c = u_charFromName(U_EXTENDED_CHAR_NAME, owned.c_str(), &status);
  if (U_FAILURE(status) || c < 0) {
    status = U_ZERO_ERROR;
    c = u_charFromName(U_CHAR_NAME_ALIAS, owned.c_str(), &status);
    if (U_FAILURE(status) || c < 0) return std::nullopt;
  }
  // Extended names such as "<control-0000>" are not accepted by Python.
  if (!owned.empty() && owned.front() == '<') return std::nullopt;
  return static_cast<char32_t>(c);
}

// Returns the offset of the first byte of the first bad sequence, or npos when the text is valid
// or empty.
std::size_t invalid_utf8_offset(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t chunk;
      // memcpy reads eight bytes without needing alignment; if no byte has its top bit set, all
      // eight are ASCII.
      std::memcpy(&chunk, data + i, 8);
      if ((chunk & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char b = data[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    // Smallest code point that needs this length. Anything lower is an overlong form: E0 80 80
    // decodes to 0, below 0x800.
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      min = 0x10000;
    } else {
      return i;
    }
    if (i + need >= size) return i;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for need 1, 2 or 3.
    char32_t c = b & (0x3F >> need);
    for (std::size_t k = 1; k <= need; ++k) {
      unsigned char next = data[i + k];
      if ((next & 0xC0) != 0x80) return i;
      c = (c << 6) | (next & 0x3F);
    }
    // Surrogates are not valid UTF-8.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
    i += need + 1;
  }
  return std::string_view::npos;
}

}  // namespace quorv::facts::syntax
