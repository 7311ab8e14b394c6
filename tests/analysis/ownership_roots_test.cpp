/*
 * Pins down how ownership roots are resolved against a small repository written to disk: which
 * declaration wins a directory, which declarations are rejected and with what exact message, and
 * what applies when none are declared. Each expected root pairs a directory with a label naming
 * its source, either the declaration's index and text or the runtime root's index. ElementsAre
 * also fixes the order of the results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/ownership_roots.hpp"
#include "check/driver_fixture.hpp"

namespace quorv::analysis {
namespace {

using check::testing::FixtureRepository;
using ::testing::ElementsAre;

// Fixes the Python analyzer and, unless a test says otherwise, the single runtime root "src", so a
// test varies only its declarations.
support::Result<std::vector<ResolvedOwnershipRoot>> resolve(const FixtureRepository& repository,
                                                            std::vector<std::string> declarations,
                                                            std::vector<std::string> runtime_roots = {"src"}) {
    return resolve_ownership_roots(repository.root(), model::Analyzer::Python, declarations, runtime_roots);
}

TEST(DriverOwnershipRoots, MoreSpecificDeclarationWinsItsDirectory) {
    FixtureRepository repository;
    repository.write("src/a/x.py", "");
    repository.write("src/b/y.py", "");
    // Both declarations match src/a, and the literal one takes it although it comes second. The
    // wildcard keeps src/b, so neither is left unused.
    auto roots = resolve(repository, {"src/*", "src/a"});
    ASSERT_TRUE(roots) << roots.error();
    EXPECT_THAT(*roots, ElementsAre(ResolvedOwnershipRoot{"src/a", "ownership_roots[1] (src/a)"},
                                    ResolvedOwnershipRoot{"src/b", "ownership_roots[0] (src/*)"}));
}

TEST(DriverOwnershipRoots, SpecificityCountsLiteralSegmentsCharactersAndWildcards) {
    EXPECT_EQ(pattern_specificity("src/*"), (PatternSpecificity{1, 3, 1}));
    EXPECT_EQ(pattern_specificity("src/a"), (PatternSpecificity{2, 4, 0}));
    EXPECT_EQ(pattern_specificity("src/[ab]"), (PatternSpecificity{1, 5, 2}));
}

TEST(DriverOwnershipRoots, DeclarationErrors) {
    FixtureRepository repository;
    // Each directory supports one kind of failure: src/main holds a Python file, so only its name
    // can be at fault; src/empty holds only a text file; other lies outside "src"; and the one
    // file of src/deep sits in its inner directory.
    repository.write("src/a/x.py", "");
    repository.write("src/main/m.py", "");
    repository.write("src/empty/readme.txt", "");
    repository.write("other/z.py", "");
    repository.write("src/deep/inner/w.py", "");
    struct Case {
        std::vector<std::string> declarations;
        std::string error;
    };
    // An unclosed brace is reported as a pattern without matches, not as a syntax error of its
    // own. In the last case src/deep/inner claims the only file, which leaves src/deep with
    // nothing to own.
    const std::vector<Case> cases{
        {{"src/a", "src/a"}, "Ownership root has equal-specificity declarations for src/a: src/a, src/a"},
        {{"src/nothing"}, "Configured ownership root pattern matched no directories: src/nothing"},
        {{"src/{a"}, "Configured ownership root pattern matched no directories: src/{a"},
        {{"other"}, "Configured ownership root must resolve beneath a runtime root: other"},
        {{"src/main"}, "Configured ownership root crosses a role directory: src/main"},
        {{"src/empty"}, "Configured ownership root contains no analyzable files: src/empty"},
        {{"src/deep", "src/deep/inner"}, "Configured ownership root is unused: src/deep"},
    };
    for (const Case& entry : cases) {
        auto roots = resolve(repository, entry.declarations);
        // The expected error is streamed to tell which case failed. The assertion also guards the
        // error() call below, and ends the whole test if a case resolves after all.
        ASSERT_FALSE(roots) << entry.error;
        EXPECT_EQ(roots.error(), entry.error);
    }
}

TEST(DriverOwnershipRoots, EquallySpecificPatternsTie) {
    FixtureRepository repository;
    repository.write("src/a/x.py", "");
    // Each pattern has one literal segment, three characters and one wildcard, so nothing ranks
    // one above the other. The message lists them in declaration order.
    auto roots = resolve(repository, {"src/*", "src/?"});
    ASSERT_FALSE(roots);
    EXPECT_EQ(roots.error(), "Ownership root has equal-specificity declarations for src/a: src/*, src/?");
}

TEST(DriverOwnershipRoots, DeclarationLosingEveryDirectoryIsUnused) {
    FixtureRepository repository;
    repository.write("src/a/x.py", "");
    auto roots = resolve(repository, {"src/*", "src/a"});
    ASSERT_FALSE(roots);
    EXPECT_EQ(roots.error(), "Configured ownership root declaration is unused: src/*");
}

TEST(DriverOwnershipRoots, DefaultsWithoutDeclarations) {
    FixtureRepository repository;
    // Nothing is written to the repository, so these defaults come from the root texts alone and
    // do not require the directories to exist.
    auto python =
        resolve_ownership_roots(repository.root(), model::Analyzer::Python, {}, std::vector<std::string>{"src", "lib"});
    ASSERT_TRUE(python);
    EXPECT_THAT(*python,
                ElementsAre(ResolvedOwnershipRoot{"src", "roots[0]"}, ResolvedOwnershipRoot{"lib", "roots[1]"}));
    // Svelte defaults to the lib directory beneath each root, and "." adds no prefix: the result
    // is "lib", not "./lib". Python takes the root itself, and Rust gets no default at all.
    auto svelte =
        resolve_ownership_roots(repository.root(), model::Analyzer::Svelte, {}, std::vector<std::string>{".", "app"});
    ASSERT_TRUE(svelte);
    EXPECT_THAT(*svelte,
                ElementsAre(ResolvedOwnershipRoot{"lib", "roots[0]"}, ResolvedOwnershipRoot{"app/lib", "roots[1]"}));
    auto rust = resolve_ownership_roots(repository.root(), model::Analyzer::Rust, {}, std::vector<std::string>{"src"});
    ASSERT_TRUE(rust);
    EXPECT_TRUE(rust->empty());
}

TEST(DriverOwnershipRoots, RootTextsAreComparedInTheirPlainForm) {
    FixtureRepository repository;
    repository.write("src/a/x.py", "");
    // Two spellings of "src" give two entries, each with its own index, so equal roots are not
    // merged. "lib/../src/a" is reduced to "src/a" although no lib directory was written.
    auto python = resolve_ownership_roots(repository.root(), model::Analyzer::Python, {},
                                          std::vector<std::string>{"./src", "src/", "lib/../src/a", "."});
    ASSERT_TRUE(python);
    EXPECT_THAT(*python,
                ElementsAre(ResolvedOwnershipRoot{"src", "roots[0]"}, ResolvedOwnershipRoot{"src", "roots[1]"},
                            ResolvedOwnershipRoot{"src/a", "roots[2]"}, ResolvedOwnershipRoot{".", "roots[3]"}));
    // Keeps only the first "src", since the other entries contain the file as well. The lookup
    // returns a pointer into the given roots, so the test compares addresses.
    const std::vector<ResolvedOwnershipRoot> defaults(python->begin(), python->begin() + 1);
    EXPECT_EQ(find_ownership_root("src/a/x.py", defaults), &defaults[0]);
    auto svelte =
        resolve_ownership_roots(repository.root(), model::Analyzer::Svelte, {}, std::vector<std::string>{"./"});
    ASSERT_TRUE(svelte);
    EXPECT_THAT(*svelte, ElementsAre(ResolvedOwnershipRoot{"lib", "roots[0]"}));
    // Compared as raw text, "src/a" would not lie beneath "./src"; the declaration resolves only
    // if the runtime root is reduced first.
    for (const char* runtime_root : {"./src", "src/"}) {
        auto declared = resolve(repository, {"src/a"}, {runtime_root});
        ASSERT_TRUE(declared) << runtime_root << ": " << declared.error();
        EXPECT_THAT(*declared, ElementsAre(ResolvedOwnershipRoot{"src/a", "ownership_roots[0] (src/a)"}));
    }
}

}  // namespace
}  // namespace quorv::analysis
