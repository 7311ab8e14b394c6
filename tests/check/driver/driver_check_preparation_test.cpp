/*
 * Prepares checks in small fixture repositories and looks at the targets, source files, identities
 * and error messages that come out. Each test writes a quorv.toml and some sources, then calls
 * prepare_in(), which runs prepare_check_targets() from inside the repository. The tests cover
 * both ways to narrow a check, by target names and by positional paths. They also hold that a
 * failing identity ends the preparation even when the cache is off.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/prepared_check.hpp"

namespace quorv::check {
namespace {

using ::testing::ElementsAre;
using testing::FixtureRepository;
using testing::WorkingDirectory;

// The two targets differ only in name and directory. Their roots are relative to the target's own
// root, so "src" means api/src for one and web/src for the other.
constexpr const char* two_targets =
    "[targets.api]\nanalyzer = \"python\"\nroot = \"api\"\nroots = [\"src\"]\n\n"
    "[targets.web]\nanalyzer = \"python\"\nroot = \"web\"\nroots = [\"src\"]\n";

support::Result<PreparedCheck> prepare_in(const FixtureRepository& repository, reporting::CheckOptions options,
                                          std::optional<std::set<std::string>> names = std::nullopt) {
    // prepare_check_targets() is given no path, so the working directory has to tell it which
    // repository to use. The object needs a name: an unnamed temporary would be gone before the
    // call below.
    WorkingDirectory inside(repository.root());
    return prepare_check_targets(options, names);
}

TEST(DriverCheckPreparation, PreparesEveryTargetInConfigurationOrder) {
    FixtureRepository repository;
    repository.write("quorv.toml", two_targets);
    repository.write("api/src/b.py", "");
    repository.write("web/src/a.py", "");
    reporting::CheckOptions options;
    options.cache = false;
    auto prepared = prepare_in(repository, options);
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_EQ(prepared->targets.size(), 2u);
    EXPECT_EQ(prepared->repository_root, repository.root());
    EXPECT_EQ(prepared->targets[0].target_root, repository.root() / "api");
    // This path is relative to the target root, while repository_path in the run-wide list below
    // keeps the web/ prefix.
    EXPECT_EQ(prepared->targets[1].source_files.front().path, "src/a.py");
    // No ownership roots are declared, so the plain roots take their place, labelled with the
    // setting they came from.
    EXPECT_THAT(prepared->targets[1].resolved_ownership_roots,
                ElementsAre(analysis::ResolvedOwnershipRoot{"src", "roots[0]"}));
    // The run-wide list joins the files of the targets in configuration order, api before web.
    std::vector<std::string> run_files;
    for (const auto& file : prepared->source_files) run_files.push_back(file.target_name + ":" + file.repository_path);
    EXPECT_THAT(run_files, ElementsAre("api:api/src/b.py", "web:web/src/a.py"));
    EXPECT_FALSE(prepared->cache_enabled);
    EXPECT_TRUE(prepared->unrestricted);
    // Without the cache a target's identity keys nothing and is left out.
    EXPECT_EQ(prepared->targets[0].identity, "");

    options.cache = true;
    auto cached = prepare_in(repository, options);
    ASSERT_TRUE(cached) << cached.error();
    EXPECT_TRUE(cached->cache_enabled);
    // A SHA-256 digest as hex text has 64 characters.
    EXPECT_EQ(cached->identity.size(), 64u);
    EXPECT_EQ(cached->targets[0].identity.size(), 64u);
    EXPECT_NE(cached->targets[0].identity, cached->targets[1].identity);
}

// The identity's failures end a check with or without the cache, also where
// the source walk never looks: in a directory the analyzer ignores, through
// a link, in a stub file that is no source.
TEST(DriverCheckPreparation, IdentityFailuresEndTheCheckWithOrWithoutTheCache) {
    // The link is null where a case needs none. In the messages {root} stands for the repository
    // path, which is known only once the repository exists.
    struct Case {
        const char* name;
        const char* analyzer_keys;
        const char* bad_file;
        const char* link;
        const char* message;
    };
    constexpr const char* python = "analyzer = \"python\"\n";
    constexpr const char* typescript =
        "analyzer = \"typescript\"\nselect = [\"QPTS\"]\nrule_packs = [\"typescript\"]\n";
    // In the link case the message names the path through the link, src/shared/bad.pyi, not
    // shared/bad.pyi where the file really lies.
    const Case cases[] = {
        {"stub among the sources", python, "src/app/bad.pyi", nullptr,
         "Could not fingerprint Python support file {root}/src/app/bad.pyi: stream did not contain valid UTF-8"},
        {"stub in an ignored directory", typescript, "src/node_modules/bad.pyi", nullptr,
         "Could not fingerprint Python support file {root}/src/node_modules/bad.pyi: stream did not contain valid "
         "UTF-8"},
        {"stub behind a directory link", typescript, "shared/bad.pyi", "src/shared",
         "Could not fingerprint Python support file {root}/src/shared/bad.pyi: stream did not contain valid UTF-8"},
        {"project file", python, "pyproject.toml", nullptr,
         "Could not fingerprint project input {root}/pyproject.toml: stream did not contain valid UTF-8"},
    };
    for (const Case& test : cases) {
        FixtureRepository repository;
        repository.write("quorv.toml",
                         std::string("[targets.t]\n") + test.analyzer_keys + "root = \".\"\nroots = [\"src\"]\n");
        // A source for each analyzer, so that whichever one a case configures has a file to check.
        repository.write("src/app/main.py", "");
        repository.write("src/app/main.ts", "export const x = 1;\n");
        repository.write(test.bad_file, "\xff\xfe");
        // Made after the writes above, because they create the src directory the link is placed
        // in.
        if (test.link)
            std::filesystem::create_directory_symlink(repository.root() / "shared", repository.root() / test.link);
        std::string expected = test.message;
        // 6 is the length of "{root}".
        expected.replace(expected.find("{root}"), 6, repository.root().string());
        // The message must be the same both ways. If the identity were skipped without the cache,
        // turning the cache off would let a check pass that fails with it.
        for (const bool cache : {true, false}) {
            reporting::CheckOptions options;
            options.cache = cache;
            auto prepared = prepare_in(repository, options);
            ASSERT_FALSE(prepared) << test.name << (cache ? ", cache" : ", no cache");
            EXPECT_EQ(prepared.error(), expected) << test.name << (cache ? ", cache" : ", no cache");
        }
    }
}

// Naming one target of two keeps only that one and marks the check as restricted.
TEST(DriverCheckPreparation, TargetNamesRestrictTheTargets) {
    FixtureRepository repository;
    repository.write("quorv.toml", two_targets);
    repository.write("api/src/b.py", "");
    repository.write("web/src/a.py", "");
    auto prepared = prepare_in(repository, {}, std::set<std::string>{"web"});
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_EQ(prepared->targets.size(), 1u);
    EXPECT_EQ(prepared->targets[0].configuration.target_name, "web");
    EXPECT_FALSE(prepared->unrestricted);

    // This configuration has no [targets] tables, so the name "web" matches nothing. That is an
    // error, not a check of zero targets that would seem to pass.
    FixtureRepository legacy;
    legacy.write("quorv.toml", "roots = [\"src\"]\n");
    legacy.write("src/a.py", "");
    auto none = prepare_in(legacy, {}, std::set<std::string>{"web"});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No analyzer targets were selected.");
}

TEST(DriverCheckPreparation, PositionalPathsReplaceTheRootsOfOneTarget) {
    FixtureRepository repository;
    repository.write("quorv.toml", two_targets);
    repository.write("web/src/app/x.py", "");
    repository.write("web/src/other.py", "");
    reporting::CheckOptions options;
    options.paths = {"web/src/app/x.py"};
    // The path lies in web alone, but the target is not worked out from it: with two targets
    // selected the call fails.
    auto both = prepare_in(repository, options);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(), "Positional paths require exactly one selected target; use --target TARGET.");

    options.target = "web";
    auto prepared = prepare_in(repository, options);
    ASSERT_TRUE(prepared) << prepared.error();
    // The path is given relative to the repository and becomes relative to the target:
    // web/src/app/x.py turns into src/app/x.py.
    EXPECT_THAT(prepared->targets[0].configuration.roots, ElementsAre("src/app/x.py"));
    // web/src/other.py is below the configured root and is still left out, so the path replaces
    // the roots and is not added to them.
    ASSERT_EQ(prepared->targets[0].source_files.size(), 1u);
    EXPECT_EQ(prepared->targets[0].source_files[0].repository_path, "web/src/app/x.py");
}

}  // namespace
}  // namespace quorv::check
