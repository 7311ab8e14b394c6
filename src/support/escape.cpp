/*
 * Copies a text byte by byte and replaces ASCII control bytes with visible escapes.
 */
#include "support/escape.hpp"

namespace quorv::support {

std::string escape_control_characters(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        // Bytes from 0x80 up pass, so UTF-8 text stays whole, and 0x7F is escaped along with the
        // low range; 0x1B comes out as \x1b.
        if (byte >= 0x20 && byte != 0x7F) {
            out += character;
        } else if (character == '\n') {
            out += "\\n";
        } else if (character == '\r') {
            out += "\\r";
        } else if (character == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
    }
    return out;
}

}  // namespace quorv::support
