#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dupes/text_numbering.hpp"

namespace quorv::dupes {
namespace {

TEST(TextNumbering, NumbersInOrderOfFirstAppearance) {
    TextNumbering numbering;
    // Texts that share their first eight bytes, the empty text, and a text
    // that is a prefix of another must all stay apart.
    const std::vector<std::string_view> texts = {"$id", "",          "abcdefgh", "abcdefghi", "abcdefgh-x",
                                                 "(",   "abcdefgh", "$id",      "a",         ""};
    std::vector<std::uint32_t> numbers;
    for (std::string_view text : texts) numbers.push_back(numbering.number(text));
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 2, 0, 6, 1}));
    ASSERT_EQ(numbering.texts().size(), 7u);
    EXPECT_EQ(numbering.texts()[4], "abcdefgh-x");
}

TEST(TextNumbering, KeepsEveryNumberWhileTheTableGrows) {
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back("name" + std::to_string(i * 7919 % 20011));
    TextNumbering numbering;
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(numbering.number(texts[i]), i) << texts[i];
    for (std::size_t i = texts.size(); i-- > 0;) ASSERT_EQ(numbering.number(texts[i]), i) << texts[i];
    EXPECT_EQ(numbering.texts().size(), texts.size());
}

}  // namespace
}  // namespace quorv::dupes
