#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_bytes.hpp"

namespace quorv::platform {
namespace {

class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() / ("quorv-file-bytes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = directory_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path directory_;
};

// The read that completes the stated size ends the file; sizes around the
// buffer's growth steps still come back whole.
TEST_F(FileBytesTest, RegularFilesAreReadWhole) {
    for (const std::size_t size : {0uz, 1uz, 4095uz, 4096uz, 4097uz, 8193uz, 300000uz}) {
        std::string bytes(size, '\0');
        for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>('a' + index % 26);
        const std::filesystem::path path = write("f" + std::to_string(size), bytes);
        auto read = read_file_bytes(path);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(*read, bytes) << size;
    }
}

// A file whose status gives no size is read until a read returns nothing.
TEST_F(FileBytesTest, AFileOfStatedSizeZeroIsReadToItsEnd) {
    auto read = read_file_bytes("/proc/self/status");
    ASSERT_TRUE(read);
    EXPECT_NE(read->find("\nPid:"), std::string::npos);
    EXPECT_EQ(read->back(), '\n');
}

// One buffer read into again and again holds exactly the last file, however
// its size compares with the files before it; a failed read gives the error.
TEST_F(FileBytesTest, AReusedBufferHoldsOnlyTheLastFileRead) {
    std::string buffer;
    for (const std::size_t size : {300000uz, 5uz, 0uz, 4097uz, 300001uz, 1uz}) {
        std::string bytes(size, '\0');
        for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>('a' + (index + size) % 26);
        const std::filesystem::path path = write("f" + std::to_string(size), bytes);
        auto read = read_file_bytes_into(path, buffer);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(*read, bytes) << size;
        EXPECT_EQ(read->data(), buffer.data()) << size;
    }
    EXPECT_EQ(read_file_bytes_into(directory_, buffer).error(), EISDIR);
    EXPECT_EQ(read_file_bytes_into(directory_ / "absent", buffer).error(), ENOENT);
}

TEST_F(FileBytesTest, DirectoriesAndMissingFilesAreErrors) {
    EXPECT_EQ(read_file_bytes(directory_).error(), EISDIR);
    EXPECT_EQ(read_file_bytes(directory_ / "absent").error(), ENOENT);
}

// A listed file is read until a read comes back short: sizes at and around
// the read's block come back whole, a full last block included.
TEST_F(FileBytesTest, ListedFilesAreReadWholeWithoutTheirStatus) {
    const int directory = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    for (const std::size_t size : {0uz, 1uz, 65535uz, 65536uz, 65537uz, 131072uz, 300000uz}) {
        std::string bytes(size, '\0');
        for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>('a' + index % 26);
        const std::string name = "f" + std::to_string(size);
        write(name, bytes);
        auto read = read_listed_file_at(directory, name.c_str());
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(*read, bytes) << size;
    }
    ::close(directory);
}

// What stands where the listing saw a regular file is not followed nor read
// as one.
TEST_F(FileBytesTest, ListedNamesThatAreNoLongerRegularFilesAreErrors) {
    write("target", "text");
    std::filesystem::create_symlink(directory_ / "target", directory_ / "link");
    std::filesystem::create_directory(directory_ / "sub");
    const int directory = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    EXPECT_EQ(read_listed_file_at(directory, "link").error(), ELOOP);
    EXPECT_EQ(read_listed_file_at(directory, "sub").error(), EISDIR);
    EXPECT_EQ(read_listed_file_at(directory, "absent").error(), ENOENT);
    ::close(directory);
}

}  // namespace
}  // namespace quorv::platform
