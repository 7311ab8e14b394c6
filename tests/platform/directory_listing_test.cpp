/*
 * Fills a scratch directory with 1502 entries, walks it with DirectoryListing and compares the
 * names and types that come back with a map built while the entries were made. A path that does
 * not exist must leave the listing closed.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/directory_listing.hpp"

namespace quorv::platform {
namespace {

// A listing longer than one block of entries gives every name but "." and
// ".." once, each with its type, and then its end.
TEST(DirectoryListingTest, ListsEveryEntryWithItsTypeAcrossBlocks) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("quorv-listing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::map<std::string, ListedType> expected;
    for (int index = 0; index < 1500; ++index) {
        const std::string name = std::string(40, 'n') + std::to_string(index);
        std::ofstream(directory / name) << "x";
        expected[name] = ListedType::RegularFile;
    }
    std::filesystem::create_directory(directory / "sub");
    expected["sub"] = ListedType::Directory;
    // The link points at a directory, yet Link is expected: the type is that of the entry itself,
    // not of what it leads to.
    std::filesystem::create_symlink("sub", directory / "link");
    expected["link"] = ListedType::Link;

    std::map<std::string, ListedType> listed;
    {
        DirectoryListing listing(directory.native());
        ASSERT_TRUE(listing.is_open());
        // A null from next_named ends the loop on failure as well as at the end, so errno starts
        // at zero and a value left over from the file writes cannot fail the check below.
        errno = 0;
        while (const dirent* entry = listing.next_named()) {
            const std::string name = entry->d_name;
            const auto type = listed_type(listing.descriptor(), *entry);
            ASSERT_TRUE(type) << name;
            EXPECT_TRUE(listed.emplace(name, *type).second) << name;
        }
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(listing.read_error(), 0);
    }
    EXPECT_EQ(listed, expected);
    std::filesystem::remove_all(directory);
}

TEST(DirectoryListingTest, AMissingDirectoryIsNotOpen) {
    const DirectoryListing listing("/nonexistent-quorv-listing");
    EXPECT_FALSE(listing.is_open());
}

}  // namespace
}  // namespace quorv::platform
