#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "support/piece_text.hpp"

using quorv::support::PieceText;

namespace {

TEST(PieceText, OwnedAndSharedPiecesReadAsOneText) {
    auto buffer = std::make_shared<const std::string>("0123456789");
    PieceText text("head:");
    text.append_shared(buffer, std::string_view(*buffer).substr(2, 3));
    text += '|';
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
    EXPECT_EQ(pieces, 6u);
    EXPECT_EQ(text.piece_count(), pieces);
}

TEST(PieceText, EmptyTextsHaveNoPieces) {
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
