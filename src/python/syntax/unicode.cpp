/*
 * Answers the tokenizer's character questions: ASCII by plain range tests, the rest through ICU
 * and the shared helpers in support::unicode. Decoding trusts its input, so invalid_utf8_offset
 * has to accept a text before decode_utf8 steps through it.
 */
#include "python/syntax/unicode.hpp"

#include "support/unicode.hpp"

#include <unicode/uchar.h>

namespace quorv::python::syntax {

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
    // 0x7f is the DEL control character, so the ASCII range stops before it.
    if (c < 128) return c >= 0x20 && c < 0x7f;
    return u_isprint(static_cast<UChar32>(c)) != 0;
}

// The lead byte alone picks the length, and the continuation bytes are read unchecked, so the
// whole sequence must lie within the text. The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9 with
// length 2.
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
    return (char32_t(b0 & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
           (byte(3) & 0x3F);
}

// Surrogates encode as three bytes like any other code point.
void append_utf8(std::string& out, char32_t c) { support::unicode::append_utf8(out, c); }

std::string nfkc(std::string_view text) { return support::unicode::nfkc(text); }

std::optional<char32_t> char_from_name(std::string_view name) {
    // ICU takes a NUL-terminated name, which a string_view does not promise.
    std::string owned(name);
    UErrorCode status = U_ZERO_ERROR;
    // Python accepts names case-insensitively, aliases and named sequences aside.
    UChar32 c = u_charFromName(U_EXTENDED_CHAR_NAME, owned.c_str(), &status);
    if (U_FAILURE(status) || c < 0) {
        // ICU functions do nothing when the status passed in already holds a failure, so it is
        // reset before the alias lookup.
        status = U_ZERO_ERROR;
        c = u_charFromName(U_CHAR_NAME_ALIAS, owned.c_str(), &status);
        if (U_FAILURE(status) || c < 0) return std::nullopt;
    }
    // Extended names such as "<control-0000>" are not accepted by Python.
    if (!owned.empty() && owned.front() == '<') return std::nullopt;
    return static_cast<char32_t>(c);
}

std::size_t invalid_utf8_offset(std::string_view text) {
    return support::unicode::first_invalid_utf8(text).value_or(std::string_view::npos);
}

}  // namespace quorv::python::syntax
