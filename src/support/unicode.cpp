/*
 * Checks, decodes and repairs UTF-8 by hand, and leaves character classes, normalisation and case
 * mapping to ICU. The counting, cutting, splitting and trimming loops step through text with
 * next_code_point, so they accept invalid input and take each bad byte as one U+FFFD.
 * first_invalid_utf8 is the fast scan behind is_valid_utf8 and find_invalid_utf8, and both repair
 * functions use it to return valid text unchanged. The two repairs differ in how many replacements
 * a broken sequence gives. Nothing here keeps state between calls, and functions that return views
 * point into the caller's text.
 */
#include "support/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quorv::support::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of a valid sequence at `offset`, or 0.
std::size_t valid_sequence_length(std::string_view text, std::size_t offset) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    std::size_t left = text.size() - offset;
    // The bounds test comes first, so a sequence cut off by the end of the text gives 0 instead of
    // reading past it.
    auto cont = [&](std::size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start two-byte forms of ASCII; a stray
    // continuation byte falls through to the final 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        // E0 80 80 would decode to 0, an overlong form; three bytes must encode at least 0x800,
        // which is E0 A0 80.
        if (b0 == 0xE0 && byte(1) < 0xA0) return 0;
        // ED A0 80 would be 0xD800, the first surrogate.
        if (b0 == 0xED && byte(1) >= 0xA0) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // Four bytes must encode at least 0x10000, which is F0 90 80 80.
        if (b0 == 0xF0 && byte(1) < 0x90) return 0;
        // F4 90 80 80 would be 0x110000, one past the last code point.
        if (b0 == 0xF4 && byte(1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// `instance` is one of ICU's getters for a shared normalizer, which ICU owns, so it is not freed
// here. When ICU reports a failure the text comes back as it was given, so a caller can't tell
// that from text already normalised.
std::string normalized(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = instance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace

// Needs `offset` < text.size(). It moves `offset` by at least one byte on every path, which is
// what ends the loops built on it.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
    if (const auto first = static_cast<unsigned char>(text[offset]); first < 0x80) {
        ++offset;
        return first;
    }
    std::size_t length = valid_sequence_length(text, offset);
    if (length == 0) {
        ++offset;
        return kReplacement;
    }
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    char32_t cp;
    switch (length) {
        case 1: cp = byte(0); break;
        case 2: cp = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F); break;
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        case 3: cp = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F); break;
        default: cp = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
    offset += length;
    return cp;
}

// Picks the length from the value alone and does not check for surrogates or values above
// 0x10FFFF, so the caller must pass a scalar value. 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Eight ASCII bytes at a time: sources are mostly ASCII.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Whole source files pass here: ASCII goes 32 bytes a step.
        if (i + 32 <= size) {
            std::uint64_t words[4];
            // memcpy reads from any alignment, and byte order does not matter because the mask
            // tests the top bit of every byte alike.
            std::memcpy(words, data + i, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
                i += 32;
                continue;
            }
        }
        // Covers ASCII in the last bytes of the text and in 32-byte blocks that hold a non-ASCII
        // byte further on.
        if (i + 8 <= size) {
            std::uint64_t chunk;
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
        // The smallest value this length may encode: E0 80 80 folds to 0, below 0x800, and is
        // refused as overlong.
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
        // i + need is the sequence's last byte; when it lies past the end, the sequence is cut off
        // and its lead byte is the offset reported.
        if (i + need >= size) return i;
        // Keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following bytes.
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
    return std::nullopt;
}

// The scan gives only the offset, so the sequence is walked again from its lead byte to measure
// how much of it was well formed.
std::optional<InvalidUtf8> find_invalid_utf8(std::string_view text) {
    std::optional<std::size_t> found = first_invalid_utf8(text);
    if (!found) return std::nullopt;
    std::size_t offset = *found;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    std::size_t need = lead >= 0xC2 && lead <= 0xDF   ? 1
                       : lead >= 0xE0 && lead <= 0xEF ? 2
                       : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                      : 0;
    if (need == 0) return InvalidUtf8{offset, 1};
    // The second byte's range depends on the lead byte; later ones are 0x80..0xBF.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // Counts the lead byte, then each byte that fits. E2 82 41 gives 2, as 41 is no continuation
    // byte; ED A0 80 gives 1, as A0 is above ED's limit of 9F.
    std::size_t length = 1;
    for (std::size_t k = 1; k <= need; ++k, ++length) {
        if (offset + k >= text.size()) return InvalidUtf8{offset, text.size() - offset};
        unsigned char next = byte(offset + k);
        bool fits = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
        if (!fits) break;
    }
    return InvalidUtf8{offset, length};
}

bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text).has_value(); }

// Replaces byte by byte: E2 82 41 becomes two U+FFFD and "A", where decode_utf8_lossy gives one
// U+FFFD and "A".
std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();) append_utf8(out, next_code_point(text, i));
    return out;
}

std::string decode_utf8_lossy(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    // A replacement takes three bytes and may stand for a single one, so the output can outgrow
    // the input; the slack covers a few of these.
    out.reserve(size + 16);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Stays 0 for a byte that can't start a sequence, which makes `complete` false and
        // replaces that one byte.
        std::size_t need = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t length = 1;
        bool complete = need > 0;
        for (std::size_t k = 0; k < need; ++k) {
            if (i + length >= size) {
                complete = false;
                break;
            }
            const unsigned char next = data[i + length];
            // Only the second byte has the narrowed range.
            const unsigned char lo = k == 0 ? low : 0x80;
            const unsigned char hi = k == 0 ? high : 0xBF;
            if (next < lo || next > hi) {
                complete = false;
                break;
            }
            ++length;
        }
        if (complete) {
            out.append(text.substr(i, length));
        } else {
            append_utf8(out, kReplacement);
        }
        // The byte that broke the sequence is not counted in `length`, so the next round reads it
        // as a possible lead and no valid character after a broken one is lost.
        i += length;
    }
    return out;
}

// Each invalid byte counts as one, in step with take_code_points.
std::size_t code_point_count(std::string_view text) {
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
    return count;
}

// Cuts only between code points; a text shorter than `count` comes back whole.
std::string_view take_code_points(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) next_code_point(text, i);
    return text.substr(0, i);
}

bool is_white_space(char32_t c) {
    // Report texts are mostly ASCII, whose White_Space members are these.
    if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
// Goes by category, not numeric value: U+00BD (one half) counts, while the ideograph U+4E00 (one)
// is a letter and does not.
bool is_numeric(char32_t c) {
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
bool is_xid_start(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START); }
bool is_xid_continue(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    std::optional<std::size_t> word_start;
    while (i < text.size()) {
        // Decoding moves `i` past the character, so its start is kept: a word begins at its first
        // character and ends where the white space starts.
        std::size_t at = i;
        char32_t c = next_code_point(text, i);
        if (is_white_space(c)) {
            if (word_start) words.push_back(text.substr(*word_start, at - *word_start));
            word_start.reset();
        } else if (!word_start) {
            word_start = at;
        }
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (word_start) words.push_back(text.substr(*word_start));
    return words;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    // UTF-8 is decoded forwards only, so the end is found by moving it past each character that
    // isn't white space. For " a b " begin is 1 and end goes to 2, then 4, giving "a b"; text that
    // is all white space leaves end at begin and gives an empty view.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        char32_t c = next_code_point(text, i);
        if (!is_white_space(c)) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string nfkc(std::string_view text) { return normalized(text, icu::Normalizer2::getNFKCInstance); }
std::string nfkd(std::string_view text) { return normalized(text, icu::Normalizer2::getNFKDInstance); }

// The root locale keeps the result independent of the machine's language: "I" becomes "i" even
// under a Turkish locale.
std::string to_lower(std::string_view text) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    s.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Full mapping can change the number of characters: "ß" becomes "SS", so offsets into the input
// don't carry over to the result.
std::string to_upper(std::string_view text) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string out;
    s.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace quorv::support::unicode
