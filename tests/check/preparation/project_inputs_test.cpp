/*
 * Builds small repositories with a target in svc and checks which files count as project inputs,
 * in what order and with which fields. Most tests fill the fixture's configuration and call
 * collected(), which runs the collector and keeps only the repository-relative paths. The others
 * reach a layer lower, to the reading of one file, the directory walk or the discovery of custom
 * rules, where the collector's result would hide the detail under test.
 */
#include "check/preparation/project_inputs.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/custom_rule_inputs.hpp"
#include "check/preparation/target_sources.hpp"
#include "support/sha256.hpp"

namespace quorv::check {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the inputs, so a comparison with a literal list checks the sorting as well as
// the membership.
std::vector<std::string> repository_paths(const std::vector<analysis::ProjectInput>& inputs) {
    std::vector<std::string> paths;
    for (const analysis::ProjectInput& input : inputs) paths.push_back(input.repository_path);
    return paths;
}

class ProjectInputsTest : public ::testing::Test {
protected:
    testing::FixtureRepository repo;
    configuration::Configuration configuration;

    fs::path target_root() const { return repo.root() / "svc"; }

    // A failed collection is recorded as a test failure and then gives an empty list, so a test
    // that expects no paths still fails on an error.
    std::vector<std::string> collected(bool show_warnings = false) {
        auto inputs = collect_project_inputs(repo.root(), target_root(), configuration, show_warnings);
        EXPECT_TRUE(inputs) << inputs.error();
        return inputs ? repository_paths(*inputs) : std::vector<std::string>{};
    }
};

TEST_F(ProjectInputsTest, ReadsTheFileWithBothPathsAndItsDigest) {
    repo.write("svc/rules/check.txt", "rule\n");
    // The path goes into rules, up and back again. The expected fields hold the normalised
    // spelling, once absolute, once from the repository and once from the target.
    auto input = read_project_input(target_root() / "rules/../rules/check.txt", repo.root(), target_root());
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(input->absolute_path, target_root() / "rules/check.txt");
    EXPECT_EQ(input->repository_path, "svc/rules/check.txt");
    EXPECT_EQ(input->path, "rules/check.txt");
    EXPECT_EQ(input->contents, "rule\n");
    EXPECT_EQ(input->digest, support::sha256_hex("rule\n"));
    EXPECT_TRUE(input->present);
    EXPECT_TRUE(input->parents.empty());

    // This file lies inside the repository but outside svc, so it is the target's border that
    // decides, not the repository's.
    repo.write("elsewhere.txt", "");
    auto outside = read_project_input(repo.root() / "elsewhere.txt", repo.root(), target_root());
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "Rust project input escapes the target: " + (repo.root() / "elsewhere.txt").string());
    // A file that does not exist is an error here, not an input with present set to false.
    EXPECT_FALSE(read_project_input(target_root() / "missing.txt", repo.root(), target_root()));
}

TEST_F(ProjectInputsTest, RustTargetsTakeCargoFilesAndRustSourcesOutsideBuildOutput) {
    configuration.analyzer = model::Analyzer::Rust;
    repo.write("svc/Cargo.toml", "");
    repo.write("svc/Cargo.lock", "");
    repo.write("svc/src/lib.rs", "");
    repo.write("svc/crates/a/Cargo.toml", "");
    repo.write("svc/crates/a/notes.md", "");
    // Three Rust files that must not show up: one under the target's own build directory, one
    // under a nested crate's and one in version control data.
    repo.write("svc/target/debug/build.rs", "");
    repo.write("svc/crates/a/target/gen.rs", "");
    repo.write("svc/.git/hooks/x.rs", "");
    repo.write("shared/linked.rs", "");
    // One link to a file and one to a directory, both leading to linked.rs outside svc. Neither
    // src/link.rs nor src/shared/linked.rs is expected, so links are left out rather than
    // followed.
    fs::create_symlink(repo.root() / "shared/linked.rs", target_root() / "src/link.rs");
    fs::create_directory_symlink(repo.root() / "shared", target_root() / "src/shared");
    EXPECT_EQ(collected(), (std::vector<std::string>{"svc/Cargo.lock", "svc/Cargo.toml", "svc/crates/a/Cargo.toml",
                                                     "svc/src/lib.rs"}));
}

// The source walk's listings answer for the directories it listed: the walk
// takes the same files in the same order as one that lists them all itself,
// links, build output and version control left out alike.
TEST_F(ProjectInputsTest, TheSourceWalksListingsGiveTheSameWalk) {
    configuration.analyzer = model::Analyzer::Rust;
    configuration.root = "svc";
    configuration.roots = {"src", "crates"};
    for (const char* file : {"Cargo.toml", "src/lib.rs", "src/a/b/c.rs", "src/a/notes.md", "src/target/gen.rs",
                             "crates/a/Cargo.toml", "crates/a/src/x.rs", "crates/a/.git/x.rs", "tools/t.rs"})
        repo.write(std::string("svc/") + file, "");
    repo.write("shared/linked.rs", "");
    fs::create_symlink(repo.root() / "shared/linked.rs", target_root() / "src/a/link.rs");
    fs::create_directory_symlink(repo.root() / "shared", target_root() / "crates/shared");
    // The listings and the later walks must spell paths alike, even where the temporary directory
    // is itself reached through a link.
    const fs::path root = fs::canonical(target_root());
    auto sources = walk_target_sources(fs::canonical(repo.root()), root, configuration, {}, SourceDigests::Skipped);
    ASSERT_TRUE(sources) << sources.error();
    // With no listings, the two walks compared below would be the same call and the test would
    // prove nothing.
    ASSERT_FALSE(sources->listings.empty());

    // The first callback names the directories to skip, the second records each file as it is
    // reached. The result is left unsorted so that a change of order shows.
    auto walked = [&](std::span<const analysis::ListedDirectory> listings) {
        std::vector<std::string> taken;
        auto status = walk_plain_files(
            root, [](const fs::path& path) { return path.filename() == "target" || path.filename() == ".git"; },
            [&](const fs::path& file) -> support::Status {
                taken.push_back(file.string());
                return {};
            },
            "{}", listings);
        EXPECT_TRUE(status) << status.error();
        return taken;
    };
    const std::vector<std::string> listed = walked(sources->listings);
    EXPECT_EQ(listed, walked({}));
    // Nine files are written into svc; src/target/gen.rs and crates/a/.git/x.rs drop out, which
    // leaves seven. The walk itself does not filter by kind, so notes.md is among them.
    EXPECT_EQ(listed.size(), 7U);

    const fs::path repository = fs::canonical(repo.root());
    auto inputs = collect_rust_project_inputs(repository, root, sources->files, sources->listings);
    auto unlisted = collect_rust_project_inputs(repository, root, sources->files);
    ASSERT_TRUE(inputs) << inputs.error();
    ASSERT_TRUE(unlisted) << unlisted.error();
    EXPECT_EQ(repository_paths(*inputs), repository_paths(*unlisted));
    // The seven walked files without src/a/notes.md. tools/t.rs counts although tools is not one
    // of the configured roots.
    EXPECT_EQ(inputs->size(), 6U);
}

TEST_F(ProjectInputsTest, CustomRuleFilesOfTheTargetAreInputs) {
    configuration.analyzer = model::Analyzer::Typescript;
    repo.write("svc/rules/a.py", "");
    repo.write("svc/rules/b.txt", "");
    repo.write("svc/rules/sub/c.py", "");
    repo.write("svc/extra/check.txt", "");
    repo.write("svc/acme/rules/naming.py", "");
    repo.write("svc/acme/__init__.py", "");
    repo.write("outside/rule.py", "");
    // A directory gives its .py files, nested ones too, so b.txt is left out, while
    // extra/check.txt is taken because it is named itself. The entries that are missing or outside
    // the target add nothing and raise no error, and the second mention of rules/a.py must not
    // list it twice.
    configuration.rule_paths = {"rules", "extra/check.txt", "missing", "../outside", "rules/a.py"};
    // Dotted names are looked up as files below the target: acme.rules.naming leads to
    // acme/rules/naming.py. The package's __init__.py is an input as well, and installed.pkg,
    // which has no file here, is passed over.
    configuration.rule_modules = {"acme.rules.naming", "acme", "installed.pkg"};
    EXPECT_EQ(collected(), (std::vector<std::string>{"svc/acme/__init__.py", "svc/acme/rules/naming.py",
                                                     "svc/extra/check.txt", "svc/rules/a.py", "svc/rules/sub/c.py"}));

    auto discovered = discover_custom_rule_inputs(repo.root(), target_root(), configuration);
    ASSERT_TRUE(discovered);
    // Eight entries here against the five paths the collector returned above for the same
    // configuration.
    EXPECT_EQ(discovered->size(), 8u) << "duplicates are left to the collector";
}

TEST_F(ProjectInputsTest, CustomRuleTestsCountOnlyWhenTheirCoverageRuleCanReport) {
    repo.write("svc/rules/a.py", "");
    repo.write("svc/tests/test_rule.py", "");
    repo.write("svc/tests/data.json", "");
    const std::vector<std::string> rule_only{"svc/rules/a.py"};
    const std::vector<std::string> with_test{"svc/rules/a.py", "svc/tests/test_rule.py"};
    // The last member is a reference, so the two lists above must outlive the table.
    struct Case {
        const char* name;
        std::vector<std::string> select, warn, ignore;
        bool show_warnings;
        const std::vector<std::string>& expected;
    };
    // Selectors match by prefix: QFR covers QFR707, but QFR7070 is longer than the code and does
    // not. Ignoring works the same way, so QFR7 removes QFR707, and an empty ignore entry is a
    // prefix of every code and removes it too. A code in the warn list counts only when warnings
    // are shown. data.json is expected in no case.
    const Case cases[] = {
        {"selected family", {"QFR"}, {}, {}, false, with_test},
        {"selected exactly", {"QFR707"}, {}, {}, false, with_test},
        {"longer selector", {"QFR7070"}, {}, {}, false, rule_only},
        {"ignored family", {"QFR"}, {}, {"QFR7"}, false, rule_only},
        {"empty ignore entry", {"QFR"}, {}, {""}, false, rule_only},
        {"warning tier with --warn", {}, {"QFR707"}, {}, true, with_test},
        {"warning tier without --warn", {}, {"QFR707"}, {}, false, rule_only},
        {"not selected", {"QFA"}, {}, {}, true, rule_only},
    };
    configuration.analyzer = model::Analyzer::Svelte;
    configuration.rule_paths = {"rules"};
    configuration.tests = {"tests", "missing"};
    // All three selector lists are replaced on each pass, so no case sees those of the one before.
    for (const Case& c : cases) {
        configuration.select = c.select;
        configuration.warn = c.warn;
        configuration.ignore = c.ignore;
        EXPECT_EQ(collected(c.show_warnings), c.expected) << c.name;
    }

    // The last case left warn and ignore empty, so QFR alone would bring the test file in; the
    // empty result is due to the cleared rule paths.
    configuration.select = {"QFR"};
    configuration.rule_paths.clear();
    EXPECT_TRUE(collected().empty()) << "without custom rules there is nothing to cover";
}

// The analyzer keeps its default here. The same rule path, test directory and selector gave two
// inputs for the Svelte target above.
TEST_F(ProjectInputsTest, PythonTargetsHaveNone) {
    repo.write("svc/rules/a.py", "");
    repo.write("svc/tests/test_rule.py", "");
    configuration.rule_paths = {"rules"};
    configuration.tests = {"tests"};
    configuration.select = {"QFR"};
    EXPECT_TRUE(collected().empty());
}

}  // namespace
}  // namespace quorv::check
