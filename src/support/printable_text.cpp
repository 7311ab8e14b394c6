/*
 * Rewrites control characters as visible backslash escapes and copies other bytes unchanged. A
 * first scan lets text without control characters be returned as a plain copy. A backslash already
 * in the text is not doubled, so the result cannot always be turned back into the original.
 */
#include "support/printable_text.hpp"

#include <fmt/format.h>

namespace quorv::support {

namespace {

bool is_c0_or_delete(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// U+0080 to U+009F, encoded in two bytes.
bool is_c1_at(std::string_view text, std::size_t at) {
    // The length is checked before the second byte is read, so a lone 0xc2 at the end is kept as
    // it is.
    return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

bool needs_escape(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (is_c0_or_delete(static_cast<unsigned char>(text[at])) || is_c1_at(text, at)) return true;
    return false;
}

void append_c0_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += fmt::format("\\x{:02x}", byte);
    }
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
    if (!needs_escape(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (is_c0_or_delete(byte)) {
            append_c0_escape(out, byte);
        } else if (is_c1_at(text, at)) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++at]));
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string quoted_for_message(std::string_view text) { return "'" + escape_control_characters(text) + "'"; }

}  // namespace quorv::support
