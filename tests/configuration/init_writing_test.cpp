/*
 * Covers the last stage of init: a plan is turned into quorv.toml text, .gitignore is extended
 * with the cache entry, and both are written together. The text functions are tested as plain
 * string transformations; the write tests then inspect bytes on disk and, for two plans, load the
 * result back through the real loader. A refused write must leave the repository as it was, with
 * neither file created.
 */
#include "configuration/init_writing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "configuration/fixture.hpp"
#include "configuration/gitignore_template.hpp"
#include "configuration/loading.hpp"

namespace quorv::configuration {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::TempRepository;

constexpr std::string_view kCacheEntry = "# Quorv\n.quorv/cache/\n";

// Binary mode rules out newline translation, which the comparison with the CRLF template depends
// on.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

InitPlan legacy(std::vector<std::string> roots, std::vector<std::string> tooling = {}) {
    return InitPlan{std::move(roots), {"tests"}, std::move(tooling), {}, std::nullopt};
}

TEST(InitConfigurationText, LegacyFormLines) {
    EXPECT_EQ(*init_configuration_text(legacy({"src/a", "lib"})),
              "roots = [\"src/a\",\"lib\"]\ntests = [\"tests\"]\nselect = [\"QF\"]\n");
    // The tooling line appears only when there is something to list.
    EXPECT_EQ(*init_configuration_text(legacy({"src"}, {"scripts", "tools"})),
              "roots = [\"src\"]\ntests = [\"tests\"]\ntooling = [\"scripts\",\"tools\"]\nselect = [\"QF\"]\n");
    // A package_identifier marks a scaffolded package and adds the section that switches dead_code
    // on.
    InitPlan scaffold{{"src/demo"}, {"tests"}, {}, {}, "demo"};
    EXPECT_EQ(*init_configuration_text(scaffold),
              "roots = [\"src/demo\"]\ntests = [\"tests\"]\nselect = [\"QF\"]\n\n[dead_code]\nenabled = true\n");
}

TEST(UpdatedGitignore, AddsTheCacheEntryOnce) {
    // No file and an empty file give the same result, with no blank first line.
    EXPECT_EQ(updated_gitignore(std::nullopt, false), kCacheEntry);
    EXPECT_EQ(updated_gitignore(std::string(), false), kCacheEntry);
    // Without the added line feed the comment would join the last pattern as dist/# Quorv.
    EXPECT_EQ(updated_gitignore(std::string("dist/"), false), std::string("dist/\n") + std::string(kCacheEntry));
    // The flag is true here, but existing content keeps the template out.
    EXPECT_EQ(updated_gitignore(std::string("a\n"), true), std::string("a\n") + std::string(kCacheEntry));
    // Any mention of the cache directory is enough; only a final line feed is added.
    EXPECT_EQ(updated_gitignore(std::string("x/.quorv/cache/y"), false), "x/.quorv/cache/y\n");
    // A byte that is not valid UTF-8 passes through, so the file is handled as bytes.
    EXPECT_EQ(updated_gitignore(std::string("\xff.quorv/cache/\n"), false), "\xff.quorv/cache/\n");
}

TEST(GitignoreTemplate, IsTheCrLfPythonTemplate) {
    const std::string& text = python_gitignore_template();
    // With CRLF endings the two counts agree, and a blank line never shows as two adjacent line
    // feeds.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 220);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 220);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    // Any mention of the cache directory would make updated_gitignore leave its entry out.
    EXPECT_EQ(text.find(".quorv/cache/"), std::string::npos);
    EXPECT_THAT(text, StartsWith("# Byte-compiled / optimized / DLL files\r\n__pycache__/\r\n*.py[codz]\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\n# .vscode/\r\n# Temporary file for partial code execution\r\n"));
    EXPECT_THAT(text, testing::EndsWith("\r\n\r\n# Streamlit\r\n.streamlit/secrets.toml\r\n"));
}

TEST(WriteInitConfiguration, EmptyRepositoryGetsTemplateAndCacheEntry) {
    TempRepository repository;
    repository.mkdir("src/demo");
    ASSERT_TRUE(write_init_configuration(repository.path(), InitPlan{{"src/demo"}, {"tests"}, {}, {}, "demo"}, true));
    EXPECT_EQ(read(repository.path() / "quorv.toml"),
              "roots = [\"src/demo\"]\ntests = [\"tests\"]\nselect = [\"QF\"]\n\n[dead_code]\nenabled = true\n");
    // The file mixes endings: CRLF in the template, plain line feeds in the appended entry.
    EXPECT_EQ(read(repository.path() / ".gitignore"), python_gitignore_template() + std::string(kCacheEntry));
    auto loaded = load_configuration(repository.path(), std::nullopt);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_THAT(loaded->configuration.roots, ElementsAre("src/demo"));
    EXPECT_TRUE(loaded->configuration.dead_code.enabled);
}

TEST(WriteInitConfiguration, ExistingGitignoreKeepsItsBytes) {
    TempRepository repository;
    repository.mkdir("app");
    repository.write(".gitignore", "*.log");
    ASSERT_TRUE(write_init_configuration(repository.path(), legacy({"app"}), false));
    EXPECT_EQ(read(repository.path() / ".gitignore"), "*.log\n# Quorv\n.quorv/cache/\n");
}

TEST(WriteInitConfiguration, ExplicitPlanLoadsBackAsProposed) {
    TempRepository repository;
    repository.mkdir("app");
    repository.mkdir("web/src");
    const TargetBlock python{
        "python", ".", {"app"}, {"tests"}, {}, {}, {"QF"}, TestLayout::Mirrored, model::Analyzer::Python};
    // Name order and plan order agree for python and web, so the indexes below hold under either.
    const InitPlan plan{{}, {}, {}, {python, sveltekit_target_block("web", "web", {})}, std::nullopt};
    ASSERT_TRUE(write_init_configuration(repository.path(), plan, false));
    EXPECT_EQ(read(repository.path() / ".gitignore"), kCacheEntry);
    auto loaded = load_target_configurations(repository.path(), std::nullopt);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->size(), 2u);
    const Configuration& py = (*loaded)[0].configuration;
    EXPECT_EQ(py.target_name, "python");
    EXPECT_EQ(py.analyzer, model::Analyzer::Python);
    EXPECT_THAT(py.roots, ElementsAre("app"));
    EXPECT_THAT(py.tests, ElementsAre("tests"));
    EXPECT_THAT(py.select, ElementsAre("QF"));
    // The call above passes just the name and root; src and the sveltekit pack come from
    // sveltekit_target_block.
    const Configuration& web = (*loaded)[1].configuration;
    EXPECT_EQ(web.target_name, "web");
    EXPECT_EQ(web.analyzer, model::Analyzer::Svelte);
    EXPECT_EQ(web.root, "web");
    EXPECT_THAT(web.roots, ElementsAre("src"));
    EXPECT_THAT(web.rule_packs, ElementsAre("sveltekit"));
    EXPECT_THAT(web.select, ElementsAre("QPSK"));
    EXPECT_EQ(web.test_layout, TestLayout::Mirrored);
}

TEST(WriteInitConfiguration, RefusedTextWritesNothing) {
    TempRepository repository;
    // An empty root list is what gets refused. The reason's wording is left open, but the message
    // must not start with the line feed, so some reason has to precede the advice.
    auto written = write_init_configuration(repository.path(), legacy({}), false);
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error(),
                testing::EndsWith("\nRefusing to write quorv.toml. Choose the scopes explicitly, for example: quorv "
                                  "init --yes --root src/<package>"));
    EXPECT_THAT(written.error(), testing::Not(StartsWith("\n")));
    EXPECT_TRUE(fs::is_empty(repository.path()));
}

TEST(WriteInitConfiguration, NeverOverwritesAConfiguration) {
    TempRepository repository;
    repository.mkdir("app");
    repository.write("quorv.toml", "roots = [\"other\"]\n");
    // The plan is valid, so the existing file alone causes the refusal.
    auto written = write_init_configuration(repository.path(), legacy({"app"}), false);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Repository file changed while update was being prepared: quorv.toml; no changes made.");
    EXPECT_EQ(read(repository.path() / "quorv.toml"), "roots = [\"other\"]\n");
    // Both files stand or fall together: no .gitignore appears, and no temporary .quorv-init file
    // stays behind.
    EXPECT_FALSE(fs::exists(repository.path() / ".gitignore"));
    for (const auto& entry : fs::directory_iterator(repository.path()))
        EXPECT_THAT(entry.path().filename().string(), testing::Not(StartsWith(".quorv-init")));
}

}  // namespace
}  // namespace quorv::configuration
