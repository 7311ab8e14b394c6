/*
 * Holds two independent checks on configuration bytes. One walks the text character by character
 * and describes the first place where UTF-8 breaks; the other parses TOML, picks the table that
 * holds the settings and passes it to the shape validation. Neither calls the other, so a caller
 * that wants the byte-level message must ask for it separately.
 */
#include "configuration/configuration_text.hpp"

#include <fmt/format.h>

#include "configuration/parsed_document.hpp"
#include "configuration/toml_values.hpp"

namespace quorv::configuration {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The accepted range of the byte after a lead byte, which excludes overlong
// forms, surrogates and code points above U+10FFFF.
std::pair<unsigned char, unsigned char> second_byte_range(unsigned char lead) {
    switch (lead) {
        // After 0xe0, a second byte below 0xa0 would spell a code point under U+0800 in three
        // bytes; after 0xed, 0xa0 would begin the surrogates at U+D800.
        case 0xe0: return {0xa0, 0xbf};
        case 0xed: return {0x80, 0x9f};
        case 0xf0: return {0x90, 0xbf};
        case 0xf4: return {0x80, 0x8f};
        default: return {0x80, 0xbf};
    }
}

// Zero marks a byte that cannot start a character: continuation bytes, 0xc0 and 0xc1 (overlong
// pairs only), and 0xf5 upward.
std::size_t sequence_width(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

struct Utf8Failure {
    std::size_t valid_up_to = 0;
    // Length of the invalid sequence; zero when the input ends inside one.
    std::size_t length = 0;
};

// The invalid sequence starting at `at`, or nothing when a valid character
// starts there (its width is then stored in `width`).
std::optional<Utf8Failure> check_sequence(std::string_view bytes, std::size_t at, std::size_t& width) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    width = sequence_width(lead);
    if (width == 0) return Utf8Failure{at, 1};
    for (std::size_t k = 1; k < width; ++k) {
        if (at + k >= bytes.size()) return Utf8Failure{at, 0};
        const auto byte = static_cast<unsigned char>(bytes[at + k]);
        const bool accepted = k == 1 ? byte >= second_byte_range(lead).first && byte <= second_byte_range(lead).second
                                     : is_continuation(byte);
        // Only the `k` bytes accepted so far form the invalid sequence: in e2 82 41 the check
        // fails at 41 and the length is 2.
        if (!accepted) return Utf8Failure{at, k};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> describe_invalid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t width = 0;
        if (auto failure = check_sequence(bytes, at, width)) {
            if (failure->length == 0)
                return fmt::format("incomplete utf-8 byte sequence from index {}", failure->valid_up_to);
            return fmt::format("invalid utf-8 sequence of {} bytes from index {}", failure->length,
                               failure->valid_up_to);
        }
        // A sequence that passed has a width of at least 1, so the loop moves forward on every
        // turn.
        at += width;
    }
    return std::nullopt;
}

support::Status read_configuration_text(std::string_view text, bool is_pyproject) {
    auto document = parse_toml_document(text);
    if (!document) return support::fail(fmt::format("Configuration is not valid TOML: {}", document.error()));
    const toml::table* table = &*document;
    if (is_pyproject) {
        const auto* tool = document->get_as<toml::table>("tool");
        // A missing `tool` table and a missing `quorv` key both end as nullptr and share one
        // message.
        const toml::node* quorv = tool != nullptr ? tool->get("quorv") : nullptr;
        if (quorv == nullptr) return support::fail("pyproject.toml does not contain [tool.quorv].");
        if (!quorv->is_table()) return support::fail("Configuration did not contain a TOML table.");
        table = quorv->as_table();
    }
    return validate_configuration_shape(*table);
}

}  // namespace quorv::configuration
