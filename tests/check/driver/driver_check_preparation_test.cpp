#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/prepared_check.hpp"

namespace quorv::check {
namespace {

using ::testing::ElementsAre;
using testing::FixtureRepository;
using testing::WorkingDirectory;

constexpr const char* two_targets =
    "[targets.api]\nanalyzer = \"python\"\nroot = \"api\"\nroots = [\"src\"]\n\n"
    "[targets.web]\nanalyzer = \"python\"\nroot = \"web\"\nroots = [\"src\"]\n";

support::Result<PreparedCheck> prepare_in(const FixtureRepository& repository, reporting::CheckOptions options,
                                          std::optional<std::set<std::string>> names = std::nullopt) {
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
    EXPECT_EQ(prepared->targets[1].source_files.front().path, "src/a.py");
    EXPECT_THAT(prepared->targets[1].resolved_ownership_roots,
                ElementsAre(analysis::ResolvedOwnershipRoot{"src", "roots[0]"}));
    std::vector<std::string> run_files;
    for (const auto& file : prepared->source_files) run_files.push_back(file.target_name + ":" + file.repository_path);
    EXPECT_THAT(run_files, ElementsAre("api:api/src/b.py", "web:web/src/a.py"));
    EXPECT_FALSE(prepared->cache_enabled);
    EXPECT_TRUE(prepared->unrestricted);
    EXPECT_EQ(prepared->identity.size(), 64u);
    EXPECT_NE(prepared->targets[0].identity, prepared->targets[1].identity);
}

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
    auto both = prepare_in(repository, options);
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(), "Positional paths require exactly one selected target; use --target TARGET.");

    options.target = "web";
    auto prepared = prepare_in(repository, options);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_THAT(prepared->targets[0].configuration.roots, ElementsAre("src/app/x.py"));
    ASSERT_EQ(prepared->targets[0].source_files.size(), 1u);
    EXPECT_EQ(prepared->targets[0].source_files[0].repository_path, "web/src/app/x.py");
}

}  // namespace
}  // namespace quorv::check
