/*
 * Checks a text assembled from owned, shared and packed pieces. Appending adds pieces in order;
 * size, comparison, printing and str must then treat them as one run of bytes. Packed pieces give
 * their size at once and their bytes when a reader asks for them, and a counting test class shows
 * how often that happens, even with several threads reading.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/piece_text.hpp"

using quorv::support::PackedPiece;
using quorv::support::PieceText;

namespace {

TEST(PieceText, OwnedAndSharedPiecesReadAsOneText) {
    auto buffer = std::make_shared<const std::string>("0123456789");
    PieceText text("head:");
    // The view points into the buffer handed over with it, so the bytes and their owner travel
    // together.
    text.append_shared(buffer, std::string_view(*buffer).substr(2, 3));
    text += '|';
    // An empty view adds no piece, which the count below relies on.
    text.append_shared(buffer, std::string_view(*buffer).substr(0, 0));
    text.append_shared(buffer, std::string_view(*buffer).substr(7));
    text.tail() += "!";
    PieceText rest;
    rest += "";
    rest += " rest";
    text.append(std::move(rest));

    const std::string expected = "head:234|789! rest";
    EXPECT_EQ(text.str(), expected);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    std::ostringstream printed;
    printed << text;
    EXPECT_EQ(printed.str(), expected);
    for (const std::string_view other : {"head:234|789! resT", "head:234|789!", "head:234|789! rest "})
        EXPECT_FALSE(text == other) << other;
    std::size_t pieces = 0;
    text.for_each_piece([&](std::string_view) { ++pieces; });
    // The pieces are "head:", "234", "|", "789", "!" and " rest". Owned text behind a shared piece
    // starts a new one, and the appended text isn't merged into "!".
    EXPECT_EQ(pieces, 6u);
    EXPECT_EQ(text.piece_count(), pieces);
}

// Bytes given out only when unpacked, counting how often they are.
class CountedPiece final : public PackedPiece {
public:
    // The base class is initialised before bytes_, so the size is read before the string is moved
    // away.
    CountedPiece(std::string bytes, bool unpacks = true)
        : PackedPiece(bytes.size()), bytes_(std::move(bytes)), unpacks_(unpacks) {}
    bool unpack(char* out) const override {
        ++unpacked;
        std::copy(bytes_.begin(), bytes_.end(), out);
        return unpacks_;
    }
    // Mutable because unpack is const, and atomic because several threads may reach it.
    mutable std::atomic<int> unpacked{0};

private:
    std::string bytes_;
    bool unpacks_;
};

// A packed piece counts by its size alone; a reader of views gets its
// bytes unpacked once, however many readers and places share it; owned
// text after it starts a piece of its own.
TEST(PieceText, PackedPiecesAreUnpackedOnceAndOnlyForTheirBytes) {
    auto packed = std::make_shared<const CountedPiece>("packed");
    PieceText text("a:");
    text.append_packed(packed);
    text.append_packed(std::make_shared<const CountedPiece>(""));
    text += '|';
    text.append_packed(packed);
    text += "!";
    // 2 + 6 + 0 + 1 + 6 + 1 = 16, known without unpacking anything.
    EXPECT_EQ(text.size(), 16u);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(packed->unpacked, 0);
    std::size_t parts = 0;
    std::size_t packed_parts = 0;
    // Visiting parts hands over packed pieces as they are, so the counter stays at 0. The empty
    // one was dropped on appending.
    text.for_each_part([&](std::string_view) { ++parts; }, [&](const PackedPiece&) { ++packed_parts; });
    EXPECT_EQ(parts, 3u);
    EXPECT_EQ(packed_parts, 2u);
    EXPECT_EQ(packed->unpacked, 0);

    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) readers.emplace_back([&] { EXPECT_EQ(text.str(), "a:packed|packed!"); });
    // All readers must have finished before the counter is checked.
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(text == "a:packed|packed!");
    // Four readers, a comparison and two places in the text still share one unpacking.
    EXPECT_EQ(packed->unpacked, 1);

    PieceText broken;
    // Its unpack returns false; the size is still known, but asking for the bytes throws.
    broken.append_packed(std::make_shared<const CountedPiece>("lost", false));
    EXPECT_EQ(broken.size(), 4u);
    EXPECT_THROW(broken.str(), std::runtime_error);
}

TEST(PieceText, EmptyTextsHaveNoPieces) {
    // An empty string given to the constructor must count as no piece at all, the same as a
    // default text.
    for (const PieceText& text : {PieceText(), PieceText(""), PieceText(std::string())}) {
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(text == "");
        std::size_t pieces = 0;
        text.for_each_piece([&](std::string_view) { ++pieces; });
        EXPECT_EQ(pieces, 0u);
        EXPECT_EQ(text.piece_count(), 0u);
    }
}

}  // namespace
