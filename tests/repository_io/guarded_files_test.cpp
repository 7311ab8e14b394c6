/*
 * Runs reads, writes and locks against real temporary directories and checks both the returned
 * errors and what is left on disk. The calls go through a directory handle and take paths relative
 * to it, so a path that leaves the directory or crosses a link can be refused. A write takes the
 * snapshot the caller read earlier, or nothing if the file was absent, and goes ahead only while
 * the target still matches it. Error texts are compared word for word, so rewording one breaks
 * these tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "repository_io/guarded_files.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace quorv::repository_io;
using quorv::platform::DirectoryHandle;
using quorv::test_support::TempDir;

namespace {

// EXPECT is used since the fatal ASSERT macros return without a value and so do not compile in a
// function that returns one.
DirectoryHandle open_dir(const TempDir& dir) {
    auto handle = DirectoryHandle::open(dir.path());
    EXPECT_TRUE(handle.has_value());
    return std::move(*handle);
}

// Counts direct entries only, dot files included, so a leftover staging file would raise the
// number.
std::size_t entry_count(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(GuardedRead, MissingFileIsNothing) {
    TempDir dir;
    auto result = read_repository_file(open_dir(dir), "quorv.toml");
    // Two layers are checked: the outer result says the read itself worked, the inner optional
    // says there was no file. A missing file is therefore an answer, not an error.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST(GuardedRead, ReadsRegularFile) {
    TempDir dir;
    dir.write("sub/a.txt", "hello");
    auto result = read_repository_file(open_dir(dir), "sub/a.txt");
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->contents, "hello");
    EXPECT_EQ((*result)->size, 5u);
    EXPECT_FALSE((*result)->read_only);
}

TEST(GuardedRead, RefusesDirectoriesLinksAndEscapes) {
    TempDir dir;
    TempDir outside;
    outside.write("secret.txt", "secret");
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(outside.path() / "secret.txt", dir.path() / "link.txt");
    fs::create_directory_symlink(outside.path(), dir.path() / "linkdir");
    auto handle = open_dir(dir);

    auto folder = read_repository_file(handle, "folder");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), "Refusing repository path because it is not a regular file: folder");

    // The link is refused both as the last component and as a directory on the way, and ".." is
    // refused without needing x to exist. Only the start of the message is compared, since the
    // reason after the colon varies by case.
    for (const char* path : {"link.txt", "linkdir/secret.txt", "../x"}) {
        auto refused = read_repository_file(handle, path);
        ASSERT_FALSE(refused.has_value()) << path;
        EXPECT_EQ(refused.error().rfind(std::string("Refusing unsafe or unreadable repository file ") + path + ": ", 0),
                  0u)
            << refused.error();
    }
}

TEST(GuardedRead, FifoDoesNotHang) {
    TempDir dir;
    // Opening a FIFO for reading normally blocks until a writer arrives, and none does here. A
    // read that opened it that way would hang the test instead of returning the error expected
    // below.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    auto result = read_repository_file(open_dir(dir), "pipe");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Refusing repository path because it is not a regular file: pipe");
}

TEST(SnapshotsMatch, ComparesPresenceSizeStampAndContents) {
    RepositoryFileSnapshot a{"x", "1.0", 1, false};
    RepositoryFileSnapshot read_only = a;
    read_only.read_only = true;
    RepositoryFileSnapshot other_stamp = a;
    other_stamp.modified = "2.0";
    EXPECT_TRUE(snapshots_match(std::nullopt, std::nullopt));
    EXPECT_FALSE(snapshots_match(a, std::nullopt));
    // The read-only flag takes no part in the match, so a change of that flag alone does not make
    // a snapshot stale.
    EXPECT_TRUE(snapshots_match(a, read_only));
    EXPECT_FALSE(snapshots_match(a, other_stamp));
}

TEST(StagedWrite, CreatesNewFileAndLeavesNoStaging) {
    TempDir dir;
    auto handle = open_dir(dir);
    // Passing nullopt as the last argument states that the target must not exist yet.
    auto written = write_repository_file(handle, "quorv.toml", "a = 1\n", "quorv-init", std::nullopt);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(dir.read("quorv.toml"), "a = 1\n");
    // One entry means the target alone: the staging file is gone once the write returns.
    EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(StagedWrite, RefusesWhenTargetAppearedOrChanged) {
    TempDir dir;
    dir.write("quorv.toml", "old\n");
    auto handle = open_dir(dir);

    // The caller claims the file is absent while it exists, so the write must refuse rather than
    // replace contents the caller never saw.
    auto absent_expected = write_repository_file(handle, "quorv.toml", "new\n", "quorv-init", std::nullopt);
    ASSERT_FALSE(absent_expected.has_value());
    EXPECT_EQ(absent_expected.error(),
              "Repository file changed while update was being prepared: quorv.toml; no changes made.");

    auto snapshot = read_repository_file(handle, "quorv.toml");
    ASSERT_TRUE(snapshot && *snapshot);
    // The new text is 24 bytes against 4 in the snapshot, so the mismatch shows even if both
    // writes get the same time stamp.
    dir.write("quorv.toml", "changed by someone else\n");
    auto stale = write_repository_file(handle, "quorv.toml", "new\n", "quorv-target-add", *snapshot);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error(), "Repository file changed while update was being prepared: quorv.toml; no changes made.");
    EXPECT_EQ(dir.read("quorv.toml"), "changed by someone else\n");

    fs::remove(dir.path() / "quorv.toml");
    // A deleted target is also a change: the write must not bring the file back, and the count of
    // 0 shows that it left no staging file either.
    auto deleted = write_repository_file(handle, "quorv.toml", "new\n", "quorv-target-add", *snapshot);
    ASSERT_FALSE(deleted.has_value());
    EXPECT_EQ(entry_count(dir.path()), 0u);
}

TEST(StagedWrite, ReplacesAndKeepsReadOnly) {
    TempDir dir;
    dir.write("quorv.toml", "old\n");
    // Mode 0440 takes away write permission before the snapshot is read. The replacement must
    // still succeed, and the new file must be read-only again.
    fs::permissions(dir.path() / "quorv.toml", fs::perms::owner_read | fs::perms::group_read);
    auto handle = open_dir(dir);
    auto snapshot = read_repository_file(handle, "quorv.toml");
    ASSERT_TRUE(snapshot && *snapshot);
    EXPECT_TRUE((*snapshot)->read_only);
    auto written = write_repository_file(handle, "quorv.toml", "new\n", "quorv-target-add", *snapshot);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(dir.read("quorv.toml"), "new\n");
    auto after = read_repository_file(handle, "quorv.toml");
    ASSERT_TRUE(after && *after);
    EXPECT_TRUE((*after)->read_only);
    EXPECT_EQ(entry_count(dir.path()), 1u);
}

TEST(StagedWrite, FailsWhenEveryStagingNameIsTaken) {
    TempDir dir;
    auto handle = open_dir(dir);
    // Learn this thread's staging prefix from one successful write.
    ASSERT_TRUE(write_repository_file(handle, "probe", "x", "label", std::nullopt).has_value());
    std::string prefix;
    {
        // The first name of a write is attempt 0: occupy it and see the write pick 1.
        auto pid = std::to_string(::getpid());
        for (int thread = 1; thread < 64 && prefix.empty(); ++thread) {
            // A staging name joins the label, process id, thread number and attempt, for example
            // .label-4242-ThreadId(1)-0 for process 4242.
            std::string candidate = ".label-" + pid + "-ThreadId(" + std::to_string(thread) + ")-";
            dir.write(candidate + "0", "");
            if (!write_repository_file(handle, "probe2", "x", "label", std::nullopt).has_value()) break;
            bool used_one = !fs::exists(dir.path() / (candidate + "1"));
            fs::remove(dir.path() / "probe2");
            fs::remove(dir.path() / (candidate + "0"));
            if (used_one) prefix = candidate;
        }
    }
    ASSERT_FALSE(prefix.empty());
    // Takes attempts 0 to 999, so the write runs out of names. It must then report failure and
    // leave the target uncreated, not reuse a file it did not make.
    for (int attempt = 0; attempt < 1000; ++attempt) dir.write(prefix + std::to_string(attempt), "");
    auto written = write_repository_file(handle, "target", "x", "label", std::nullopt);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Could not allocate a safe repository staging file.");
    EXPECT_FALSE(fs::exists(dir.path() / "target"));
}

TEST(OperationLock, SecondAcquisitionFailsUntilRelease) {
    TempDir dir;
    auto handle = open_dir(dir);
    auto first = acquire_repository_lock(handle, ".quorv-target-add.lock");
    ASSERT_TRUE(first.has_value()) << first.error();
    // rfind with position 0 tests a prefix, which leaves the thread number open.
    EXPECT_EQ(first->content.rfind("pid=" + std::to_string(::getpid()) + " thread=ThreadId(", 0), 0u);

    // The same process is refused too: what counts is that the lock file exists, not who holds it.
    // Error 17 is EEXIST on Linux.
    auto second = acquire_repository_lock(handle, ".quorv-target-add.lock");
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(
        second.error(),
        "Could not acquire exclusive repository operation lock .quorv-target-add.lock: File exists (os error 17). "
        "Another Quorv operation may be running; remove a stale regular lock only after confirming it is "
        "inactive.");

    // Releasing deletes the file, and that is what lets the next acquisition succeed.
    release_repository_lock(*first);
    EXPECT_FALSE(fs::exists(dir.path() / ".quorv-target-add.lock"));
    auto again = acquire_repository_lock(handle, ".quorv-target-add.lock");
    EXPECT_TRUE(again.has_value());
}

TEST(OperationLock, ReleaseKeepsAReplacedLockFile) {
    TempDir dir;
    auto handle = open_dir(dir);
    auto lock = acquire_repository_lock(handle, "op.lock");
    ASSERT_TRUE(lock.has_value());
    // Stands for a lock removed by hand and then taken by another process. The file now carries a
    // different owner line, so releasing the old lock must leave it in place.
    fs::remove(dir.path() / "op.lock");
    dir.write("op.lock", "pid=1 thread=ThreadId(1)\n");
    release_repository_lock(*lock);
    EXPECT_EQ(dir.read("op.lock"), "pid=1 thread=ThreadId(1)\n");
}

}  // namespace

namespace {

// Files under /proc report size 0 and then yield bytes: the read notices
// that what it got is not the file its metadata described.
TEST(GuardedRead, NoticesContentThatDisagreesWithMetadata) {
    // Needs a mounted procfs. /proc/self is itself a symbolic link, so opening the handle follows
    // a link in its own path, unlike reads made beneath the handle.
    auto proc = DirectoryHandle::open("/proc/self");
    ASSERT_TRUE(proc.has_value());
    auto result = read_repository_file(*proc, "status");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Repository file changed while it was being read: status");
}

}  // namespace
