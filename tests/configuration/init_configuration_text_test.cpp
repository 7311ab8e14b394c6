/*
 * Checks how configuration text is judged before it is used, and how invalid UTF-8 is described.
 * Text passes through read_configuration_text by way of error_of, which turns the result into one
 * comparable string. Byte sequences run through describe_invalid_utf8 as a table of named cases.
 * No files are touched, since both functions work on text in memory.
 */
#include "configuration/configuration_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorv::configuration {
namespace {

using testing::StartsWith;

// An accepted text gives "", so one comparison covers success and failure alike.
std::string error_of(std::string_view text, bool is_pyproject) {
    auto checked = read_configuration_text(text, is_pyproject);
    return checked ? std::string() : checked.error();
}

TEST(ReadConfigurationText, AcceptsBothFormsAndTheToolTable) {
    EXPECT_EQ(error_of("roots = [\"src\"]\n", false), "");
    EXPECT_EQ(error_of("[targets.app]\nanalyzer = \"python\"\nroots = [\"src\"]\n", false), "");
    EXPECT_EQ(error_of("[project]\nname = \"x\"\n[tool.quorv]\nroots = [\"src\"]\n", true), "");
}

TEST(ReadConfigurationText, ReportsTheFirstProblem) {
    EXPECT_THAT(error_of("roots = [\n", false), StartsWith("Configuration is not valid TOML: "));
    EXPECT_EQ(error_of("[project]\nname = \"x\"\n", true), "pyproject.toml does not contain [tool.quorv].");
    // A tool key that is no table counts as a missing section, whereas a quorv key of the wrong
    // type, as in the next case, is found and then rejected with a different message.
    EXPECT_EQ(error_of("tool = 3\n", true), "pyproject.toml does not contain [tool.quorv].");
    EXPECT_EQ(error_of("[tool]\nquorv = 3\n", true), "Configuration did not contain a TOML table.");
    // The shape check of the loader decides the rest.
    EXPECT_EQ(error_of("roots = []\n", false), error_of("[tool.quorv]\nroots = []\n", true));
    // Without this check the comparison above would also hold if both forms were accepted, since
    // both sides would then be "".
    EXPECT_NE(error_of("roots = []\n", false), "");
    EXPECT_EQ(error_of("[targets.web]\nanalyzer = \"svelte\"\nroot = \"\"\nroots = [\"src\"]\n", false),
              "Config key targets.web.root must be a non-empty string.");
}

struct Utf8Case {
    // GoogleTest shows this text through PrintTo, which keeps raw invalid bytes out of the test
    // output.
    const char* name;
    std::string bytes;
    // An empty text marks the bytes as valid, and the test then expects no description.
    const char* description;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class InvalidUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidUtf8, DescribesTheFirstInvalidSequence) {
    auto description = describe_invalid_utf8(GetParam().bytes);
    if (*GetParam().description == '\0') {
        EXPECT_FALSE(description) << *description;
    } else {
        ASSERT_TRUE(description);
        EXPECT_EQ(*description, GetParam().description);
    }
}

// The length reported is the valid prefix of the broken sequence: e2 82 followed by x gives 2
// bytes, while ed a0 gives 1 because a0 may not follow ed. A sequence cut off by the end of the
// text is called incomplete and has no length.
INSTANTIATE_TEST_SUITE_P(
    Sequences, InvalidUtf8,
    testing::Values(Utf8Case{"valid", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", ""},
                    Utf8Case{"lone_continuation", "ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
                    Utf8Case{"bad_lead", "\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
                    Utf8Case{"overlong_two_byte", "\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},
                    Utf8Case{"surrogate", "x\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
                    Utf8Case{"broken_third_byte", "\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
                    Utf8Case{"broken_fourth_byte", "\xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
                    Utf8Case{"truncated_at_end", "ok\xe2\x82", "incomplete utf-8 byte sequence from index 2"}));

}  // namespace
}  // namespace quorv::configuration
