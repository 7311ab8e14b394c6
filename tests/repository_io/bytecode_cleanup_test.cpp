/*
 * Runs clean_bytecode_caches on temporary trees and checks what is left on disk. Directories that
 * hold nothing but Python bytecode caches disappear, while sources, foreign files, links,
 * configured roots and directories that were already empty survive. The last test covers
 * normalize_configured_path, which folds a configured path into segments or rejects it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "repository_io/bytecode_cleanup.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace quorv::repository_io;
using quorv::platform::DirectoryHandle;
using quorv::test_support::TempDir;

namespace {

// A failed ASSERT returns from this helper but not from the calling test, whose later checks still
// run.
void clean(const TempDir& repo, std::vector<BytecodeCleanupTarget> targets) {
    auto handle = DirectoryHandle::open(repo.path());
    ASSERT_TRUE(handle.has_value());
    clean_bytecode_caches(*handle, targets);
}

// Paths are relative to root, which defaults to the repository itself; the two remaining lists
// stay empty.
BytecodeCleanupTarget roots(std::vector<std::string> paths, std::string root = ".") {
    return BytecodeCleanupTarget{std::move(root), std::move(paths), {}, {}};
}

TEST(BytecodeCleanup, KeepsCachesBesideSources) {
    TempDir repo;
    // The source file next to the cache marks pkg as a live package, so its cache stays.
    repo.write("src/pkg/__init__.py", "");
    repo.write("src/pkg/__pycache__/__init__.cpython-311.pyc", "x");
    clean(repo, {roots({"src"})});
    EXPECT_TRUE(fs::exists(repo.path() / "src/pkg/__pycache__/__init__.cpython-311.pyc"));
}

TEST(BytecodeCleanup, RemovesGhostPackagesButNotConfiguredRoots) {
    TempDir repo;
    repo.write("src/old/__pycache__/a.cpython-311.pyc", "x");
    // Removal climbs upwards: once the cache is gone b is empty and goes, then a goes for the same
    // reason.
    repo.write("src/a/b/__pycache__/c.pyo", "x");
    repo.write("src/keep.py", "");
    fs::create_directories(repo.path() / "src/empty/deeper");
    fs::create_directories(repo.path() / "src/mixed/kept_empty");
    repo.write("src/mixed/__pycache__/m.pyc", "x");
    clean(repo, {roots({"src"})});
    EXPECT_FALSE(fs::exists(repo.path() / "src/old"));
    EXPECT_FALSE(fs::exists(repo.path() / "src/a"));
    // Directories that were empty before the run are the user's.
    EXPECT_TRUE(fs::exists(repo.path() / "src/empty/deeper"));
    EXPECT_TRUE(fs::exists(repo.path() / "src/mixed/kept_empty"));
    // The user's directory counts as content, so the cache beside it stays.
    EXPECT_TRUE(fs::exists(repo.path() / "src/mixed/__pycache__/m.pyc"));
    EXPECT_TRUE(fs::exists(repo.path() / "src/keep.py"));

    // The configured root stays even though losing its cache leaves it empty.
    TempDir only_cache;
    only_cache.write("src/__pycache__/x.pyc", "x");
    clean(only_cache, {roots({"src"})});
    EXPECT_TRUE(fs::exists(only_cache.path() / "src"));
    EXPECT_FALSE(fs::exists(only_cache.path() / "src/__pycache__"));
}

TEST(BytecodeCleanup, OtherContentInACacheKeepsIt) {
    TempDir repo;
    // One file that is not bytecode protects the whole cache, including the a.pyc beside it.
    repo.write("src/ghost/__pycache__/notes.txt", "keep");
    repo.write("src/ghost/__pycache__/a.pyc", "x");
    repo.write("src/pkg/mod.py", "");
    // An empty subdirectory inside a cache is foreign content too.
    fs::create_directories(repo.path() / "src/pkg/__pycache__/empty");
    repo.write("src/pkg/__pycache__/mod.pyc", "x");
    clean(repo, {roots({"src"})});
    EXPECT_TRUE(fs::exists(repo.path() / "src/ghost/__pycache__/a.pyc"));
    EXPECT_TRUE(fs::exists(repo.path() / "src/pkg/__pycache__/mod.pyc"));
    EXPECT_TRUE(fs::exists(repo.path() / "src/pkg/__pycache__/empty"));
}

TEST(BytecodeCleanup, LinksAreNeverFollowed) {
    TempDir repo;
    TempDir outside;
    outside.write("ghost/__pycache__/a.pyc", "x");
    repo.write("src/mod.py", "");
    // Following this link would reach the ghost package in the other temporary directory and
    // delete its bytecode.
    fs::create_directory_symlink(outside.path() / "ghost", repo.path() / "src/linked");
    repo.write("src/cached/__pycache__/a.pyc", "x");
    // A link inside a cache counts as other content, so the a.pyc beside it must survive as well.
    fs::create_symlink(outside.path() / "ghost", repo.path() / "src/cached/__pycache__/link");
    clean(repo, {roots({"src"})});
    EXPECT_TRUE(fs::exists(outside.path() / "ghost/__pycache__/a.pyc"));
    EXPECT_TRUE(fs::is_symlink(repo.path() / "src/linked"));
    EXPECT_TRUE(fs::exists(repo.path() / "src/cached/__pycache__/a.pyc"));
}

TEST(BytecodeCleanup, UnsafeOrTrivialPathsAreNotWalked) {
    TempDir repo;
    repo.write("ghost/__pycache__/a.pyc", "x");
    repo.write("web/ghost/__pycache__/a.pyc", "x");
    // The dot names the target root itself, and the others are absolute or climb out, so none
    // starts a walk and the ghost package remains.
    clean(repo, {roots({".", "..", "../x", "/abs", "a/../.."})});
    EXPECT_TRUE(fs::exists(repo.path() / "ghost/__pycache__/a.pyc"));
    // Paths are taken beneath the target root.
    clean(repo, {roots({"ghost/.."}, "web"), roots({"ghost"}, "web")});
    // Under web, ghost/.. folds to nothing and is skipped, while ghost is cleaned. The directory
    // of the same name at the repository root is outside that target and stays.
    EXPECT_FALSE(fs::exists(repo.path() / "web/ghost/__pycache__"));
    EXPECT_TRUE(fs::exists(repo.path() / "ghost/__pycache__/a.pyc"));
}

TEST(BytecodeCleanup, NestedConfiguredRootIsNeverRemoved) {
    TempDir repo;
    fs::create_directories(repo.path() / "src/pkg");
    repo.write("src/pkg/__pycache__/a.pyc", "x");
    // src/pkg is reached while walking src but is also a configured root, so it loses its cache
    // and is kept. The tests directory does not exist in this tree, and the cleanup still
    // completes.
    clean(repo, {BytecodeCleanupTarget{".", {"src", "src/pkg"}, {"tests"}, {}}});
    EXPECT_TRUE(fs::exists(repo.path() / "src/pkg"));
    EXPECT_FALSE(fs::exists(repo.path() / "src/pkg/__pycache__"));
}

TEST(NormalizeConfiguredPath, FoldsAndRejects) {
    // Dot and empty segments are dropped, and a parent segment cancels the one before it, so
    // src/../lib becomes lib. A path with no segments left, or with nothing to cancel, gives
    // nullopt, as do absolute and drive paths.
    EXPECT_EQ(normalize_configured_path("./src//pkg/"), (std::vector<std::string>{"src", "pkg"}));
    EXPECT_EQ(normalize_configured_path("src/../lib"), (std::vector<std::string>{"lib"}));
    EXPECT_EQ(normalize_configured_path("."), std::nullopt);
    EXPECT_EQ(normalize_configured_path("../src"), std::nullopt);
    EXPECT_EQ(normalize_configured_path("/src"), std::nullopt);
    EXPECT_EQ(normalize_configured_path("C:/src"), std::nullopt);
}

}  // namespace
