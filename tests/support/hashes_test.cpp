/*
 * Pins the CRC-32 and SipHash functions to fixed values, so that a change in their output shows up
 * here. SipHash is checked in its two-four and one-three forms, with the key given as two 64-bit
 * halves. The last test checks that the result depends on the bytes written and not on how the
 * writes divide them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/crc32.hpp"
#include "support/siphash.hpp"

namespace quorv::support {
namespace {

// Bytes 0, 1, 2 and so on up to count - 1. The first is a NUL, so the run has to travel as a
// std::string with its length.
std::string byte_run(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(Crc32, CheckValues) {
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);  // the catalogued check value of CRC-32/ISO-HDLC
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("$id"), 0x3EE54281u);
    EXPECT_EQ(crc32("\xC3\xA9"), 0x0E048D3Eu);
}

// Key 00..0f as the reference implementation writes it.
constexpr std::uint64_t kReferenceK0 = 0x0706050403020100ULL;
// The second half holds bytes 08 to 0f, with the earliest byte in the lowest place.
constexpr std::uint64_t kReferenceK1 = 0x0F0E0D0C0B0A0908ULL;

TEST(SipHash, ReferenceVectorsOfTwoFour) {
    auto hash = [](const std::string& message) {
        SipHasher<2, 4> hasher(kReferenceK0, kReferenceK1);
        hasher.write(message);
        return hasher.finish();
    };
    EXPECT_EQ(hash(""), 0x726FDB47DD0E0E31ULL);
    EXPECT_EQ(hash(byte_run(1)), 0x74F839C593DC67FDULL);
    EXPECT_EQ(hash(byte_run(15)), 0xA129CA6149BE45E5ULL);  // the worked example of the SipHash paper
}

TEST(SipHash, OneThreeVectors) {
    struct Case {
        std::uint64_t k0, k1;
        std::string message;
        std::uint64_t expected;
    };
    // Zero-key values agree with CPython's siphash13 under PYTHONHASHSEED=0.
    const Case cases[] = {
        {kReferenceK0, kReferenceK1, "", 0xABAC0158050FC4DCULL},
        {0, 0, "a", 0x407448D2B89B1813ULL},
        {0, 0, "abcdefgh", 0x3F7B849C0B8E35EAULL},
        {0, 0, byte_run(15), 0xF30EB725BB91C9EAULL},
        {0, 0, byte_run(64), 0x75E05FD5BBC870C6ULL},
    };
    for (const Case& c : cases) {
        SipHasher13 hasher(c.k0, c.k1);
        hasher.write(c.message);
        EXPECT_EQ(hasher.finish(), c.expected) << c.message.size() << " bytes";
    }
}

TEST(SipHash, StreamedPiecesEqualOneWrite) {
    const std::string message = byte_run(37);
    SipHasher13 whole;
    whole.write(message);
    SipHasher13 pieces;
    // The pieces are 3, 0, 20 and 14 bytes long, 37 in all, so the cuts at 3 and 23 fall inside
    // eight-byte words.
    pieces.write(message.substr(0, 3));
    pieces.write("");
    pieces.write(message.substr(3, 20));
    pieces.write(message.substr(23));
    EXPECT_EQ(pieces.finish(), whole.finish());

    SipHasher13 number;
    // The lowest byte goes in first, which makes this number the bytes 00 to 07.
    number.write_u64_le(0x0706050403020100ULL);
    SipHasher13 bytes;
    bytes.write(byte_run(8));
    EXPECT_EQ(number.finish(), bytes.finish());
}

}  // namespace
}  // namespace quorv::support
