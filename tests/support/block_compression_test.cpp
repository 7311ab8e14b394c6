#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/block_compression.hpp"

namespace quorv::support {
namespace {

TEST(BlockCompression, RoundTripsIntoExactlyTheKnownSize) {
    for (const std::string& text :
         {std::string(), std::string("x"), std::string(200000, 'q'), std::string("caf\xc3\xa9 \x00 line\n", 12)}) {
        const std::string block = compress_block(text);
        std::string back(text.size(), '\0');
        ASSERT_TRUE(decompress_block_exact(block, back.data(), back.size())) << text.size();
        EXPECT_EQ(back, text);
    }
    EXPECT_LT(compress_block(std::string(200000, 'q')).size(), 2000u);
}

// Pieces of every size, empty ones and a repeat of an earlier piece among
// them, come back as their concatenation; the thread's reused buffers carry
// nothing from one text into the next.
TEST(BlockCompression, PiecesComeBackJoined) {
    const std::string long_line(70000, 'L');
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        {"", ""},
        {"src/a.py:1:0: QFL001 ", long_line, "\n", "", "src/a.py:2:0: QFL001 ", long_line, "\n"},
        {"one piece"},
    };
    for (const std::vector<std::string_view>& pieces : cases) {
        std::string joined;
        for (std::string_view piece : pieces) joined += piece;
        const std::string block = compress_block(pieces);
        std::string back(joined.size(), '\0');
        ASSERT_TRUE(decompress_block_exact(block, back.data(), back.size())) << joined.size();
        EXPECT_EQ(back, joined);
    }
}

// A stored block is trusted for nothing: any disagreement with the size the
// caller promises, or with the block format, is a failure.
TEST(BlockCompression, RefusesDamagedShortLongAndTrailingBlocks) {
    const std::string text = "the report text, repeated; the report text, repeated";
    const std::string block = compress_block(text);
    std::string out(text.size() + 8, '\0');
    EXPECT_FALSE(decompress_block_exact(block, out.data(), text.size() - 1)) << "more bytes than promised";
    EXPECT_FALSE(decompress_block_exact(block, out.data(), text.size() + 1)) << "fewer bytes than promised";
    EXPECT_FALSE(decompress_block_exact(block.substr(0, block.size() - 1), out.data(), text.size())) << "cut short";
    EXPECT_FALSE(decompress_block_exact(block + "xy", out.data(), text.size())) << "trailing bytes";
    EXPECT_FALSE(decompress_block_exact("", out.data(), text.size())) << "no block";
    EXPECT_FALSE(decompress_block_exact(std::string(1, '\xff'), out.data(), text.size())) << "not a block";
    EXPECT_TRUE(decompress_block_exact(block, out.data(), text.size()));
}

}  // namespace
}  // namespace quorv::support
