#include <gtest/gtest.h>

#include "support/unicode.hpp"

namespace u = quorv::support::unicode;

TEST(Unicode, DecodesAndCountsScalarValues) {
    std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(u::code_point_count(text), 4u);
    EXPECT_EQ(u::take_code_points(text, 2), "a\xc3\xa9");
    EXPECT_TRUE(u::is_valid_utf8(text));
    // Overlong, surrogate and truncated forms are invalid.
    for (std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xff"}) {
        EXPECT_FALSE(u::is_valid_utf8(bad)) << bad;
        EXPECT_EQ(u::first_invalid_utf8("ok" + bad), 2u);
    }
    EXPECT_EQ(u::to_valid_utf8("a\xff"
                               "b"),
              "a\xef\xbf\xbd"
              "b");
}

// Long ASCII runs are skipped a stretch at a time: a bad byte anywhere, and
// a well-formed sequence across any stretch edge, are still seen.
TEST(Unicode, LongTextsAreCheckedAtEveryOffset) {
    constexpr std::size_t kSize = 200;
    for (std::size_t at = 0; at < kSize; ++at) {
        std::string text(kSize, 'a');
        text[at] = '\xff';
        EXPECT_EQ(u::first_invalid_utf8(text), at) << at;
        std::string good(kSize, 'a');
        good.replace(at, 3, "\xe2\x82\xac");
        good.resize(kSize);
        EXPECT_EQ(u::first_invalid_utf8(good), at + 3 <= kSize ? std::nullopt : std::optional<std::size_t>(at)) << at;
        // a well-formed sequence earlier in the same stretch hides no bad byte after it
        if (at >= 2) {
            std::string both(kSize, 'a');
            both.replace(at / 2 - 1, 2, "\xc3\xa9");
            both[at] = '\x80';
            EXPECT_EQ(u::first_invalid_utf8(both), at) << at;
        }
    }
}

// The length of an invalid sequence is the longest start of a well-formed
// one there; a sequence cut off by the end runs to the end.
TEST(Unicode, InvalidSequencesHaveAnOffsetAndALength) {
    struct Case {
        std::string text;
        std::size_t offset, length;
    };
    const Case cases[] = {
        {"\xff", 0, 1},         {"a\xc0\xaf", 1, 1},     {"ab\xe2\x82", 2, 2},       {"\xe2\x82x", 0, 2},
        {"\xed\xa0\x80", 0, 1}, {"\xf0\x9f\x98!", 0, 3}, {"\xf4\x90\x80\x80", 0, 1}, {"\xe0\x80\x80", 0, 1},
    };
    for (const Case& c : cases) {
        std::optional<u::InvalidUtf8> found = u::find_invalid_utf8(c.text);
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(found->offset, c.offset) << c.text;
        EXPECT_EQ(found->length, c.length) << c.text;
    }
    EXPECT_FALSE(u::find_invalid_utf8("caf\xc3\xa9"));
}

TEST(Unicode, CharacterClasses) {
    EXPECT_TRUE(u::is_white_space(U'\x00a0'));
    EXPECT_TRUE(u::is_white_space(U'\x3000'));
    EXPECT_FALSE(u::is_white_space(U'\x200b'));  // zero width space is not White_Space
    EXPECT_TRUE(u::is_xid_start(U'\x00e9'));
    EXPECT_FALSE(u::is_xid_start(U'1'));
    EXPECT_TRUE(u::is_xid_continue(U'1'));
    EXPECT_TRUE(u::is_alphanumeric(U'\x0663'));  // Arabic-Indic digit three
    EXPECT_FALSE(u::is_alphanumeric(U'_'));
}

// ASCII takes a shortcut past the property tables; it must agree with them:
// tab to carriage return and the space, and not the separators 0x1c-0x1f
// that Python's str.isspace also counts.
TEST(Unicode, AsciiWhiteSpaceIsExactlyTheUnicodeSet) {
    for (char32_t c = 0; c < 0x80; ++c) {
        const bool expected = c == U' ' || (c >= U'\t' && c <= U'\r');
        EXPECT_EQ(u::is_white_space(c), expected) << static_cast<std::uint32_t>(c);
    }
    EXPECT_TRUE(u::is_white_space(U'\x0085'));
}

TEST(Unicode, CountsAsciiMixedAndInvalidTexts) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {{"", 0},
                          {"plain ascii", 11},
                          {"caf\xc3\xa9", 4},
                          {"a\xff"
                           "b",
                           3},
                          {"\xe2\x82"
                           "x",
                           3},
                          {"\xf0\x9f\x98\x80!", 2}};
    for (const Case& c : cases) EXPECT_EQ(u::code_point_count(c.text), c.count) << c.text;
    std::size_t offset = 0;
    EXPECT_EQ(u::next_code_point("A\xc3\xa9", offset), U'A');
    EXPECT_EQ(offset, 1u);
    EXPECT_EQ(u::next_code_point("A\xc3\xa9", offset), U'\x00e9');
    EXPECT_EQ(offset, 3u);
}

TEST(Unicode, SplitsAndTrimsAtAnyWhiteSpace) {
    auto words = u::split_white_space("  one\xc2\xa0two \t\nthree  ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1], "two");
    EXPECT_EQ(u::trim_white_space("\xe2\x80\x83 x y \xe2\x80\x83"), "x y");
    EXPECT_EQ(u::trim_white_space("   "), "");
}

TEST(Unicode, NormalisationAndCase) {
    EXPECT_EQ(u::nfkc("\xef\xac\x81"), "fi");     // ligature fi
    EXPECT_EQ(u::nfkd("\xc3\xa9"), "e\xcc\x81");  // e + combining acute
    EXPECT_EQ(u::to_lower("STRASSE \xc3\x89"), "strasse \xc3\xa9");
    EXPECT_EQ(u::to_upper("stra\xc3\x9f"
                          "e"),
              "STRASSE");
}

TEST(Unicode, LossyDecodingReplacesMaximalSubparts) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain \xC3\xA9", "plain \xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r},  // truncated three-byte form: one replacement
        {"\xE2\x82"
         "x",
         r + "x"},
        {"\xF0\x9F\x98", r},          // truncated four-byte form
        {"\xE0\x80\x80", r + r + r},  // overlong: the second byte is out of range
        {"\xED\xA0\x80", r + r + r},  // a surrogate
        {"\xC0\xAF", r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\x80\x80", r + r},
        {"\xE2\x82\xAC\xE2", "\xE2\x82\xAC" + r},
    };
    for (const Case& c : cases) EXPECT_EQ(u::decode_utf8_lossy(c.input), c.expected);
}
