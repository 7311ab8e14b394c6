/*
 * Exercises the step that turns init options and a detection result into an InitPlan, with a new
 * temporary repository for each planning test. The planner has four outcomes here: a package
 * scaffold when the detection is flagged empty, a fixed target for a preset, explicit targets once
 * a web target is detected, and legacy top-level keys otherwise. Planning also touches the disk,
 * so the tests check created files beside the returned plan, and the failure tests look for
 * leftovers too.
 */
#include "configuration/init_planning.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using reporting::InitOptions;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempRepository;

InitOptions yes_named(std::optional<std::string> name) {
    InitOptions options;
    options.yes = true;
    options.name = std::move(name);
    return options;
}

// The true flag is what sends the planner to the scaffold; every other detection in these tests
// sets it to false.
InitDetection empty_detection() { return InitDetection{{}, {}, true}; }

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct IdentifierCase {
    const char* name;
    const char* expected;  // "" for the error
};

void PrintTo(const IdentifierCase& c, std::ostream* out) { *out << c.name; }

class ProjectIdentifier : public testing::TestWithParam<IdentifierCase> {};

TEST_P(ProjectIdentifier, NormalizesOrRefuses) {
    auto identifier = normalize_project_identifier(GetParam().name);
    if (*GetParam().expected == '\0') {
        ASSERT_FALSE(identifier);
        EXPECT_EQ(identifier.error(),
                  std::string("Project name cannot be normalized to a Python identifier: ") + GetParam().name + ".");
    } else {
        ASSERT_TRUE(identifier) << identifier.error();
        EXPECT_EQ(*identifier, GetParam().expected);
    }
}

// Letters are lowered and a run of other characters becomes one underscore, so "  a -- b!" gives
// a_b with its ends trimmed. Underscores already inside a name stay doubled, as in a__b. Outer
// ones go, turning __init__ into init, yet 2fast gains a leading one because an identifier cannot
// start with a digit. Names with nothing usable left, such as --- or two accented letters, are
// errors.
INSTANTIATE_TEST_SUITE_P(Names, ProjectIdentifier,
                         testing::Values(IdentifierCase{"My-Package", "my_package"}, IdentifierCase{"2fast", "_2fast"},
                                         IdentifierCase{"a__b", "a__b"}, IdentifierCase{"My Tool", "my_tool"},
                                         IdentifierCase{"  a -- b!", "a_b"}, IdentifierCase{"a_\xc3\xa9x", "a_x"},
                                         IdentifierCase{"__init__", "init"}, IdentifierCase{"---", ""},
                                         IdentifierCase{"\xc3\xa9\xc3\xa8", ""}, IdentifierCase{"", ""}));

// The normalized name is used twice: in the src/my_tool root and as package_identifier.
TEST(PlanInitConfiguration, EmptyRepositoryGetsThePackageScaffold) {
    TempRepository repository;
    auto plan = plan_init_configuration(repository.path(), yes_named("My Tool"), empty_detection());
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(*plan, (InitPlan{{"src/my_tool"}, {"tests"}, {}, {}, "my_tool"}));
    EXPECT_TRUE(fs::is_regular_file(repository.path() / "src/my_tool/__init__.py"));
    // file_size throws on a missing path, so these lines check existence as well as emptiness.
    EXPECT_EQ(fs::file_size(repository.path() / "src/my_tool/__init__.py"), 0u);
    EXPECT_EQ(fs::file_size(repository.path() / "tests/.gitkeep"), 0u);
}

// Calls the scaffold step directly; both files hold content beforehand, so a rewrite to empty
// would show.
TEST(PlanInitConfiguration, ScaffoldKeepsExistingFiles) {
    TempRepository repository;
    repository.write("src/demo/__init__.py", "VERSION = 1\n");
    repository.write("tests/.gitkeep", "keep");
    ASSERT_TRUE(initialize_empty_repository(repository.path(), yes_named("demo")));
    EXPECT_EQ(read(repository.path() / "src/demo/__init__.py"), "VERSION = 1\n");
    EXPECT_EQ(read(repository.path() / "tests/.gitkeep"), "keep");
}

// With src linking to another directory, creating src/demo the ordinary way would land outside the
// repository. The step has to fail with a system error instead, whose number is left open because
// it depends on the platform.
TEST(PlanInitConfiguration, ScaffoldDoesNotWriteThroughALink) {
    TempRepository repository;
    TempRepository outside;
    fs::create_directory_symlink(outside.path(), repository.path() / "src");
    auto plan = initialize_empty_repository(repository.path(), yes_named("demo"));
    ASSERT_FALSE(plan);
    EXPECT_THAT(plan.error(), testing::HasSubstr("(os error "));
    EXPECT_FALSE(fs::exists(outside.path() / "demo"));
}

TEST(PlanInitConfiguration, UnusableNameCreatesNothing) {
    TempRepository repository;
    auto plan = plan_init_configuration(repository.path(), yes_named("---"), empty_detection());
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), "Project name cannot be normalized to a Python identifier: ---.");
    // Emptiness shows that the name is checked before any directory is made.
    EXPECT_TRUE(fs::is_empty(repository.path()));
    auto unnamed = initialize_empty_repository(repository.path(), yes_named(std::nullopt));
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), "Empty repository initialization requires --name NAME.");
}

TEST(PlanInitConfiguration, PresetIgnoresDetectionAndCreatesSrc) {
    TempRepository repository;
    InitOptions options = yes_named(std::nullopt);
    options.preset = "sveltekit";
    const InitDetection detection{{"app"}, {sveltekit_target_block("site", "site", {})}, false};
    auto plan = plan_init_configuration(repository.path(), options, detection);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(*plan, (InitPlan{{}, {}, {}, {sveltekit_target_block("web", ".", {})}, std::nullopt}));
    EXPECT_TRUE(fs::is_directory(repository.path() / "src"));
    EXPECT_FALSE(fs::exists(repository.path() / "tests"));
}

TEST(PlanInitConfiguration, DetectedTargetsPutPythonFirst) {
    TempRepository repository;
    InitOptions options = yes_named(std::nullopt);
    options.exclude_targets = {"b"};
    const InitDetection detection{{"app", "tests"},
                                  {sveltekit_target_block("a", "a", {}), sveltekit_target_block("b", "b", {}),
                                   sveltekit_target_block("c", "c", {"tests"})},
                                  false};
    auto plan = plan_init_configuration(repository.path(), options, detection);
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->targets.size(), 3u);
    EXPECT_EQ(plan->targets[0],
              (TargetBlock{
                  "python", ".", {"app"}, {"tests"}, {}, {}, {"QF"}, TestLayout::Mirrored, model::Analyzer::Python}));
    EXPECT_EQ(plan->targets[1], detection.web_targets[0]);
    // Excluding b closes the gap: the plan's third entry is detection entry 2, after python and a.
    EXPECT_EQ(plan->targets[2], detection.web_targets[2]);
    EXPECT_THAT(plan->roots, IsEmpty());
    EXPECT_FALSE(plan->package_identifier);
}

TEST(PlanInitConfiguration, ExistingCodebaseUsesLegacyKeys) {
    TempRepository repository;
    const InitDetection detection{{"app", "lib", "tests"}, {}, false};
    // The name has no effect once code exists: package_identifier stays unset.
    auto plan = plan_init_configuration(repository.path(), yes_named("ignored"), detection);
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(*plan, (InitPlan{{"app", "lib"}, {"tests"}, {}, {}, std::nullopt}));

    InitOptions options = yes_named(std::nullopt);
    // Naming lib as a test root takes it out of the source roots, leaving app.
    options.tests = {"lib"};
    options.tooling = {"scripts"};
    plan = plan_init_configuration(repository.path(), options, detection);
    ASSERT_TRUE(plan);
    // A package named tests holds tests even when other test roots are named.
    EXPECT_EQ(*plan, (InitPlan{{"app"}, {"lib"}, {"scripts"}, {}, std::nullopt}));

    options.roots = {"src"};
    plan = plan_init_configuration(repository.path(), options, detection);
    ASSERT_TRUE(plan);
    EXPECT_THAT(plan->roots, ElementsAre("src"));
}

// Exclusion is applied before the form is chosen. With web gone no web target remains, so app and
// tests go to the top-level keys rather than into a lone python block.
TEST(PlanInitConfiguration, EveryWebTargetExcludedFallsBackToLegacyKeys) {
    TempRepository repository;
    InitOptions options = yes_named(std::nullopt);
    options.exclude_targets = {"web"};
    const InitDetection detection{{"app", "tests"}, {sveltekit_target_block("web", ".", {})}, false};
    auto plan = plan_init_configuration(repository.path(), options, detection);
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, (InitPlan{{"app"}, {"tests"}, {}, {}, std::nullopt}));
}

}  // namespace
}  // namespace quorv::configuration
