#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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

// The start of a block's text comes back alone, of any length up to the
// whole; a longer start, or a damaged block, is a failure.
TEST(BlockCompression, TheStartOfABlocksTextComesBackAlone) {
    std::string text;
    for (int line = 0; line < 2000; ++line) text += "src/a.py:" + std::to_string(line) + ":0: QFL001 no docstring\n";
    const std::string block = compress_block(text);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256}, text.size() / 2, text.size()}) {
        std::string start(size, '\0');
        ASSERT_TRUE(decompress_block_start(block, start.data(), size)) << size;
        EXPECT_EQ(start, text.substr(0, size)) << size;
    }
    std::string out(text.size() + 1, '\0');
    EXPECT_FALSE(decompress_block_start(block, out.data(), text.size() + 1)) << "longer than the text";
    EXPECT_FALSE(decompress_block_start(std::string(1, '\xff'), out.data(), 16)) << "not a block";
    EXPECT_FALSE(decompress_block_start(block.substr(0, 3), out.data(), 256)) << "cut short before the start";
}

// Texts whose blocks hold every kind of sequence: literals only, short and
// long literal runs, near and far matches, matches that overlap their copy,
// and lengths that take extension bytes.
std::vector<std::string> texts_of_every_shape() {
    std::mt19937 random(7);
    auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    };
    std::string report;
    for (int line = 0; line < 3000; ++line)
        report += "src/pkg/module_" + std::to_string(line % 37) + ".py:" + std::to_string(line) +
                  ":4: QFL001 function lacks a docstring\n";
    return {"x",
            "twelve bytes",
            "thirteen byte",
            std::string(5000, 'a'),
            noise(17),
            noise(300),
            noise(70000),
            report,
            noise(40) + std::string(600, 'b') + noise(40) + report.substr(0, 9000) + noise(3000) + "end"};
}

// The check of a block against its size without writing it out: every
// block the compressor makes passes, and no block passes that the
// decompressor then refuses, whatever was cut from it, flipped in it or
// promised for it.
TEST(BlockCompression, ACheckedBlockAlwaysDecompresses) {
    std::mt19937 random(11);
    for (const std::string& text : texts_of_every_shape()) {
        SCOPED_TRACE(text.size());
        const std::string block = compress_block(text);
        EXPECT_TRUE(block_holds_exactly(block, text.size()));
        std::string out(2 * text.size() + 64, '\0');
        auto agrees = [&](std::string_view candidate, std::size_t size) {
            if (block_holds_exactly(candidate, size)) {
                EXPECT_TRUE(decompress_block_exact(candidate, out.data(), size)) << size << " " << candidate.size();
            }
        };
        for (const std::size_t size : {text.size() - 1, text.size() + 1, text.size() + 5, text.size() / 2})
            EXPECT_FALSE(block_holds_exactly(block, size)) << size;
        for (std::size_t cut = 0; cut < block.size(); cut += 1 + cut / 16) {
            EXPECT_FALSE(block_holds_exactly(block.substr(0, cut), text.size())) << cut;
            agrees(block.substr(cut), text.size() - std::min(text.size(), cut));
        }
        for (int flip = 0; flip < 3000; ++flip) {
            std::string damaged = block;
            damaged[random() % damaged.size()] ^= static_cast<char>(1u << (random() % 8));
            if (flip % 3 == 0) damaged[random() % damaged.size()] = static_cast<char>(random());
            agrees(damaged, text.size());
            agrees(damaged, text.size() + random() % 40);
        }
        agrees(block + "x", text.size());
        agrees(block + block, 2 * text.size());
    }
    // Hand-made blocks that keep every rule but one: a match that reaches
    // into the last five bytes, and one that starts before the text.
    using namespace std::string_literals;
    const std::string into_the_end = "\xff\x05"s + std::string(20, 'l') + "\x01\x00\xff\x00\x30"s + "end";
    std::string before_the_text = "\xff\x05"s + std::string(20, 'l') + "\x15\x00\xff\x00\x50"s + "tail!";
    std::string out(400, '\0');
    EXPECT_FALSE(block_holds_exactly(into_the_end, 297));
    EXPECT_FALSE(decompress_block_exact(into_the_end, out.data(), 297));
    EXPECT_FALSE(block_holds_exactly(before_the_text, 299));
    EXPECT_FALSE(decompress_block_exact(before_the_text, out.data(), 299));
    before_the_text[22] = '\x14';
    EXPECT_TRUE(block_holds_exactly(before_the_text, 299));
    EXPECT_TRUE(decompress_block_exact(before_the_text, out.data(), 299));

    EXPECT_TRUE(block_holds_exactly(compress_block(""), 0));
    EXPECT_FALSE(block_holds_exactly("", 0));
    EXPECT_FALSE(block_holds_exactly("", 1));
}

}  // namespace
}  // namespace quorv::support
