#pragma once
// Small codes for the punctuators and for the words the parser asks about.
// The lexer gives every token its code (0 for none), so the parser tests a
// token with one compare of a byte rather than a compare of its text. A
// word has its code only as a plain identifier: one written with an escape
// is a name, never the keyword it spells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorv::web::parser {

inline constexpr std::string_view kCodedTexts[] = {
    "",  // no code
    // punctuators
    "{", "}", "(", ")", "[", "]", ";", ",", "~", "@", ":", ".", "...", "?", "?.", "??", "?\?=", "<", "<<",
    "<<=", "<=", ">", ">>", ">>>", ">=", ">>=", ">>>=", "=", "==", "===", "=>", "!", "!=", "!==", "+", "++", "+=", "-",
    "--", "-=", "*", "**", "**=", "*=", "&", "&&", "&&=", "&=", "|", "||", "||=", "|=", "/", "/=", "%", "%=", "^", "^=",
    // reserved words
    "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do", "else", "enum",
    "export", "extends", "false", "finally", "for", "function", "if", "import", "in", "instanceof", "new", "null",
    "return", "super", "switch", "this", "throw", "true", "try", "typeof", "var", "void", "while", "with",
    // words that are keywords in some places only
    "abstract", "accessor", "any", "as", "assert", "asserts", "async", "await", "boolean", "declare", "from", "get",
    "global", "implements", "infer", "interface", "is", "keyof", "let", "module", "namespace", "never", "number",
    "object", "of", "out", "override", "private", "protected", "public", "readonly", "require", "satisfies", "set",
    "static", "string", "symbol", "target", "type", "undefined", "unique", "unknown", "using", "yield"};

inline constexpr std::size_t kCodeCount = std::size(kCodedTexts);
static_assert(kCodeCount <= 256, "a code is one byte");

inline constexpr std::size_t kLongestCoded = [] {
    std::size_t longest = 0;
    for (std::string_view s : kCodedTexts) longest = s.size() > longest ? s.size() : longest;
    return longest;
}();
static_assert(kLongestCoded <= 16, "a key holds sixteen bytes");

// The code of a literal the parser tests for; a literal without one does not compile.
consteval std::uint8_t code_of_literal(std::string_view s) {
    for (std::size_t i = 1; i < kCodeCount; ++i) {
        if (kCodedTexts[i] == s) return static_cast<std::uint8_t>(i);
    }
    throw "a token text without a code";
}

namespace detail {

// A coded text as a key: its first eight bytes and the rest.
// No token text holds a zero byte, so texts of different lengths differ in
// their keys too.
struct CodeKey {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

constexpr CodeKey key_of(std::string_view s) {
    CodeKey key;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(s[i]));
        if (i < 8) {
            key.low |= byte << (8 * i);
        } else {
            key.high |= byte << (8 * (i - 8));
        }
    }
    return key;
}

// Every coded text by its key, in open addressing over few entries; asked
// for the texts of rescans.
inline constexpr std::uint32_t kSlotBits = 9;
inline constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;

constexpr std::uint32_t slot_of(CodeKey key) {
    return static_cast<std::uint32_t>(((key.low + key.high) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

struct CodeSlot {
    CodeKey key;
    std::uint8_t code = 0;
};

inline constexpr auto kCodeTable = [] {
    std::array<CodeSlot, kSlotMask + 1> slots{};
    for (std::size_t i = 1; i < kCodeCount; ++i) {
        const CodeKey key = key_of(kCodedTexts[i]);
        std::uint32_t h = slot_of(key);
        while (slots[h].code != 0) h = (h + 1) & kSlotMask;
        slots[h] = {key, static_cast<std::uint8_t>(i)};
    }
    return slots;
}();

// The code of a punctuator of one character, by that character.
inline constexpr auto kSingleCode = [] {
    std::array<std::uint8_t, 256> codes{};
    for (std::size_t i = 1; i < kCodeCount; ++i) {
        if (kCodedTexts[i].size() == 1)
            codes[static_cast<unsigned char>(kCodedTexts[i][0])] = static_cast<std::uint8_t>(i);
    }
    return codes;
}();

// The coded words by their first eight bytes, which differ between any
// two, spread by a multiplier under which no two share a slot: a name's slot
// holds the one word it can be, or none, and one compare of its bytes with
// that word's decides. The table is built at compile time, and a collision
// does not compile.
inline constexpr std::uint32_t kWordSlotBits = 8;
inline constexpr std::uint32_t kWordSlotCount = 1u << kWordSlotBits;

constexpr std::uint32_t word_slot(std::uint64_t low) {
    return static_cast<std::uint32_t>((low * 0x32771BD279125DA1ull) >> (64 - kWordSlotBits));
}

constexpr bool is_word_text(std::string_view s) { return s[0] >= 'a' && s[0] <= 'z'; }

inline constexpr std::size_t kLongestWord = [] {
    std::size_t longest = 0;
    for (std::string_view s : kCodedTexts) {
        if (!s.empty() && is_word_text(s) && s.size() > longest) longest = s.size();
    }
    return longest;
}();
static_assert(kLongestWord <= 16, "a name is compared in sixteen bytes");

inline constexpr std::size_t kShortestWord = [] {
    std::size_t shortest = kLongestWord;
    for (std::string_view s : kCodedTexts) {
        if (!s.empty() && is_word_text(s) && s.size() < shortest) shortest = s.size();
    }
    return shortest;
}();

struct WordTable {
    // a word's bytes, zero beyond its end
    std::array<CodeKey, kWordSlotCount> keys{};
    std::array<std::uint8_t, kWordSlotCount> codes{};
};

inline constexpr WordTable kWordTable = [] {
    WordTable table;
    for (std::size_t i = 1; i < kCodeCount; ++i) {
        const std::string_view s = kCodedTexts[i];
        if (!is_word_text(s)) continue;
        const CodeKey key = key_of(s);
        const std::uint32_t h = word_slot(key.low);
        if (table.codes[h] != 0) throw "two words share a slot";
        table.keys[h] = key;
        table.codes[h] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

// Per length of a name, the bits of its bytes in the two words of a key.
inline constexpr auto kNameMasks = [] {
    std::array<CodeKey, kLongestWord + 1> masks{};
    for (std::size_t n = 0; n <= kLongestWord; ++n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (i < 8) {
                masks[n].low |= std::uint64_t{0xFF} << (8 * i);
            } else {
                masks[n].high |= std::uint64_t{0xFF} << (8 * (i - 8));
            }
        }
    }
    return masks;
}();

[[gnu::always_inline]] inline std::uint8_t code_of_key(CodeKey key) {
    for (std::uint32_t h = slot_of(key);; h = (h + 1) & kSlotMask) {
        const CodeSlot& slot = kCodeTable[h];
        if (slot.code == 0 || (slot.key.low == key.low && slot.key.high == key.high)) return slot.code;
    }
}

}  // namespace detail

// The code of a token's text, or 0.
inline std::uint8_t code_of_text(std::string_view s) {
    if (s.empty() || s.size() > kLongestCoded) return 0;
    if (s.size() == 1) return detail::kSingleCode[static_cast<unsigned char>(s[0])];
    return detail::code_of_key(detail::key_of(s));
}

// The code of the name of `n` bytes at `bytes`, which may be read for
// sixteen bytes. Identifier bytes are never zero, so the name's bytes masked
// to its length equal a word's key only where it is that word.
[[gnu::always_inline]] inline std::uint8_t code_of_name_within(const char* bytes, std::uint32_t n) {
    // one compare leaves out the lengths no word has, the one-letter names among them
    if (n - detail::kShortestWord > detail::kLongestWord - detail::kShortestWord) return 0;
    std::uint64_t low;
    std::uint64_t high;
    __builtin_memcpy(&low, bytes, 8);
    __builtin_memcpy(&high, bytes + 8, 8);
    low &= detail::kNameMasks[n].low;
    high &= detail::kNameMasks[n].high;
    const std::uint32_t h = detail::word_slot(low);
    const detail::CodeKey& word = detail::kWordTable.keys[h];
    if ((low ^ word.low) | (high ^ word.high)) return 0;
    return detail::kWordTable.codes[h];
}

// The code of the name in [start, end) of a text of `size` bytes, or 0; a
// name near the text's end is read through a copy.
inline std::uint8_t code_of_name(const char* text, std::uint32_t start, std::uint32_t end, std::uint32_t size) {
    const std::uint32_t n = end - start;
    if (start + 16 <= size) return code_of_name_within(text + start, n);
    if (n > detail::kLongestWord) return 0;
    char bytes[16] = {};
    __builtin_memcpy(bytes, text + start, n);
    return code_of_name_within(bytes, n);
}

}  // namespace quorv::web::parser
