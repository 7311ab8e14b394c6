/*
 * Checks the JSON parser and its writers against fixed texts, and then against each other. Parsing
 * gives either a value or a message with line and column; the tests look at error wording, the
 * nesting limit, number kinds and member order. The compact writer keeps members in the order they
 * were set and can escape non-ASCII text, while the canonical writer sorts keys by bytes at each
 * depth. Several tests parse what was just written, so a change to escaping or number format must
 * suit both sides.
 */
#include <gtest/gtest.h>

#include "support/json.hpp"

namespace json = quorv::support::json;

namespace {

// Plain C strings are enough here, since no text contains a zero byte.
struct ErrorCase {
    const char* text;
    const char* message;
};

TEST(JsonReader, ReportsProblemsWithLineAndColumn) {
    const ErrorCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[]\n{}", "trailing characters at line 2 column 1"},
        {"{\"a\":1,\"a\":2}", "duplicate key `a` at line 1 column 12"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[01]", "invalid number at line 1 column 3"},
        {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"\"\\q\"", "invalid escape at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
    };
    for (const ErrorCase& c : cases) {
        auto result = json::parse(c.text);
        // An unexpected success must stop the test here, because the next line reads the error.
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error(), c.message) << c.text;
    }
}

TEST(JsonReader, NestingLimitCountsTheOuterValue) {
    // 127 nested arrays are the deepest accepted input; one more, 128, is refused although its
    // brackets match. The pair pins the limit from both sides.
    std::string deep_ok(127, '[');
    deep_ok += std::string(127, ']');
    EXPECT_TRUE(json::parse(deep_ok).has_value());
    std::string too_deep(128, '[');
    too_deep += std::string(128, ']');
    auto result = json::parse(too_deep);
    ASSERT_FALSE(result.has_value());
    // rfind with start 0 can match at the front alone, so it serves as a prefix test and leaves
    // the position in the message open.
    EXPECT_EQ(result.error().rfind("recursion limit exceeded", 0), 0u);
    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_FALSE(json::parse(std::string(1'000'000, '[')).has_value());
}

TEST(JsonReader, ReadsValuesAndKeepsMemberOrder) {
    auto value = json::parse(
        R"( {"z": [1, -2, 2.5, 1e3, 18446744073709551615], "a": {"\u00e9\ud83d\ude00": null}, "b": true} )");
    ASSERT_TRUE(value.has_value()) << value.error();
    const auto& members = value->as_object().members();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "z");
    EXPECT_EQ(members[1].key, "a");
    const auto& numbers = members[0].value.as_array();
    EXPECT_EQ(numbers[0].as_u64(), 1u);
    EXPECT_EQ(numbers[1].as_i64(), -2);
    EXPECT_EQ(numbers[2].as_f64(), 2.5);
    // An exponent makes the number a float even when its value is whole.
    EXPECT_EQ(numbers[3].as_f64(), 1000.0);
    EXPECT_EQ(numbers[4].as_u64(), UINT64_MAX);
    EXPECT_EQ(members[1].value.as_object().members()[0].key, "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(JsonWriter, CompactEscapesAndNumbers) {
    json::Object object;
    // Mixes bytes that need an escape with ones that don't: the solidus, DEL (0x7f) and the two
    // UTF-8 bytes at the end pass through unchanged.
    object.set("s", "a\"b\\c/\n\t\x1f\x7f\xc3\xa9");
    // 2.0 must keep its ".0", or it would read back as an integer. JSON has no infinity, so that
    // value becomes null.
    object.set("n", json::Array{json::Value(0), json::Value(-5), json::Value(0.1), json::Value(2.0),
                                json::Value(std::numeric_limits<double>::infinity())});
    object.set("e", json::Array{json::Value(json::Object{}), json::Value(json::Array{}), json::Value("")});
    EXPECT_EQ(json::write_compact(json::Value(object)),
              "{\"s\":\"a\\\"b\\\\c/\\n\\t\\u001f\x7f\xc3\xa9\",\"n\":[0,-5,0.1,2.0,null],\"e\":[{},[],\"\"]}");
}

TEST(JsonWriter, AsciiOnlyEscapesNonAscii) {
    EXPECT_EQ(json::write_compact(json::Value("\xc3\xa9\xf0\x9f\x98\x80"), true), "\"\\u00e9\\ud83d\\ude00\"");
    // The literal is split because c and d are hex digits: written together, they would be taken
    // as part of the \xa9 escape.
    EXPECT_EQ(json::write_compact(json::Value("ab\xc3\xa9"
                                              "cd\n\xc3\xa9"),
                                  true),
              "\"ab\\u00e9cd\\n\\u00e9\"");
}

// Texts are scanned a word at a time, when written and when read back:
// every byte that needs an escape, and the bytes that differ from one only
// in the high bit, at every place of a word and of the tail behind the
// last whole word.
TEST(JsonWriter, EscapesAreFoundAtEveryPlaceOfAText) {
    // Views keep their length, which the zero-byte case needs: as a C string that piece would be
    // empty.
    struct Case {
        std::string_view piece;
        std::string_view compact;
        std::string_view ascii_only;
    };
    // A twin has the same low seven bits: 0x22 for the quote and 0xa2, 0x5c for the backslash and
    // 0xdc or 0x9c. A scan that masks off the high bit would escape the middle of a character.
    const Case cases[] = {
        {"\"", "\\\"", "\\\""},
        {"\\", "\\\\", "\\\\"},
        {"\n", "\\n", "\\n"},
        {std::string_view("\0", 1), "\\u0000", "\\u0000"},
        {"\x1f", "\\u001f", "\\u001f"},
        {" ", " ", " "},
        {"\x7f", "\x7f", "\x7f"},
        // The high-bit twins of a quote, a backslash and a control.
        {"\xc2\xa2", "\xc2\xa2", "\\u00a2"},
        {"\xc3\x9c", "\xc3\x9c", "\\u00dc"},
        {"\xc2\x9f", "\xc2\x9f", "\\u009f"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\\ud83d\\ude00"},
    };
    // 20 bytes are just enough: at the last place, 17, the tail takes bytes 17 to 19.
    const std::string filler(20, 'a');
    for (const Case& item : cases) {
        // With eight-byte words, places 0 to 17 put the piece at each offset of two whole words
        // and then into a third. Pieces of several bytes also cross from one word to the next.
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string text = filler.substr(0, before) + std::string(item.piece) + filler.substr(before, 3);
            const std::string head = "\"" + filler.substr(0, before);
            const std::string tail = filler.substr(before, 3) + "\"";
            const std::string compact = json::write_compact(json::Value(text));
            const std::string ascii_only = json::write_compact(json::Value(text), true);
            EXPECT_EQ(compact, head + std::string(item.compact) + tail) << before << ' ' << item.compact;
            EXPECT_EQ(ascii_only, head + std::string(item.ascii_only) + tail) << before << ' ' << item.ascii_only;
            // Both forms must read back to the same bytes, so the ASCII form has to turn its
            // escapes into UTF-8 again.
            for (const std::string& written : {compact, ascii_only}) {
                auto read = json::parse(written);
                ASSERT_TRUE(read) << written;
                EXPECT_EQ(read->as_string(), text) << written;
            }
        }
    }
}

TEST(JsonCanonical, SortsKeysByBytesAtEveryDepth) {
    // The raw string runs over two lines; the line feed and spaces between members are whitespace
    // that the writer must not carry over.
    auto value = json::parse(R"({"b":1,"ab":2,"a":3,"_":4,"Z":5,"10":6,"9":7,"\u00e9":8,
                                 "list":[{"y":[{"d":1,"c":2}],"x":0}]})");
    ASSERT_TRUE(value.has_value());
    // "10" comes before "9" because the bytes 0x31 and 0x39 decide, not the numbers. The last key
    // starts with 0xc3, so it sorts last only if bytes compare as unsigned.
    EXPECT_EQ(json::write_canonical(*value),
              "{\"10\":6,\"9\":7,\"Z\":5,\"_\":4,\"a\":3,\"ab\":2,\"b\":1,"
              "\"list\":[{\"x\":0,\"y\":[{\"c\":2,\"d\":1}]}],\"\xc3\xa9\":8}");
    auto canonical = json::write_canonical(*value);
    auto reread = json::parse(canonical);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(json::write_canonical(*reread), canonical);
}

TEST(JsonFloat, ShortestFormReadsBack) {
    // A mix of repeating binary fractions, a huge and a tiny exponent, a negative value and one
    // with many digits.
    for (double d : {0.1, 1.0 / 3.0, 1e300, -2.5e-8, 123456789.125}) {
        auto text = json::write_compact(json::Value(d));
        auto back = json::parse(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Exact equality is intended: a writer that dropped one needed digit would give a
        // neighbouring double.
        EXPECT_EQ(back->as_f64(), d) << text;
    }
}

TEST(JsonCanonical, EachCaseWritesItsCanonicalBytes) {
    struct Case {
        const char* input;
        const char* canonical;
    };
    const Case cases[] = {
        // Keys compare by bytes: digits, upper case, "_", lower case, prefixes first, non-ASCII last.
        {R"({"b":0,"ab":0,"a":0,"_":0,"Z":0,"9":0,"10":0,"\u00e9":0})",
         "{\"10\":0,\"9\":0,\"Z\":0,\"_\":0,\"a\":0,\"ab\":0,\"b\":0,\"\xc3\xa9\":0}"},
        // Three levels down inside arrays; element order never changes.
        {R"([[{"z":[{"y":1,"x":2}],"a":[3,1,2]}],{"k":{}}])", R"([[{"a":[3,1,2],"z":[{"x":2,"y":1}]}],{"k":{}}])"},
        {R"({"":{},"e":[],"s":""})", R"({"":{},"e":[],"s":""})"},
        // Short escapes, \u00xx for the other controls, solidus, DEL and non-ASCII as they are.
        {R"(["\n\t\b\f\r\u001f\u0000\u001b","\"\\/\u007f","\u00e9\ud83d\ude00"])",
         "[\"\\n\\t\\b\\f\\r\\u001f\\u0000\\u001b\",\"\\\"\\\\/\x7f\",\"\xc3\xa9\xf0\x9f\x98\x80\"]"},
        // Integers in plain decimal, floats in the shortest form that reads back.
        {"[0,-1,18446744073709551615,-9223372036854775808,1.5,0.1,1e+300,2.0]",
         "[0,-1,18446744073709551615,-9223372036854775808,1.5,0.1,1e+300,2.0]"},
        {"[null,true,false]", "[null,true,false]"},
    };
    for (const Case& c : cases) {
        auto value = json::parse(c.input);
        // Stops at the first input that doesn't parse, while a wrong canonical text lets the
        // remaining cases run.
        ASSERT_TRUE(value.has_value()) << c.input;
        const std::string canonical = json::write_canonical(*value);
        EXPECT_EQ(canonical, c.canonical) << c.input;
        // Canonicalising a canonical value changes no byte.
        auto again = json::parse(canonical);
        ASSERT_TRUE(again.has_value()) << canonical;
        EXPECT_EQ(json::write_canonical(*again), canonical);
    }
}

}  // namespace
