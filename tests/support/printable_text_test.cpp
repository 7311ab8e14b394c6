/*
 * Runs a table of texts through escape_control_characters and compares each with the form
 * expected: control characters become visible escapes, while other bytes, even a truncated UTF-8
 * sequence, pass unchanged.
 */
#include "support/printable_text.hpp"

#include <gtest/gtest.h>

namespace quorv::support {
namespace {

TEST(PrintableText, EscapesControlCharactersOnly) {
    // Strings rather than char pointers, so that the last case can hold a NUL: its explicit length
    // of 5 keeps the bytes after it.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"src/app/main.py", "src/app/main.py"},
        {"src/a\nb.py", "src/a\\nb.py"},
        {"src/\x1b[31mred.ts", "src/\\x1b[31mred.ts"},
        {"tab\there\r", "tab\\there\\r"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\u009b31m"},
        {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
        {"broken\xc2", "broken\xc2"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& item : cases) EXPECT_EQ(escape_control_characters(item.text), item.expected) << item.text;
    EXPECT_EQ(quoted_for_message("x\ny"), "'x\\ny'");
}

}  // namespace
}  // namespace quorv::support
