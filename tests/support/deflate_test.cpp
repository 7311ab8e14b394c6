#include <gtest/gtest.h>

#include <string>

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

// A stored stream is trusted for nothing: any disagreement with the size the
// header promises, or with the zlib format, is a failure.
TEST(Deflate, RefusesDamagedShortLongAndTrailingStreams) {
    const std::string text = "the report text, repeated; the report text, repeated";
    const std::string stream = deflate_bytes(text);
    std::string out(text.size() + 8, '\0');
    EXPECT_FALSE(inflate_exact(stream, out.data(), text.size() - 1)) << "more bytes than promised";
    EXPECT_FALSE(inflate_exact(stream, out.data(), text.size() + 1)) << "fewer bytes than promised";
    EXPECT_FALSE(inflate_exact(stream.substr(0, stream.size() - 1), out.data(), text.size())) << "cut short";
    EXPECT_FALSE(inflate_exact(stream + "x", out.data(), text.size())) << "trailing bytes";
    EXPECT_FALSE(inflate_exact("plain text", out.data(), 10)) << "not a stream";
    std::string flipped = stream;
    flipped[flipped.size() / 2] ^= 0x10;
    EXPECT_FALSE(inflate_exact(flipped, out.data(), text.size())) << "flipped bit";
    EXPECT_TRUE(inflate_exact(stream, out.data(), text.size()));
}

}  // namespace
}  // namespace quorv::support
