#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text_output.hpp"
#include "support/piece_text.hpp"

namespace quorv::platform {
namespace {

// A piece whose bytes are a letter repeated, or that will not unpack.
class Repeated final : public support::PackedPiece {
public:
    Repeated(std::size_t size, char letter, bool unpacks = true)
        : PackedPiece(size), letter_(letter), unpacks_(unpacks) {}
    bool unpack(char* out) const override {
        if (!unpacks_) return false;
        std::fill(out, out + size(), letter_);
        return true;
    }

private:
    char letter_;
    bool unpacks_;
};

// What `write_text` leaves in a file, and the errno it answers.
std::pair<std::string, int> written(const support::PieceText& text) {
    char name[] = "/tmp/quorv-text-output-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    const int error = write_text(fd, text);
    std::string back(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
    ::close(fd);
    ::unlink(name);
    return {back, error};
}

// What `write_text` sends through a pipe, read on another thread, and the
// errno it answers: a pipe's reader sets the pace, and the runs are written
// another way.
std::pair<std::string, int> piped(const support::PieceText& text) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::string back;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) back.append(buffer, got);
    });
    const int error = write_text(ends[1], text);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    return {back, error};
}

// Plain and packed pieces of every size, a packed piece repeated, runs of
// packed pieces longer than one buffer and more of them than buffers, and
// more plain pieces than one call takes: the file holds the text byte for
// byte.
TEST(TextOutput, WritesPlainAndPackedPiecesInOrder) {
    auto shared = std::make_shared<const std::string>("shared|");
    auto repeated = std::make_shared<const Repeated>(70000, 'r');
    support::PieceText mixed("head\n");
    for (std::size_t index = 0; index < 120; ++index) {
        mixed.append_packed(
            std::make_shared<const Repeated>(1 + index * 977 % 90000, static_cast<char>('a' + index % 26)));
        if (index % 7 == 0) mixed.append_packed(repeated);
        if (index % 11 == 0) mixed += "plain " + std::to_string(index) + "\n";
        if (index % 13 == 0) mixed.append_shared(shared, *shared);
    }
    mixed.append_packed(std::make_shared<const Repeated>(0, 'z'));
    mixed += "tail\n";
    support::PieceText many_plain;
    for (std::size_t index = 0; index < 3000; ++index) {
        many_plain.append_shared(shared, std::string_view(*shared).substr(index % 3));
        many_plain.tail() += std::to_string(index);
    }
    support::PieceText packed_only;
    packed_only.append_packed(repeated);
    for (const support::PieceText* text : {&mixed, &many_plain, &packed_only}) {
        for (const auto& [back, error] : {written(*text), piped(*text)}) {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(back.size(), text->size());
            EXPECT_TRUE(*text == back);
        }
    }
}

// A piece that will not unpack fails the write with EIO: what precedes it
// may be out, nothing of it or after it is. A descriptor that refuses
// writes answers its own errno.
TEST(TextOutput, StopsAtThePieceThatWillNotUnpackAndAtAFailedWrite) {
    support::PieceText text("before\n");
    for (int index = 0; index < 40; ++index) text.append_packed(std::make_shared<const Repeated>(50000, 'g'));
    text += "between\n";
    text.append_packed(std::make_shared<const Repeated>(1000, 'x', false));
    for (int index = 0; index < 40; ++index) text.append_packed(std::make_shared<const Repeated>(50000, 'a'));
    text += "after\n";
    const std::string good = "before\n" + std::string(40 * 50000, 'g') + "between\n";
    for (const auto& [back, error] : {written(text), piped(text)}) {
        EXPECT_EQ(error, EIO);
        EXPECT_LE(back.size(), good.size());
        EXPECT_EQ(back, good.substr(0, back.size()));
    }

    const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    support::PieceText packed;
    packed.append_packed(std::make_shared<const Repeated>(1000, 'p'));
    EXPECT_EQ(write_text(read_only, packed), EBADF);
    EXPECT_EQ(write_text(read_only, support::PieceText("plain")), EBADF);
    ::close(read_only);
}

}  // namespace
}  // namespace quorv::platform
