#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deflate.hpp"

namespace quorv::support {
namespace {

TEST(Deflate, RoundTripsIntoExactlyTheKnownSize) {
    for (const std::string& text : {std::string(), std::string("x"), std::string(200000, 'q'),
                                    std::string("caf\xc3\xa9 \x00 line\n", 12)}) {
        const std::string stream = deflate_bytes(text);
        std::string back(text.size(), '\0');
        ASSERT_TRUE(inflate_exact(stream, back.data(), back.size())) << text.size();
        EXPECT_EQ(back, text);
    }
    EXPECT_LT(deflate_bytes(std::string(200000, 'q')).size(), 2000u);
}

// Pieces of every size, empty ones and a repeat of an earlier piece among
// them, come back as their concatenation; the thread's reused compressor
// and buffers carry nothing from one text into the next.
TEST(Deflate, PiecesComeBackJoined) {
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
        const std::string stream = deflate_pieces(pieces);
        std::string back(joined.size(), '\0');
        ASSERT_TRUE(inflate_exact(stream, back.data(), back.size())) << joined.size();
        EXPECT_EQ(back, joined);
    }
}

// A stored stream is trusted for nothing: any disagreement with the size the
// header promises, or with the zlib format, is a failure.
TEST(Deflate, RefusesDamagedShortLongAndTrailingStreams) {
    const std::string text = "the report text, repeated; the report text, repeated";
    const std::string stream = deflate_bytes(text);
    std::string out(text.size() + 8, '\0');
    std::string preset_dictionary = stream;
    preset_dictionary[1] = static_cast<char>(preset_dictionary[1] | 0x20);
    EXPECT_FALSE(inflate_exact(stream, out.data(), text.size() - 1)) << "more bytes than promised";
    EXPECT_FALSE(inflate_exact(stream, out.data(), text.size() + 1)) << "fewer bytes than promised";
    EXPECT_FALSE(inflate_exact(stream.substr(0, stream.size() - 1), out.data(), text.size())) << "cut short";
    EXPECT_FALSE(inflate_exact(stream + "x", out.data(), text.size())) << "trailing bytes";
    EXPECT_FALSE(inflate_exact("plain text", out.data(), 10)) << "not a stream";
    EXPECT_FALSE(inflate_exact(stream.substr(2), out.data(), text.size())) << "no header";
    EXPECT_FALSE(inflate_exact(preset_dictionary, out.data(), text.size())) << "preset dictionary";
    std::string flipped = stream;
    flipped[flipped.size() / 2] ^= 0x10;
    EXPECT_FALSE(inflate_exact(flipped, out.data(), text.size())) << "flipped bit";
    EXPECT_TRUE(inflate_exact(stream, out.data(), text.size()));
}

}  // namespace
}  // namespace quorv::support
