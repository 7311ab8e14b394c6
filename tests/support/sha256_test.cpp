#include <gtest/gtest.h>

#include "support/sha256.hpp"

using quorv::support::Sha256;
using quorv::support::sha256_hex;

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, IncrementalEqualsWhole) {
    Sha256 hasher;
    hasher.update("a").update("").update("bc");
    EXPECT_EQ(hasher.hex(), sha256_hex("abc"));
}
