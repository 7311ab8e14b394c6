#include <gtest/gtest.h>

#include <random>
#include <span>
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
    const std::vector<std::string_view> texts = {"$id", "",         "abcdefgh", "abcdefghi", "abcdefgh-x",
                                                 "(",   "abcdefgh", "$id",      "a",         ""};
    std::vector<std::uint32_t> numbers;
    for (std::string_view text : texts) numbers.push_back(numbering.number(text));
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 2, 0, 6, 1}));
    ASSERT_EQ(numbering.texts().size(), 7u);
    EXPECT_EQ(numbering.texts()[4], "abcdefgh-x");
}

// Every text of up to eight bytes over two letters is its own: a short
// text is told apart by its head word and size alone.
TEST(TextNumbering, ShortTextsDifferingInAnyByteStayApart) {
    std::vector<std::string> texts;
    for (std::size_t size = 0; size <= 8; ++size)
        for (std::size_t bits = 0; bits < (std::size_t{1} << size); ++bits) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i) text += (bits >> i) & 1 ? 'b' : 'a';
            texts.push_back(text);
        }
    TextNumbering numbering;
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(numbering.number(texts[i]), i) << texts[i];
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(numbering.number(texts[i]), i) << texts[i];
}

TEST(TextNumbering, KeepsEveryNumberWhileTheTableGrows) {
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) texts.push_back("name" + std::to_string(i * 7919 % 20011));
    TextNumbering numbering;
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(numbering.number(texts[i]), i) << texts[i];
    for (std::size_t i = texts.size(); i-- > 0;) ASSERT_EQ(numbering.number(texts[i]), i) << texts[i];
    EXPECT_EQ(numbering.texts().size(), texts.size());
}

// Few lists, numbered on one thread, and lists spanning several stretches,
// shared out; empty lists, texts repeated within and across lists and texts
// that share their first eight bytes: the numbers are those of one
// numbering over the lists in turn.
TEST(TextNumbering, ListsNumberedAsOneNumberingInTurn) {
    std::mt19937 random(11);
    std::vector<std::string> pool;
    for (int i = 0; i < 3000; ++i) pool.push_back((i % 3 == 0 ? "abcdefgh" : "t") + std::to_string(i));
    pool.push_back("");
    for (const std::size_t list_count : {std::size_t{12}, std::size_t{300}}) {
        std::vector<std::vector<std::string_view>> lists(list_count);
        for (std::vector<std::string_view>& list : lists) {
            const std::size_t size = random() % 7 == 0 ? 0 : random() % 120;
            // Mostly common texts, as token vocabularies are.
            for (std::size_t i = 0; i < size; ++i)
                list.push_back(pool[random() % (random() % 4 == 0 ? pool.size() : 40)]);
        }
        TextNumbering numbering;
        std::vector<std::uint32_t> expected;
        for (const std::vector<std::string_view>& list : lists)
            for (std::string_view text : list) expected.push_back(numbering.number(text));
        std::vector<std::span<const std::string_view>> spans(lists.begin(), lists.end());
        EXPECT_EQ(number_lists_in_order(spans), expected) << list_count << " lists";
    }
    EXPECT_TRUE(number_lists_in_order({}).empty());
}

}  // namespace
}  // namespace quorv::dupes
