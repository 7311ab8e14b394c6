/*
 * Follows a skill from the configuration on disk to its context, name and install directory.
 * Contexts are loaded from temporary repositories, for one target or for several joined into an
 * aggregate. The name is settled in steps, from configured skill names to the project name in
 * pyproject.toml and then the configuration's directory, and is normalised on the way. The install
 * directory depends on the option, the project, the Git root and the environment, so those tests
 * control HOME themselves.
 */
#include <gtest/gtest.h>

#include "skills/skill_identity.hpp"
#include "skills_fixture.hpp"

namespace quorv::skills {
namespace {

namespace fs = std::filesystem;
using testing::Files;
using testing::Repository;
using testing::ScopedEnvironment;

// Paths are compared after they are resolved, so "src" and "./src" collide. Import packages
// collide on their last part, as src/app and tests/app both claim app. Missing roots are gathered
// into one sorted message, which leaves out "taken" because it exists.
TEST(SkillContext, RefusesUnsoundConfiguredPaths) {
    const struct {
        const char* name;
        Files files;
        std::string error;  // {ROOT} stands for the repository
    } cases[] = {
        {"root outside the target",
         {{"quorv.toml", "roots = [\"src/../../x\"]\n"}},
         "Configured path must resolve inside the repository: src/../../x"},
        {"missing roots in byte order",
         {{"taken", ""}, {"quorv.toml", "roots = [\"missing\", \"also_missing\", \"taken\"]\n"}},
         "Configured root path(s) do not exist: also_missing, missing, taken."},
        {"one path in two groups",
         {{"src/", ""}, {"quorv.toml", "roots = [\"src\"]\ntests = [\"./src\"]\n"}},
         "Configured path cannot belong to both roots and tests: {ROOT}/src"},
        {"one import package in two groups",
         {{"src/app/", ""}, {"tests/app/", ""}, {"quorv.toml", "roots = [\"src/app\"]\ntests = [\"tests/app\"]\n"}},
         "Runtime and tests roots must not claim the same import package: app"},
        {"unknown exception code",
         {{"src/a.py", ""},
          {"quorv.toml",
           "roots = [\"src\"]\n[[rule_exceptions]]\nrule = \"QFZ999\"\npath = \"src/a.py\"\n"
           "reason = \"r\"\n"}},
         "Unknown rule exception code: QFZ999."},
        {"invalid skill name",
         {{"src/", ""}, {"quorv.toml", "roots = [\"src\"]\n[skills]\nname = \"\xe4\xb8\xad\"\n"}},
         "Skill identity \"\xe4\xb8\xad\" does not contain an ASCII letter or digit."},
    };
    for (const auto& c : cases) {
        Repository repository(c.files);
        auto context = repository.context();
        std::string expected = c.error;
        // The temporary directory is known only once the repository has been created, so its path
        // is filled into the expected text here.
        if (auto at = expected.find("{ROOT}"); at != std::string::npos)
            expected.replace(at, 6, repository.path().string());
        // A context that loads is turned into an empty string, so a configuration accepted by
        // mistake fails against the expected message.
        EXPECT_EQ(context ? std::string() : context.error(), expected) << c.name;
    }
}

// A template, not a finished configuration: {api} and {web} are replaced with skill names before
// it is written. The two targets use different analyzers, and the repository rules stand outside
// both.
constexpr std::string_view kTwoTargets = R"([targets.api]
analyzer = "python"
root = "api"
roots = ["src"]
[targets.api.skills]
name = "{api}"

[targets.web]
analyzer = "typescript"
root = "web"
roots = ["src"]
rule_packs = ["typescript"]
select = ["QPTSP001"]
[targets.web.skills]
name = "{web}"

[repository_rules]
select = ["QFR307"]
)";

Files two_targets(std::string api, std::string web) {
    std::string text(kTwoTargets);
    // Each placeholder is 5 characters long, braces included. The quotes around it belong to the
    // template, so the names are passed in bare.
    text.replace(text.find("{api}"), 5, api);
    text.replace(text.find("{web}"), 5, web);
    return {{".git/", ""},
            {"api/src/", ""},
            {"web/src/", ""},
            {"pyproject.toml", "[project]\nname = \"Shop Front\"\n"},
            {"quorv.toml", text}};
}

TEST(SkillContext, AggregatesSeveralTargets) {
    Repository repository(two_targets("same", "same"));
    const SkillContext aggregate = repository.loaded();
    // Asserted, not just expected, because the elements are indexed further down.
    ASSERT_EQ(aggregate.targets.size(), 2u);
    ASSERT_EQ(aggregate.standalone_targets.size(), 2u);
    // Both targets ask for the same name, so the aggregate can take it over.
    EXPECT_EQ(aggregate.identity, "quorv-same");
    // The aggregate is rooted at the repository and has no prefix, while each target keeps its own
    // directory as prefix, such as "api". Installation still goes to the shared repository root.
    EXPECT_EQ(aggregate.target_root, repository.path());
    EXPECT_EQ(aggregate.project_prefix, "");
    EXPECT_EQ(aggregate.targets[0].project_prefix, "api");
    EXPECT_EQ(aggregate.targets[1].install_root, repository.path());
    ASSERT_NE(aggregate.repository_rules, nullptr);
    // The repository rules select just QFR307, and only that rule may be blocking there.
    EXPECT_EQ(aggregate.repository_rules->rules->blocking.size(), 1u);

    Repository differing(two_targets("one", "two"));
    // "one" and "two" disagree, so the name falls back to the project's "Shop Front" in normalised
    // form.
    EXPECT_EQ(differing.loaded().identity, "quorv-shop-front");

    reporting::SkillsOptions only_web;
    // Naming one target gives a plain context for it: no nested targets and no repository rules,
    // which belong to the aggregate.
    only_web.config_target = "web";
    const SkillContext web = repository.loaded(only_web);
    EXPECT_TRUE(web.targets.empty());
    EXPECT_EQ(web.repository_rules, nullptr);
    EXPECT_EQ(web.config.analyzer, model::Analyzer::Typescript);
}

// Accented and full-width letters are reduced to their ASCII base, and runs of other characters
// become one hyphen, with none left at the ends: "--a--b--" gives "a-b". If no letter or digit
// remains, the error quotes the original text with quotes and line feeds escaped.
TEST(SkillIdentity, NormalisesToPortableNames) {
    const struct {
        std::string text;
        std::string result;
    } cases[] = {
        {"My Project", "my-project"},
        {"Caf\xc3\xa9_Bar", "cafe-bar"},
        {"--a--b--", "a-b"},
        {"\xef\xbc\xa1\xef\xbc\xa2", "ab"},
        {"\xe4\xb8\xad\xe6\x96\x87",
         "error: Skill identity \"\xe4\xb8\xad\xe6\x96\x87\" does not contain an ASCII letter or digit."},
        {"\"q\"\n", "q"},
        {"\"\n", "error: Skill identity \"\\\"\\n\" does not contain an ASCII letter or digit."},
    };
    for (const auto& c : cases) {
        auto name = normalize_skill_identity(c.text);
        EXPECT_EQ(name ? *name : "error: " + name.error(), c.result) << c.text;
    }
}

// The search climbs from the target directory. It passes over a pyproject.toml that has no project
// name, and a name that normalises to nothing, such as "!!!", gives way to the directory name b.
TEST(SkillIdentity, FallsBackFromPyprojectToTheConfigurationDirectory) {
    const struct {
        const char* name;
        Files files;
        std::string identity;
    } cases[] = {
        {"pyproject two levels up",
         {{"pyproject.toml", "[project]\nname = \"demo\"\n"}, {"a/b/quorv.toml", ""}},
         "quorv-demo"},
        {"unusable project name",
         {{"pyproject.toml", "[project]\nname = \"!!!\"\n"}, {"a/b/quorv.toml", ""}},
         "quorv-b"},
        {"nearest pyproject without a name is passed over",
         {{"pyproject.toml", "[project]\nname = \"outer\"\n"},
          {"a/pyproject.toml", "[tool.x]\n"},
          {"a/b/quorv.toml", ""}},
         "quorv-outer"},
        {"invalid pyproject",
         {{"pyproject.toml", "[project]\nname = \"demo\"\n"}, {"a/pyproject.toml", "[x"}, {"a/b/quorv.toml", ""}},
         "error"},
    };
    for (const auto& c : cases) {
        Repository repository(c.files);
        const fs::path target = repository.path() / "a/b";
        configuration::Configuration config;
        auto identity = resolve_skill_identity(config, target / "quorv.toml", target, std::nullopt);
        if (c.identity == "error") {
            ASSERT_FALSE(identity.has_value()) << c.name;
            EXPECT_TRUE(identity.error().starts_with("Could not parse " +
                                                     (target.parent_path() / "pyproject.toml").string() +
                                                     " while resolving skill identity: "))
                << identity.error();
        } else {
            EXPECT_EQ(identity.value_or(identity.error()), c.identity) << c.name;
        }
    }
}

TEST(InstallRoot, FollowsTheOption) {
    // Here .git is a file, as in a linked worktree, and must mark a Git root just as a directory
    // does.
    Repository repository({{"repo/.git", "gitdir: elsewhere\n"}, {"repo/project/", ""}, {"plain/", ""}});
    const fs::path root = repository.path();
    const fs::path project = root / "repo/project";
    const auto git = find_git_root(project);
    ASSERT_EQ(git, root / "repo");
    // The search climbs through parent directories, so this also relies on there being no .git
    // above the temporary repository.
    EXPECT_EQ(find_git_root(root / "plain"), std::nullopt);
    ScopedEnvironment home("HOME", (root / "home").string());
    // Without an option the Git root wins, and the project directory is used when there is none.
    // The keywords are matched exactly, so "Git" is an ordinary directory below the project.
    // Relative paths start at the project as well: "../shared" from repo/project gives
    // repo/shared. Asking for "git" without a repository is an error, not a fallback.
    const struct {
        std::optional<std::string> option;
        std::optional<fs::path> git_root;
        std::string result;
    } cases[] = {
        {std::nullopt, git, (root / "repo").string()},
        {std::nullopt, std::nullopt, project.string()},
        {"project", git, project.string()},
        {"git", git, (root / "repo").string()},
        {"git", std::nullopt, "--install-root git requires a parent Git repository containing .git."},
        {"Git", git, (project / "Git").string()},
        {"", git, "--install-root must be git, project or a directory path; the value is empty."},
        {"~", git, (root / "home").string()},
        {"~//skills-home", git, (root / "home/skills-home").string()},
        {"../shared", git, (root / "repo/shared").string()},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_install_root(c.option, project, project, c.git_root);
        EXPECT_EQ(resolved ? resolved->string() : resolved.error(), c.result) << c.option.value_or("(absent)");
    }
    // Both variables are removed, since a value left in either could still provide a home
    // directory.
    ScopedEnvironment no_home("HOME", std::nullopt);
    ScopedEnvironment no_profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(resolve_install_root("~", project, project, git).error(),
              "Could not resolve the home directory for global skill installation.");
}

}  // namespace
}  // namespace quorv::skills
