/*
 * Checks path handling in two stages: first on plain text, then against a real temporary directory
 * tree. Globs, target roots and root lists are judged by spelling alone, while
 * resolve_target_root, find_repository_root and validate_configured_roots also look at what exists
 * on disk. Error messages are compared as text, so rewording one means changing it here too.
 */
#include "configuration/path_patterns.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "configuration/fixture.hpp"
#include "configuration/root_resolution.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRepository;

TEST(ValidatePathGlob, AcceptsOnlyRelativePosixGlobs) {
    for (const char* good : {"src/**/*.py", "**", "src/{a,b}/*.py", "*.py", "a/**/b"}) {
        EXPECT_TRUE(validate_path_glob(good, "Generated path")) << good;
    }
    // The last entry has a well-formed brace group with two alternatives, yet it fails because one
    // alternative would make the path absolute. It therefore gets the general message, not the
    // brace message.
    for (const char* bad : {"/src", "src/", "a//b", "a\\b", "src/?.py", "src/[ab]", "./src", "src/../x", "src/**x",
                            "**/**/a", "", "{a,/b}"}) {
        // The label passed in becomes the start of the message, so callers name the setting that
        // was wrong.
        auto status = validate_path_glob(bad, "Evaluation include");
        ASSERT_FALSE(status) << bad;
        EXPECT_EQ(status.error(), fmt::format("Evaluation include must be a repository-relative POSIX glob: {}.", bad));
    }
    EXPECT_EQ(validate_path_glob("{a}", "Ownership root").error(),
              "Path glob brace groups must contain at least two non-empty alternatives: {a}.");
}

TEST(NormalizeTargetRoot, CleansAndRefuses) {
    // Segments are resolved from left to right: for "a/./b/../c" the dot is dropped, ".." removes
    // b, and "a/c" remains. When nothing remains, as for "a/..", the result is "." and not an
    // empty string.
    const std::vector<std::pair<const char*, const char*>> good = {
        {"web\\app", "web/app"}, {"./web/", "web"}, {".", "."}, {"./", "."}, {"a/..", "."}, {"a/./b/../c", "a/c"}};
    for (const auto& [root, expected] : good) {
        auto normalized = normalize_target_root("web", root);
        ASSERT_TRUE(normalized) << root;
        EXPECT_EQ(*normalized, expected);
    }
    for (const char* bad : {"C:web", "\\web", "/web"}) {
        EXPECT_EQ(normalize_target_root("web", bad).error(),
                  fmt::format("Target web root '{}' must be repository-relative.", bad));
    }
    // The first ".." cancels web and the second climbs above the start, which is reported as an
    // escape and not as an absolute path.
    EXPECT_EQ(normalize_target_root("web", "web/../../x").error(),
              "Target web root 'web/../../x' must not escape the repository.");
}

TEST(ValidateRootList, ComparesWholeSegments) {
    // "src" is a character prefix of "srcx" but not a leading segment of it, so the two do not
    // nest.
    EXPECT_TRUE(validate_root_list({"src", "srcx"}));
    EXPECT_TRUE(validate_root_list({".", "src"}));
    // Entries are compared as written: "./src" does not count as a duplicate of "src", and "src/"
    // further down is reported as nested instead of duplicate.
    EXPECT_TRUE(validate_root_list({"src", "./src"}));
    EXPECT_EQ(validate_root_list({"src", "src/pkg"}).error(),
              "Config key roots must not contain nested paths: src contains src/pkg.");
    // The containing root is named first in the message even when it comes later in the list.
    EXPECT_EQ(validate_root_list({"lib", "src/pkg", "src"}).error(),
              "Config key roots must not contain nested paths: src contains src/pkg.");
    EXPECT_EQ(validate_root_list({"src", "src"}).error(), "Config key roots must not contain duplicate paths: src.");
    EXPECT_EQ(validate_root_list({"src", "src/"}).error(),
              "Config key roots must not contain nested paths: src contains src/.");
}

TEST(ResolveTargetRoot, AllowsMissingDirectoriesInsideTheRepository) {
    TempRepository repository;
    repository.mkdir("apps");
    auto fresh = resolve_target_root(repository.path(), "apps/new/web");
    ASSERT_TRUE(fresh) << fresh.error();
    // Only apps exists here. The comparison also needs repository.path() to be in the same
    // resolved form that resolve_target_root returns.
    EXPECT_EQ(*fresh, repository.path() / "apps" / "new" / "web");
    auto dot = resolve_target_root(repository.path(), ".");
    ASSERT_TRUE(dot);
    EXPECT_EQ(*dot, repository.path());
    EXPECT_EQ(resolve_target_root(repository.path(), "../other").error(),
              "Target root '../other' must not escape the repository.");
    // A link pointing out of the repository escapes as well.
    fs::create_directory_symlink(repository.path().parent_path(), repository.path() / "up");
    // The text "up" contains no "..", so the escape shows only once the link is followed on disk.
    EXPECT_EQ(resolve_target_root(repository.path(), "up").error(), "Target root 'up' must not escape the repository.");
    auto missing = resolve_target_root(repository.path() / "absent", ".");
    ASSERT_FALSE(missing);
    // rfind with position 0 yields 0 only when the message starts with this text; whatever follows
    // the system's wording is left open.
    EXPECT_EQ(missing.error().rfind("Could not resolve repository root " + (repository.path() / "absent").string() +
                                        ": No such file or directory",
                                    0),
              0u);
}

TEST(FindRepositoryRoot, TakesTheNearestMarker) {
    TempRepository repository;
    repository.mkdir(".git");
    const auto deep = repository.mkdir("a/b/c");
    EXPECT_EQ(find_repository_root(deep), repository.path());
    // Walking up from a/b/c, this file in a is met before .git at the top, so a becomes the root.
    repository.write("a/pyproject.toml", "");
    EXPECT_EQ(find_repository_root(deep), repository.path() / "a");
    repository.mkdir("a/b/pyproject.toml");  // a directory is no pyproject file
    EXPECT_EQ(find_repository_root(deep), repository.path() / "a");
}

TEST(NormalizePathLexically, DropsDotsAndExtraParents) {
    EXPECT_EQ(normalize_path_lexically("/a/./b/../c"), fs::path("/a/c"));
    EXPECT_EQ(normalize_path_lexically("/../a"), fs::path("/a"));
    // Unlike lexically_normal, which would keep the leading "..", this drops it. An escape check
    // has to run before this normalization, because afterwards the climb is no longer visible.
    EXPECT_EQ(normalize_path_lexically("../a/b/.."), fs::path("a"));
}

Configuration roots_configuration(std::vector<std::string> roots, std::vector<std::string> tests,
                                  std::vector<std::string> tooling = {}) {
    Configuration configuration;
    configuration.roots = std::move(roots);
    configuration.tests = std::move(tests);
    configuration.tooling = std::move(tooling);
    return configuration;
}

TEST(ValidateConfiguredRoots, ChecksExistenceOverlapAndPackages) {
    TempRepository repository;
    repository.mkdir("src/pkg");
    repository.mkdir("tests/pkg");
    repository.mkdir("tools");
    repository.write("src/pkg/mod.py", "");
    EXPECT_TRUE(root_contains_python_files(repository.path() / "src"));
    EXPECT_FALSE(root_contains_python_files(repository.path() / "tools"));

    auto ok = validate_configured_roots(repository.path(), roots_configuration({"src"}, {"tests"}, {"tools"}));
    ASSERT_TRUE(ok) << ok.error();
    ASSERT_EQ(ok->size(), 1u);
    // Three roots are configured but only src gives an entry; src/pkg/mod.py is the only Python
    // file in the tree.
    EXPECT_EQ((*ok)[0], (ImportRoot{repository.path() / "src", repository.path(), false}));

    // Missing roots are collected into one message and sorted, so the configured order b, a comes
    // out as "a, b".
    EXPECT_EQ(validate_configured_roots(repository.path(), roots_configuration({"b", "a"}, {})).error(),
              "Configured root path(s) do not exist: a, b.");
    EXPECT_EQ(validate_configured_roots(repository.path(), roots_configuration({"../x"}, {})).error(),
              "Configured path must resolve inside the repository: ../x");
    // "src" and "./src" differ as text but resolve to the same directory, hence the absolute path
    // in the message.
    EXPECT_EQ(validate_configured_roots(repository.path(), roots_configuration({"src"}, {"./src"})).error(),
              "Configured path cannot belong to both roots and tests: " + (repository.path() / "src").string());
    EXPECT_EQ(validate_configured_roots(repository.path(), roots_configuration({"src/pkg"}, {"tests/pkg"})).error(),
              "Runtime and test roots must not claim the same import package: pkg");
    // Only tools was created, not tools/pkg, yet the clash over the last path segment is what gets
    // reported.
    EXPECT_EQ(validate_configured_roots(repository.path(), roots_configuration({"src"}, {"tests/pkg"}, {"tools/pkg"}))
                  .error(),
              "test and tooling roots must not claim the same import package: pkg");
}

}  // namespace
}  // namespace quorv::configuration
