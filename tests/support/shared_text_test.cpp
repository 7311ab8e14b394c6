#include <gtest/gtest.h>

#include <string>

#include "support/shared_text.hpp"

using quorv::support::SharedText;

namespace {

// An empty file's text goes to memchr and the tokenizer like any other: its
// data may be empty but never null, as a std::string's never is.
TEST(SharedText, AnEmptyTextStillPointsSomewhere) {
    const SharedText from_nothing;
    const SharedText from_empty_string{std::string()};
    const SharedText from_literal{""};
    const SharedText emptied = SharedText{std::string("\xEF\xBB\xBF")}.without_prefix(3);
    for (const SharedText* text : {&from_nothing, &from_empty_string, &from_literal, &emptied}) {
        EXPECT_TRUE(text->empty());
        EXPECT_NE(text->data(), nullptr);
    }
}

TEST(SharedText, CopiesShareTheBytesAndKeepThemAlive) {
    SharedText tail;
    {
        const SharedText whole{std::string("\xEF\xBB\xBFx = 1\n")};
        const SharedText copy = whole;
        EXPECT_EQ(copy.data(), whole.data());
        tail = whole.without_prefix(3);
        EXPECT_EQ(tail.data(), whole.data() + 3);
    }
    EXPECT_EQ(tail.view(), "x = 1\n");
}

}  // namespace
