#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/descriptor_table.hpp"

namespace quorv::platform {
namespace {

// The inode a descriptor names on the calling thread; 0 where it names none.
ino_t inode_of(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_ino : 0;
}

class DescriptorTable : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() / ("quorv-descriptor-table-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    int open_new(const char* name) const {
        return ::open((directory_ / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }

    std::filesystem::path directory_;
};

// Run on threads of the test's own, never on the pool's: a thread that
// takes a table of its own keeps it.
TEST_F(DescriptorTable, ATableOfItsOwnKeepsLaterDescriptorsOnTheThreadAndTheThreadsItStarts) {
    const int before = open_new("before");
    ASSERT_GE(before, 0);
    const ino_t before_inode = inode_of(before);
    int later = -1;
    ino_t later_inode = 0;
    ino_t before_seen_there = 0;
    ino_t later_seen_by_started = 0;
    bool own = false;
    std::thread([&] {
        own = use_own_descriptor_table();
        // Asking again keeps the table the first call gave.
        EXPECT_EQ(use_own_descriptor_table(), own);
        before_seen_there = inode_of(before);
        ::close(before);
        later = open_new("later");
        later_inode = inode_of(later);
        std::thread([&] { later_seen_by_started = inode_of(later); }).join();
        ::close(later);
    }).join();
    ASSERT_TRUE(own);
    ASSERT_GE(later, 0);
    EXPECT_EQ(before_seen_there, before_inode);
    EXPECT_EQ(later_seen_by_started, later_inode);
    // The number the thread was given names nothing, or something else,
    // here.
    EXPECT_NE(inode_of(later), later_inode);
    // A descriptor open before stays open here though the thread closed it.
    EXPECT_EQ(inode_of(before), before_inode);
    ::close(before);
}

}  // namespace
}  // namespace quorv::platform
