/*
 * Exercises the Rust checks from the classification of single files up to a full run over a small
 * workspace on disk. WorkspaceFixture writes the files, run_rust_checks loads them and returns
 * either findings with facts or an error, and lines() shortens the findings to strings for
 * comparison. The tests separate two outcomes: faults in the checked sources become findings,
 * while bad ownership roots, bad rule options or a missing repository root end the run with an
 * error. The order of findings is part of what is compared. The last test calls
 * check_crate_manifest directly, with a crate and a policy built by hand.
 */
#include "rust_rules/run_rust_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust/path_texts.hpp"
#include "rust/rust_workspace_fixture.hpp"
#include "rust_rules/orchestration/rust_rules_run.hpp"

namespace quorv::rust_rules {
namespace {

using rust::testing::package_manifest;
using rust::testing::workspace_manifest;
using rust::testing::WorkspaceFixture;

// Gives "code path:line message", with "-" for a finding that has no line, and leaves the
// remediation out. The order is kept as received, so the comparisons also test the sorting done by
// the checks.
std::vector<std::string> lines(const std::vector<rust::RustFinding>& findings) {
    std::vector<std::string> out;
    for (const rust::RustFinding& finding : findings)
        out.push_back(finding.code + " " + rust::path_components_text(finding.path) + ":" +
                      (finding.line ? std::to_string(*finding.line) : "-") + " " + finding.message);
    return out;
}

// The two classifiers are asked separately about the same file. source_file_kind answers
// plain_module for test files too, so it cannot tell a test from an ordinary module;
// test_kind_of_source_file does that and gives nullopt for the rest.
TEST(RustFileKinds, SourceFilesAreClassifiedByPlaceAndName) {
    WorkspaceFixture fixture;
    fixture.write_all({{"src/tests.rs", ""},
                       {"src/tests/helpers.rs", ""},
                       {"src/tests/area/test_types.rs", ""},
                       {"src/other/tests/x.rs", ""},
                       {"src/plain/tests.rs", ""}});
    const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    const std::vector<rust::WorkspaceDependency> dependencies;
    // Test places count directly below the source root: src/tests.rs is a harness, but
    // src/plain/tests.rs and src/other/tests/x.rs are plain modules. Directory names are compared
    // whole, so src/binary/x.rs is not taken for an entry under src/bin. deep.rs is not written to
    // disk, yet it is a test_module because it lies under src/tests/.
    const struct {
        std::string path;
        std::optional<RustFileKind> test_kind;
        RustFileKind source_kind;
    } cases[] = {
        {"src/lib.rs", std::nullopt, RustFileKind::lib_entry},
        {"src/main.rs", std::nullopt, RustFileKind::bin_entry},
        {"src/bin/tool.rs", std::nullopt, RustFileKind::bin_entry},
        {"src/binary/x.rs", std::nullopt, RustFileKind::plain_module},
        {"src/a/mod.rs", std::nullopt, RustFileKind::mod_file},
        {"src/tests.rs", RustFileKind::test_harness, RustFileKind::plain_module},
        {"src/plain/tests.rs", std::nullopt, RustFileKind::plain_module},
        {"src/tests/helpers.rs", RustFileKind::test_helpers_file, RustFileKind::plain_module},
        {"src/tests/area/test_types.rs", RustFileKind::test_types_file, RustFileKind::plain_module},
        {"src/tests/area/deep.rs", RustFileKind::test_module, RustFileKind::plain_module},
        {"src/other/tests/x.rs", std::nullopt, RustFileKind::plain_module},
    };
    for (const auto& c : cases) {
        rust::RustSourceFile file;
        file.absolute_path = fixture.root() / c.path;
        file.path = c.path;
        const FileRuleContext context{fixture.root(), fixture.root() / "src", file, policy, dependencies, false};
        EXPECT_EQ(test_kind_of_source_file(context), c.test_kind) << c.path;
        EXPECT_EQ(source_file_kind(context), c.source_kind) << c.path;
    }
}

TEST(RustFileKinds, AnOuterTestsDirectoryChangesNothing) {
    WorkspaceFixture fixture;
    // Builds a trap above the repository root: the fixture has a tests.rs beside a tests/
    // directory, and the repository itself lies inside that directory. A classifier that looked at
    // the whole absolute path would take x.rs for a test module.
    fixture.write_all({{"tests.rs", ""}, {"tests/repo/src/x.rs", ""}});
    const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    const std::vector<rust::WorkspaceDependency> dependencies;
    rust::RustSourceFile file;
    file.absolute_path = fixture.root() / "tests/repo/src/x.rs";
    file.path = "src/x.rs";
    // Repository root and source root both start below the outer tests/ directory, so the part of
    // the path that counts is x.rs alone.
    const FileRuleContext context{
        fixture.root() / "tests/repo", fixture.root() / "tests/repo/src", file, policy, dependencies, false};
    EXPECT_EQ(test_kind_of_source_file(context), std::nullopt);
}

// A workspace with one crate whose module chain runs from lib.rs through billing to core. Two of
// its four Rust files do not parse, which lets tests see both findings and, when a setting is
// wrong, that an error takes their place.
class RustChecks : public ::testing::Test {
protected:
    WorkspaceFixture fixture;
    void SetUp() override {
        fixture.write_all({
            {"Cargo.toml", workspace_manifest("\"crates/app\"")},
            {"crates/app/Cargo.toml", package_manifest("app")},
            {"crates/app/src/lib.rs", "#![forbid(unsafe_code)]\npub mod billing;\n"},
            {"crates/app/src/billing/mod.rs", "pub mod core;\n"},
            {"crates/app/src/billing/core/mod.rs", "fn f( {\n// stray note\n"},
            {"crates/app/tests/it.rs", "fn broken( {\n}\nfn g( {\n"},
        });
    }
};

// The text rules still read a file the parser rejects.
TEST_F(RustChecks, UnparsableFilesGetOneFindingEachInPathOrder) {
    // The null pointer means no rule options are set, and the last argument is the list of
    // ownership roots, empty here.
    auto output = run_rust_checks(fixture.root(), nullptr, {}, {});
    // The streamed error() is evaluated only when the assertion fails, so it is not read from a
    // result that holds a value.
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(lines(output->findings),
              (std::vector<std::string>{
                  "RSH902 crates/app/src/billing/core/mod.rs:1 cannot parse Rust source: unexpected `{`",
                  "RSH002 crates/app/src/billing/core/mod.rs:2 standalone comments are not allowed",
                  "RSH902 crates/app/tests/it.rs:1 cannot parse Rust source: unexpected `{`"}));
    // Files that fail to parse stay in the facts: all four written Rust files are counted, not
    // just the two that parse.
    EXPECT_EQ(output->facts.files.size(), 4u);
}

TEST_F(RustChecks, OwnershipRootsMustLieInCargoSourcesAndBeUsed) {
    // Paths are compared by whole components: srcx is not beneath src, mainline is not the role
    // directory main, and corex does not match core. The unused roots are joined in the configured
    // order, mainline before corex, while billing is left out of that message because it has
    // files. The root "a" lies beneath no source root, yet the duplicate is what gets reported, so
    // that test comes first.
    const struct {
        std::vector<std::string> roots;
        std::string error;
    } cases[] = {
        {{"crates/app/srcx"}, "ownership root must resolve beneath a Cargo source root: crates/app/srcx"},
        {{"crates/app/src/main/x"}, "ownership root crosses a role directory: crates/app/src/main/x"},
        {{"crates/app/src/billing/_helpers"},
         "ownership root crosses a role directory: crates/app/src/billing/_helpers"},
        {{"crates/app/src/mainline", "crates/app/src/billing", "crates/app/src/billing/corex"},
         "ownership root is unused: crates/app/src/mainline, crates/app/src/billing/corex"},
        {{"a", "a"}, "ownership roots must not contain duplicates"},
    };
    for (const auto& c : cases) {
        auto output = run_rust_checks(fixture.root(), nullptr, {}, c.roots);
        ASSERT_FALSE(output) << c.error;
        EXPECT_EQ(output.error(), c.error);
    }
    // One ownership root may lie inside another, and the source root itself is allowed, as long as
    // each has source files below it.
    auto accepted = run_rust_checks(fixture.root(), nullptr, {}, {"crates/app/src", "crates/app/src/billing"});
    EXPECT_TRUE(accepted) << accepted.error();
}

// Without a readable manifest there are no source roots, so a configured
// ownership root ends the check instead of the manifest finding.
TEST(RustChecksWithoutManifest, OwnershipRootsEndTheCheck) {
    WorkspaceFixture fixture;
    fixture.write("crates/app/src/lib.rs", "pub mod billing;\n");
    auto without_roots = run_rust_checks(fixture.root(), nullptr, {}, {});
    ASSERT_TRUE(without_roots) << without_roots.error();
    // A missing manifest below an existing root is a finding, not an error, and has no line, hence
    // the "-".
    EXPECT_EQ(
        lines(without_roots->findings),
        std::vector<std::string>{"RSL901 Cargo.toml:- cannot read workspace manifest: No such file or directory"});
    auto with_roots = run_rust_checks(fixture.root(), nullptr, {}, {"crates/app/src"});
    ASSERT_FALSE(with_roots);
    EXPECT_EQ(with_roots.error(), "ownership root must resolve beneath a Cargo source root: crates/app/src");
}

TEST_F(RustChecks, RuleOptionErrorsEndTheCheck) {
    using Table = model::SettingValue::Table;
    // The option is refused because the rule does not declare it, whatever its value. The
    // fixture's parse errors would give findings, but the run returns the error in their place.
    const model::RuleOptionSettings options{{"QPRSR601", {Table{{"max_lines", {3}}}}}};
    auto output = run_rust_checks(fixture.root(), &options, {}, {});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), "Rule QPRSR601 does not declare option max_lines.");
    // A repository root that does not exist cannot be made canonical, so here the run ends with an
    // error, unlike the case of a root that merely lacks its manifest.
    auto missing = run_rust_checks(fixture.root() / "missing", nullptr, {}, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "could not canonicalize repository root: No such file or directory");
}

// Findings of loading and of the groups that sort alike keep the order they
// were met in: the workspace table, the loader's collection, the crate
// manifest.
TEST(RustChecksOrder, LoadingFindingsComeBeforeTheGroupsOfTheSameKey) {
    WorkspaceFixture fixture;
    // The repository sits in a subdirectory so that "../outside" leads to a real package beyond
    // its root. "../esc" is not written at all, and its finding is expected all the same.
    fixture.write_all({
        {"repo/Cargo.toml",
         "[workspace]\nmembers = []\n[workspace.dependencies]\nesc = { path = \"../esc\" }\n"
         "[package]\nname = \"root\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"
         "[dependencies]\noutside = { path = \"../outside\" }\n"},
        {"repo/src/lib.rs", "pub fn f() {}\n"},
        {"outside/Cargo.toml", "[package]\nname = \"outside\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"},
        {"outside/src/lib.rs", "pub fn g() {}\n"},
    });
    auto output = run_rust_checks(fixture.root() / "repo", nullptr, {}, {});
    ASSERT_TRUE(output) << output.error();
    std::vector<std::string> found;
    // Keeps just the RSL306 findings, since other rules may report on this small package too. The
    // three kept ones share code, path and the absent line, so their order shows the order in
    // which they were met.
    for (const std::string& line : lines(output->findings))
        if (line.starts_with("RSL306")) found.push_back(line);
    // Fatal on purpose: the checks below index the first three entries.
    ASSERT_EQ(found.size(), 3u) << ::testing::PrintToString(lines(output->findings));
    EXPECT_EQ(found[0], "RSL306 Cargo.toml:- path dependency esc escapes its manifest directory");
    // Only the start of the loader's text is fixed here. That it differs from the third entry
    // shows two separate findings about the same dependency, not one that is repeated.
    EXPECT_TRUE(found[1].starts_with("RSL306 Cargo.toml:- path dependency outside ")) << found[1];
    EXPECT_NE(found[1], found[2]);
    EXPECT_EQ(found[2], "RSL306 Cargo.toml:- path dependency outside escapes its manifest directory");
}

TEST(RustCrateManifest, LintPolicyDependenciesAndToolingPackages) {
    const std::string inherited = "[package]\nname = \"app\"\n[lints]\nworkspace = true\n";
    // In the third case "true" is a string and not the boolean, so the lints do not count as
    // inherited, and a branch does not pin a Git dependency. Findings are grouped by dependency:
    // both for alpha, then both for git_dep, which is read from a target-specific table. The
    // tooling path "crates" covers crates/app and so lifts the ban on syn. The broken manifest has
    // no tooling path and still gives just its parse error, so RSL301 is not reached.
    const struct {
        std::string manifest;
        std::vector<std::string> tooling_paths;
        std::vector<std::string> expected;
    } cases[] = {
        // The first forbidden package in the crate's dependency order is named, once.
        {inherited + "[dependencies]\nx = { workspace = true }\n",
         {},
         {"RSL301 crates/app/Cargo.toml:- crate depends on syn"}},
        {inherited, {"crates"}, {}},
        {"[package]\nname = \"app\"\n[lints]\nworkspace = \"true\"\n[dependencies]\nalpha = \"*\"\n"
         "[target.'cfg(unix)'.dependencies]\ngit_dep = { git = \"g\", branch = \"b\" }\n",
         {"crates"},
         {"RSL302 crates/app/Cargo.toml:- crate does not inherit the workspace lint policy",
          "RSL307 crates/app/Cargo.toml:- dependency alpha does not inherit workspace policy",
          "RSL304 crates/app/Cargo.toml:- dependency alpha uses a wildcard version",
          "RSL307 crates/app/Cargo.toml:- dependency git_dep does not inherit workspace policy",
          "RSL305 crates/app/Cargo.toml:- Git dependency git_dep is not pinned to a revision"}},
        {"[package\n", {}, {"RSL901 crates/app/Cargo.toml:- cannot parse crate manifest: "}},
    };
    for (const auto& c : cases) {
        WorkspaceFixture fixture;
        fixture.write("crates/app/Cargo.toml", c.manifest);
        rust::WorkspaceCrate crate;
        crate.manifest_dir = fixture.root() / "crates/app";
        // These dependencies are set by hand and do not occur in the manifest texts, so RSL301
        // must come from the crate and the other dependency findings from the manifest. syn comes
        // first here but last in the policy's list, and syn is the one named, so the crate's order
        // decides.
        crate.dependencies.push_back({"syn", "syn", {"normal"}, std::nullopt, false});
        crate.dependencies.push_back({"quote", "quote", {"normal"}, std::nullopt, false});
        rust::RustRulePolicy policy = rust::default_rust_rule_policy();
        policy.forbidden_tooling_packages = {"quote", "syn"};
        policy.tooling_paths = c.tooling_paths;
        const std::vector<rust::RustSourceFile> none;
        // In the loop below, an expected text that ends in ": " is compared as a prefix by cutting
        // the found line to its length. std::min keeps resize from padding a shorter line. The
        // index stays within both lists, so a missing or surplus finding is left for the final
        // comparison to report.
        std::vector<std::string> found = lines(check_crate_manifest({fixture.root(), crate, policy, none, false}));
        // The TOML reader words its own message.
        for (std::size_t index = 0; index < found.size() && index < c.expected.size(); ++index)
            if (c.expected[index].ends_with(": "))
                found[index].resize(std::min(found[index].size(), c.expected[index].size()));
        EXPECT_EQ(found, c.expected) << c.manifest;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
