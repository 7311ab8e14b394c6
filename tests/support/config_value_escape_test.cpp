/*
 * Checks that control characters come out as visible escapes while other text, accented letters
 * included, is kept.
 */
#include "support/printable_text.hpp"

#include <gtest/gtest.h>

namespace quorv::support {
namespace {

TEST(EscapeControlCharacters, EscapesEveryControlCharacterAndKeepsTheRest) {
    EXPECT_EQ(escape_control_characters("plain text, café"), "plain text, café");
    EXPECT_EQ(escape_control_characters("a\nb\rc\td"), "a\\nb\\rc\\td");
    // The explicit length keeps the final NUL in the input.
    EXPECT_EQ(escape_control_characters(std::string_view("\x1b[31m\x7f\0", 7)), "\\x1b[31m\\x7f\\x00");
}

}  // namespace
}  // namespace quorv::support
