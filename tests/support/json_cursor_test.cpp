/*
 * Reads JSON straight from text through a cursor and compares values and exact error messages with
 * what is expected. The first tests take the cursor's operations one at a time: skipping, strings
 * and bounded integers. The later ones use read_record, which walks an object or an array by a
 * shape and hands each known field back to a callback that reads its value from the same cursor.
 * Reading a value does not look at what follows it, so finish is called last to refuse trailing
 * text.
 */
#include "support/json_cursor.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/json_record.hpp"

namespace quorv::support::json {
namespace {

// Skipping a value must accept and reject exactly what the tree reader does,
// with the same message.
TEST(JsonCursorTest, SkippingAgreesWithTheTreeReader) {
    const char* texts[] = {
        R"({"a":[1,2,{"b":null}],"c":"\u00e9\ud83d\ude00"})",
        "[1,]",
        "{\"a\":1,}",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "\"abc",
        "-",
        "01",
        "1.",
        "tru",
        "[\"\x01\"]",
        "[\"\xff\"]",
        "[1] x",
        "",
        "\"\\ud800\"",
    };
    for (const char* text : texts) {
        Cursor cursor(text);
        Status skipped = cursor.skip_value();
        // Only a successful skip goes on to finish, so the first error is the one compared. In
        // "[1] x" the array itself skips well and the stray x is found here.
        if (skipped) skipped = cursor.finish();
        auto parsed = parse(text);
        ASSERT_EQ(skipped.has_value(), parsed.has_value()) << text;
        if (!parsed) {
            EXPECT_EQ(skipped.error(), parsed.error()) << text;
        }
    }
}

TEST(JsonCursorTest, SkippingStopsAtTheRecursionLimit) {
    // The brackets balance, so depth is the only thing that can be refused.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    Cursor cursor(deep);
    auto skipped = cursor.skip_value();
    ASSERT_FALSE(skipped);
    EXPECT_NE(skipped.error().find("recursion limit exceeded"), std::string::npos);
}

// Plain runs are copied in one go; whatever ends a run must still be read
// as itself.
TEST(JsonCursorTest, StringsDecodeAcrossPlainRuns) {
    struct Case {
        std::string text;
        std::string decoded;  // empty: the text must fail
        const char* error_part;
    };
    const std::string long_run(70000, 'x');
    // Some literals are split in two because a hex escape takes every hex digit after it: without
    // the break, the c and d after \xa9 would join the escape.
    const Case cases[] = {
        {"\"" + long_run + "\"", long_run, ""},
        {"\"ab\\ncd\\\"e\\\\f\\u00e9g\"", "ab\ncd\"e\\f\xc3\xa9g", ""},
        {"\"ab\xc3\xa9"
         "cd\xf0\x9f\x98\x80"
         "ef\"",
         "ab\xc3\xa9"
         "cd\xf0\x9f\x98\x80"
         "ef",
         ""},
        {"\"abc\x01"
         "def\"",
         "", "control character"},
        {"\"abc\xff\"", "", "invalid unicode code point"},
        {"\"abc", "", "EOF while parsing a string"},
        {"\"abc\\", "", "EOF while parsing a string"},
    };
    for (const Case& c : cases) {
        Cursor cursor(c.text);
        auto value = cursor.read_string("a string");
        // An empty expected text marks a failure row, so a string that decodes to nothing cannot
        // be tested through this table.
        if (c.decoded.empty()) {
            ASSERT_FALSE(value) << c.text.substr(0, 20);
            EXPECT_NE(value.error().find(c.error_part), std::string::npos) << value.error();
        } else {
            ASSERT_TRUE(value) << value.error();
            EXPECT_EQ(*value, c.decoded);
            // Finishing proves that the closing quote was consumed along with the string.
            EXPECT_TRUE(cursor.finish());
        }
    }
}

TEST(JsonCursorTest, NumbersAreCheckedAgainstTheirRange) {
    struct Case {
        const char* text;
        const char* outcome;
    };
    // The first row is the largest value allowed and the third is one above it. A whole number
    // written as 3.0 is still refused as floating point. For scalars the column is that of the
    // last character read, 10 for the ten digits of 4294967296, while the array is refused at
    // column 0, before it is entered.
    const Case cases[] = {
        {"4294967295", "4294967295"},
        {"0", "0"},
        {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
        {"3.0", "invalid type: floating point `3.0`, expected u32 at line 1 column 3"},
        {"\"7\"", "invalid type: string \"7\", expected u32 at line 1 column 3"},
        {"[7]", "invalid type: sequence, expected u32 at line 1 column 0"},
    };
    for (const Case& c : cases) {
        Cursor cursor(c.text);
        auto number = cursor.read_unsigned(4294967295u, "u32");
        EXPECT_EQ(number ? std::to_string(*number) : number.error(), c.outcome) << c.text;
    }
}

// The order matters: a field's position here is the index the callback receives, and also its
// place in the array form.
constexpr std::array<std::string_view, 3> pair_fields{"first", "second", "third"};
// `third` is optional in both forms.
constexpr RecordShape pair_shape{"struct Pair", "struct Pair with 3 elements", pair_fields, 0x3, 2, false};

struct Pair {
    std::string first, second, third;
};

// Reads a whole text as one Pair. Any failure, whether in a field, in the record's shape or in
// what follows it, comes back as the error message. A missing third field leaves its string empty,
// which is why the expected outcome "a/b/" ends in a slash.
Result<Pair> read_pair(std::string_view text) {
    Cursor cursor(text);
    Pair pair;
    // The callback must consume exactly one value, since the record reader continues from where
    // the shared cursor stops. Unknown keys do not reach it: the object under "skip" in the test
    // below would fail as a string.
    auto read = read_record(cursor, pair_shape, [&](std::size_t field) -> Status {
        auto value = cursor.read_string("a string");
        if (!value) return std::unexpected(value.error());
        (field == 0 ? pair.first : field == 1 ? pair.second : pair.third) = *value;
        return {};
    });
    if (!read) return std::unexpected(read.error());
    if (auto finished = cursor.finish(); !finished) return std::unexpected(finished.error());
    return pair;
}

TEST(JsonRecordTest, ReadsBothFormsAndNamesEachProblem) {
    struct Case {
        const char* text;
        const char* outcome;  // "first/second/third" or the error
    };
    // A repeated key is reported at the colon after it, column 21, and a missing field at the
    // closing brace, column 13. An array that is too long is counted to its end, so the message
    // says 5 and not 4.
    const Case cases[] = {
        {R"({"second":"b","first":"a"})", "a/b/"},
        {R"({"first":"a","skip":{"x":[1,{"y":null}]},"second":"b","third":"c"})", "a/b/c"},
        {R"(["a","b"])", "a/b/"},
        {R"(["a","b","c"])", "a/b/c"},
        {R"({"first":"a","first":"b"})", "duplicate field `first` at line 1 column 21"},
        {R"({"first":"a"})", "missing field `second` at line 1 column 13"},
        {R"(["a"])", "invalid length 1, expected struct Pair with 3 elements at line 1 column 5"},
        {R"(["a","b","c","d","e"])", "invalid length 5, expected fewer elements in array at line 1 column 21"},
        {"7", "invalid type: integer `7`, expected struct Pair at line 1 column 1"},
        {R"({"first":"a","second":"b"} x)", "trailing characters at line 1 column 28"},
    };
    for (const Case& c : cases) {
        auto pair = read_pair(c.text);
        EXPECT_EQ(pair ? pair->first + "/" + pair->second + "/" + pair->third : pair.error(), c.outcome) << c.text;
    }
}

TEST(JsonRecordTest, RejectsUnknownKeysWhenAsked) {
    RecordShape strict = pair_shape;
    strict.reject_unknown = true;
    Cursor cursor(R"({"first":"a","rule":1})");
    // The values do not matter here, but each must still be skipped so that the cursor reaches the
    // next key. The known key "first" passes and "rule" is then refused by name.
    auto read = read_record(cursor, strict, [&](std::size_t) -> Status { return cursor.skip_value(); });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "unknown field `rule`, expected one of `first`, `second`, `third` at line 1 column 20");
}

}  // namespace
}  // namespace quorv::support::json
