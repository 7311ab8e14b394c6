/*
 * Checks whole-text digests against known values, then that the same bytes fed in pieces give the
 * same digest.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/sha256.hpp"

using quorv::support::Sha256;
using quorv::support::sha256_hex;

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks: the padding spills into a second one.
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, IncrementalEqualsWhole) {
    Sha256 hasher;
    // The empty update between the two others must leave the state unchanged.
    hasher.update("a").update("").update("bc");
    EXPECT_EQ(hasher.hex(), sha256_hex("abc"));
    // Pieces that straddle block boundaries.
    const std::string million(1'000'000, 'a');
    Sha256 pieces;
    // 997 is no multiple of the 64-byte block, so pieces start at shifting places within a block;
    // substr shortens the last one to 9 bytes.
    for (std::size_t at = 0; at < million.size(); at += 997) pieces.update(std::string_view(million).substr(at, 997));
    EXPECT_EQ(pieces.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}
