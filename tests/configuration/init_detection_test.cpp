/*
 * Exercises the scan that proposes Python packages and SvelteKit projects for a repository without
 * configuration. The tests build small directory trees in a TempRepository, run
 * detect_analyzer_targets on them and compare package directories, web targets and the emptiness
 * flag. Further tests call the steps on their own: splitting test packages from runtime code,
 * recognising a SvelteKit directory and deriving a target name. Expected lists are compared in
 * order, so the ordering of results is part of what is checked.
 */
#include "configuration/init_detection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempRepository;

constexpr std::string_view kit_manifest = "{\"devDependencies\": {\"@sveltejs/kit\": \"^2.5.0\"}}";

// Creates what the tests treat as a complete SvelteKit project: manifest, Svelte config,
// TypeScript config and src/routes. Tests that need a defective project start from this and
// replace or remove one part, so a change here affects the negative cases too.
void write_sveltekit_project(const TempRepository& repository, const std::string& directory,
                             std::string_view manifest = kit_manifest) {
    // An empty directory means the repository itself and must not yield a lone "/": joining an
    // absolute path to the root would replace the root, and the files would be written outside the
    // temporary repository.
    const std::string prefix = directory.empty() ? "" : directory + "/";
    repository.write(prefix + "package.json", manifest);
    repository.write(prefix + "svelte.config.js", "export default {};\n");
    repository.write(prefix + "tsconfig.json", "{}");
    repository.mkdir(prefix + "src/routes");
}

// Keeps the order of web_targets, so that names can be matched by position with the result of
// roots_of.
std::vector<std::string> names_of(const InitDetection& detection) {
    std::vector<std::string> names;
    for (const auto& target : detection.web_targets) names.push_back(target.name);
    return names;
}

std::vector<std::string> roots_of(const InitDetection& detection) {
    std::vector<std::string> roots;
    for (const auto& target : detection.web_targets) roots.push_back(target.root);
    return roots;
}

// A package below another package's directory is left out even when a plain directory lies between
// them, as with src/app/loose/deep. The expected list is in path order, not in the order of
// creation.
TEST(DetectAnalyzerTargets, FindsTopLevelPackagesOnly) {
    TempRepository repository;
    repository.write("src/app/__init__.py", "");
    repository.write("src/app/sub/__init__.py", "");         // sub-package
    repository.write("src/app/loose/deep/__init__.py", "");  // below another package dir
    repository.write("tools/__init__.py", "");
    repository.write("tests/__init__.py", "");
    repository.write("venv/lib/site/__init__.py", "");  // skipped directory
    repository.write("build/gen/__init__.py", "");
    repository.write("docs/examples/demo/__init__.py", "");  // examples count for Python
    const InitDetection detection = detect_analyzer_targets(repository.path());
    EXPECT_THAT(detection.python_package_dirs, ElementsAre("docs/examples/demo", "src/app", "tests", "tools"));
    EXPECT_FALSE(detection.empty_repository);
    EXPECT_THAT(detection.web_targets, IsEmpty());
}

// Modules lying directly in src/poetry make that directory the proposal, and it replaces config
// and console beneath it. lib has no modules of its own, so its package is listed separately.
// setup.py beside tool does not have the same effect on the repository root.
TEST(DetectAnalyzerTargets, NamespacePackageWithModulesIsProposedWhole) {
    TempRepository repository;
    repository.write("src/poetry/factory.py", "");  // modules of the namespace package itself
    repository.write("src/poetry/config/__init__.py", "");
    repository.write("src/poetry/console/__init__.py", "");
    repository.write("lib/plain/__init__.py", "");  // lib holds packages only
    repository.write("setup.py", "");               // the repository is no namespace package
    repository.write("tool/__init__.py", "");
    EXPECT_THAT(detect_analyzer_targets(repository.path()).python_package_dirs,
                ElementsAre("lib/plain", "src/poetry", "tool"));
}

// Covers the two steps that follow detection: proposed_test_roots picks the test directories, and
// runtime_package_directories takes the detected packages and drops those at or below these roots.
TEST(DetectAnalyzerTargets, TestPackagesAndWhatLiesBeneathThemAreNoRuntimeCode) {
    struct Case {
        std::vector<std::string> detected;
        std::vector<std::string> tests;
        std::vector<std::string> runtime;
    };
    // The first case puts tests ahead of sub/tests although detection lists them the other way
    // round. In the second, tests is proposed without being a detected package itself, because two
    // packages lie beneath it. The third shows that a whole path segment has to be "tests":
    // contests, tests_data and app_tests stay runtime code.
    const std::vector<Case> cases{
        {{"app", "sub/tests", "tests"}, {"tests", "sub/tests"}, {"app"}},
        {{"app", "tests/test_apps/blueprint", "tests/test_apps/cli"}, {"tests"}, {"app"}},
        {{"contests", "tests_data", "app_tests"}, {}, {"contests", "tests_data", "app_tests"}},
    };
    for (const Case& c : cases) {
        const InitDetection detection{c.detected, {}, false};
        const std::vector<std::string> tests = proposed_test_roots(detection);
        EXPECT_EQ(tests, c.tests);
        EXPECT_EQ(runtime_package_directories(detection, tests), c.runtime);
    }
}

// The path relative to the repository is empty here, so one empty entry means a package was found,
// unlike an empty list. The inner package lies below it and is not listed.
TEST(DetectAnalyzerTargets, PackageInTheRepositoryItselfIsTheEmptyText) {
    TempRepository repository;
    repository.write("__init__.py", "");
    repository.write("inner/__init__.py", "");
    EXPECT_THAT(detect_analyzer_targets(repository.path()).python_package_dirs, ElementsAre(""));
}

// One repository is filled step by step and scanned again after additions, so each expectation
// builds on the files written before it.
TEST(DetectAnalyzerTargets, EmptinessCountsPythonFilesWithoutPackages) {
    TempRepository repository;
    EXPECT_TRUE(detect_analyzer_targets(repository.path()).empty_repository);
    repository.write("node_modules/x/setup.py", "");  // not scanned
    repository.write("README.md", "");
    EXPECT_TRUE(detect_analyzer_targets(repository.path()).empty_repository);
    // A single script ends the emptiness although it belongs to no package, so empty_repository
    // cannot be derived from an empty package list.
    repository.write("scripts/run.py", "");
    const InitDetection detection = detect_analyzer_targets(repository.path());
    EXPECT_FALSE(detection.empty_repository);
    EXPECT_THAT(detection.python_package_dirs, IsEmpty());
}

// The link has a .py name and a regular file as its target, yet the repository still counts as
// empty.
TEST(DetectAnalyzerTargets, LinkedPythonFilesDoNotCount) {
    TempRepository repository;
    repository.write("elsewhere.txt", "");
    fs::create_symlink(repository.path() / "elsewhere.txt", repository.path() / "link.py");
    EXPECT_TRUE(detect_analyzer_targets(repository.path()).empty_repository);
}

// Names are given out in the order of the roots, not in the order of creation. The repository
// itself becomes web and apps/site becomes site; "Site!" also reduces to site and gets the suffix
// -2. The last directory reduces to nothing, falls back to web, and becomes web-2 because web is
// taken.
TEST(DetectAnalyzerTargets, NamesSvelteKitProjectsUniquely) {
    TempRepository repository;
    write_sveltekit_project(repository, "apps/site");
    write_sveltekit_project(repository, "packages/Site!");
    write_sveltekit_project(repository, "");
    write_sveltekit_project(repository, "ui/\xc3\xa9");  // maps to an empty name
    // Makes apps/site the one target with a test directory. Its entry is relative to the target's
    // root, hence "tests" and not "apps/site/tests".
    repository.mkdir("apps/site/tests");
    const InitDetection detection = detect_analyzer_targets(repository.path());
    EXPECT_THAT(roots_of(detection), ElementsAre(".", "apps/site", "packages/Site!", "ui/\xc3\xa9"));
    EXPECT_THAT(names_of(detection), ElementsAre("web", "site", "site-2", "web-2"));
    EXPECT_EQ(detection.web_targets[1].tests, std::vector<std::string>{"tests"});
    EXPECT_THAT(detection.web_targets[0].tests, IsEmpty());
    // Comparing whole blocks ties detection to sveltekit_target_block: for the same name, root and
    // tests, both must give an equal target.
    EXPECT_EQ(detection.web_targets[1], sveltekit_target_block("site", "apps/site", {"tests"}));
}

// A repository whose sole package is tests gets no Python target, so a web project in the
// directory python may keep that name. Once app exists the name is taken and the web target moves
// to python-2.
TEST(DetectAnalyzerTargets, PythonNameIsReservedOnlyByARealPythonTarget) {
    TempRepository repository;
    write_sveltekit_project(repository, "python");
    repository.write("tests/__init__.py", "");
    EXPECT_THAT(names_of(detect_analyzer_targets(repository.path())), ElementsAre("python"));
    repository.write("app/__init__.py", "");
    EXPECT_THAT(names_of(detect_analyzer_targets(repository.path())), ElementsAre("python-2"));
}

// Each project is complete, so its location alone keeps it out. This differs from the Python scan,
// which does report a package below docs/examples.
TEST(DetectAnalyzerTargets, SkipsExampleAndDependencyDirectoriesForSvelteKit) {
    TempRepository repository;
    write_sveltekit_project(repository, "examples/kit");
    write_sveltekit_project(repository, "web/node_modules/pkg");
    write_sveltekit_project(repository, "fixtures");
    EXPECT_THAT(detect_analyzer_targets(repository.path()).web_targets, IsEmpty());
}

struct CandidateCase {
    const char* name;
    const char* manifest;
    bool expected;
};

void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

class SvelteKitManifest : public testing::TestWithParam<CandidateCase> {};

// The other project files are the same for each case, so the result depends on the manifest text
// alone.
TEST_P(SvelteKitManifest, NeedsANonBlankKitDependency) {
    TempRepository repository;
    write_sveltekit_project(repository, "web", GetParam().manifest);
    EXPECT_EQ(is_sveltekit_directory(repository.path(), repository.path() / "web"), GetParam().expected);
}

// A blank entry under dependencies does not end the search, as dev_after_blank finds the version
// in devDependencies. A version that is not a string, a dependency list that is no object and
// broken JSON all give false and not an error.
INSTANTIATE_TEST_SUITE_P(
    Manifests, SvelteKitManifest,
    testing::Values(CandidateCase{"dependencies", "{\"dependencies\": {\"@sveltejs/kit\": \"2\"}}", true},
                    CandidateCase{"dev_after_blank",
                                  "{\"dependencies\": {\"@sveltejs/kit\": \" \"},"
                                  "\"devDependencies\": {\"@sveltejs/kit\": \"2\"}}",
                                  true},
                    CandidateCase{"blank", "{\"devDependencies\": {\"@sveltejs/kit\": \" \\t\"}}", false},
                    CandidateCase{"number", "{\"devDependencies\": {\"@sveltejs/kit\": 2}}", false},
                    CandidateCase{"not_object", "{\"dependencies\": [\"@sveltejs/kit\"]}", false},
                    CandidateCase{"other_package", "{\"dependencies\": {\"svelte\": \"5\"}}", false},
                    CandidateCase{"invalid_json", "{\"dependencies\": ", false}));

// Changes one project in steps, with a positive check at the start and after the config swap, so
// that a later false comes from the latest change and not from an incomplete project.
TEST(IsSvelteKitDirectory, NeedsRealSourceDirectoryAndTypeScriptOrJavaScriptConfig) {
    TempRepository repository;
    write_sveltekit_project(repository, "web");
    const fs::path web = repository.path() / "web";
    EXPECT_TRUE(is_sveltekit_directory(repository.path(), web));

    fs::remove(web / "tsconfig.json");
    EXPECT_FALSE(is_sveltekit_directory(repository.path(), web));
    // jsconfig.json stands in for the removed tsconfig.json; one of the two is enough.
    repository.write("web/jsconfig.json", "{}");
    EXPECT_TRUE(is_sveltekit_directory(repository.path(), web));

    // The real directory has to go first, because creating a link under a name that already exists
    // throws.
    fs::remove_all(web / "src");
    repository.mkdir("real-src");
    fs::create_directory_symlink(repository.path() / "real-src", web / "src");
    EXPECT_FALSE(is_sveltekit_directory(repository.path(), web));
}

// The link leads to a valid manifest inside the same repository, so the refusal is due to the link
// itself and not to its content or to a target outside.
TEST(IsSvelteKitDirectory, LinkedManifestIsRefused) {
    TempRepository repository;
    write_sveltekit_project(repository, "web");
    repository.write("manifest.json", kit_manifest);
    fs::remove(repository.path() / "web/package.json");
    fs::create_symlink(repository.path() / "manifest.json", repository.path() / "web/package.json");
    EXPECT_FALSE(is_sveltekit_directory(repository.path(), repository.path() / "web"));
}

// Only the path matters here, as the apps directory is not created. My_Shop.v2 becomes my_shop-v2:
// letters are lowered, the underscore stays and the dot turns into a hyphen. The repository itself
// has root "." and the name web, and a directory outside it gives no proposal.
TEST(ProposeWebTarget, NamesFromTheLastSegment) {
    TempRepository repository;
    EXPECT_EQ(propose_web_target(repository.path(), repository.path() / "apps" / "My_Shop.v2")->name, "my_shop-v2");
    EXPECT_EQ(propose_web_target(repository.path(), repository.path())->root, ".");
    EXPECT_EQ(propose_web_target(repository.path(), repository.path())->name, "web");
    EXPECT_FALSE(propose_web_target(repository.path(), repository.path().parent_path()));
}

}  // namespace
}  // namespace quorv::configuration
