#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deflate.hpp"

namespace quorv::support {
namespace {

using Inflate = bool (*)(std::string_view, char*, std::size_t);

struct Inflater {
    const char* name;
    Inflate inflate;
};

const Inflater inflaters[] = {{"checked", inflate_exact}, {"vouched", inflate_vouched_exact}};

TEST(Deflate, RoundTripsIntoExactlyTheKnownSize) {
    for (const Inflater& inflater : inflaters) {
        for (const std::string& text : {std::string(), std::string("x"), std::string(200000, 'q'),
                                        std::string("caf\xc3\xa9 \x00 line\n", 12)}) {
            const std::string stream = deflate_bytes(text);
            std::string back(text.size(), '\0');
            ASSERT_TRUE(inflater.inflate(stream, back.data(), back.size())) << inflater.name << " " << text.size();
            EXPECT_EQ(back, text) << inflater.name;
        }
    }
    EXPECT_LT(deflate_bytes(std::string(200000, 'q')).size(), 2000u);
}

// Pieces of every size, empty ones and a repeat of an earlier piece among
// them, come back as their concatenation; the thread's reused stream state
// carries nothing from one text into the next.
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
    for (const Inflater& inflater : inflaters) {
        SCOPED_TRACE(inflater.name);
        EXPECT_FALSE(inflater.inflate(stream, out.data(), text.size() - 1)) << "more bytes than promised";
        EXPECT_FALSE(inflater.inflate(stream, out.data(), text.size() + 1)) << "fewer bytes than promised";
        EXPECT_FALSE(inflater.inflate(stream.substr(0, stream.size() - 1), out.data(), text.size())) << "cut short";
        EXPECT_FALSE(inflater.inflate(stream + "x", out.data(), text.size())) << "trailing bytes";
        EXPECT_FALSE(inflater.inflate("plain text", out.data(), 10)) << "not a stream";
        EXPECT_FALSE(inflater.inflate(stream.substr(2), out.data(), text.size())) << "no header";
        EXPECT_FALSE(inflater.inflate(preset_dictionary, out.data(), text.size())) << "preset dictionary";
        EXPECT_TRUE(inflater.inflate(stream, out.data(), text.size()));
    }
    // Only the checked reader recomputes the stream's own checksum.
    std::string flipped = stream;
    flipped[flipped.size() / 2] ^= 0x10;
    EXPECT_FALSE(inflate_exact(flipped, out.data(), text.size())) << "flipped bit";
}

}  // namespace
}  // namespace quorv::support
