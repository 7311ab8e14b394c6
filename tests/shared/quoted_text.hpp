#pragma once
// Texts quoted for the dumps and golden trees, so every line they write stays
// one line of ASCII whatever the source holds.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quorv::test_support {

// A text in double quotes: printable ASCII as is, everything else escaped, so
// every line stays one line of ASCII.
inline std::string escaped_in_full(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("\\x{:02x}", c);
        }
    }
    return out + '"';
}

// A token's text, cut after 40 bytes: the span says the rest.
inline std::string token_text(std::string_view text) {
    constexpr std::size_t kShown = 40;
    return text.size() <= kShown ? escaped_in_full(text) : escaped_in_full(text.substr(0, kShown)) + "...";
}

}  // namespace quorv::test_support
