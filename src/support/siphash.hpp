#pragma once

// SipHash with a 128-bit key given as two 64-bit halves, fed as a stream.
// SipHasher13 is SipHash-1-3 (one compression round, three finalisation
// rounds); other round counts are there for the reference test vectors.

#include <cstdint>
#include <string_view>

namespace quorv::support {

template <int CompressionRounds, int FinalizationRounds>
class SipHasher {
public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : v0_(k0 ^ 0x736f6d6570736575ULL),
          v1_(k1 ^ 0x646f72616e646f6dULL),
          v2_(k0 ^ 0x6c7967656e657261ULL),
          v3_(k1 ^ 0x7465646279746573ULL) {}

    // Up to eight bytes join the pending word at once, so a stream of many
    // short texts costs one step per text rather than one per byte.
    void write(std::string_view bytes) {
        const char* at = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const std::size_t pending = length_ % 8;
            if (pending == 0 && left >= 8) {
                compress(little_endian_word(at, 8));
                length_ += 8;
                at += 8;
                left -= 8;
                continue;
            }
            const std::size_t take = left < 8 - pending ? left : 8 - pending;
            tail_ |= little_endian_word(at, take) << (8 * pending);
            length_ += take;
            at += take;
            left -= take;
            if (length_ % 8 == 0) {
                compress(tail_);
                tail_ = 0;
            }
        }
    }

    void write_u64_le(std::uint64_t value) {
        char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        write(std::string_view(bytes, 8));
    }

    // The hash of everything written so far; the hasher is left unchanged.
    std::uint64_t finish() const {
        SipHasher state = *this;
        const std::uint64_t last = state.tail_ | (static_cast<std::uint64_t>(state.length_ & 0xFF) << 56);
        state.compress(last);
        state.v2_ ^= 0xFF;
        for (int i = 0; i < FinalizationRounds; ++i) state.round();
        return state.v0_ ^ state.v1_ ^ state.v2_ ^ state.v3_;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

    // The first `count` (at most eight) bytes as a little-endian number.
    static std::uint64_t little_endian_word(const char* at, std::size_t count) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < count; ++i)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
        return word;
    }

    void round() {
        v0_ += v1_;
        v1_ = rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = rotl(v0_, 32);
        v2_ += v3_;
        v3_ = rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = rotl(v2_, 32);
    }

    void compress(std::uint64_t m) {
        v3_ ^= m;
        for (int i = 0; i < CompressionRounds; ++i) round();
        v0_ ^= m;
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;

}  // namespace quorv::support
