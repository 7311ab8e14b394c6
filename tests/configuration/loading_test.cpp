/*
 * Tests how a configuration is found, parsed and turned into Configuration objects. The search
 * starts in a directory and climbs: quorv.toml is taken first, then a pyproject.toml with a
 * [tool.quorv] table, and a pyproject.toml that cannot be read or parsed ends it with an error. On
 * top of that sit loaders for a single configuration, a list of targets, the repository rules and
 * the dupes value. They read the disk on each call, so a test may rewrite a file between two
 * calls.
 */
#include "configuration/loading.hpp"
#include "configuration/parsed_document.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <ctime>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing_support::TempRepository;

constexpr std::string_view minimal = "roots = [\"src\"]\n";

TEST(FindConfigurationFile, FailsWithoutAnyConfiguration) {
    TempRepository repository;
    auto nested = repository.mkdir("a/b");
    // The search may reach directories above the fixture; skip when one of
    // them holds a configuration of its own.
    if (auto outside = find_configuration_file(repository.path().parent_path()); outside) GTEST_SKIP();
    auto found = find_configuration_file(nested);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Could not find quorv.toml or [tool.quorv] in pyproject.toml.");
    auto loaded = load_configuration(nested, std::nullopt);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Could not find quorv.toml or [tool.quorv] in pyproject.toml.");
    // Finding nothing is not an error for this loader: the result succeeds and the optional inside
    // it is empty, which takes two checks to tell from a failure.
    auto optional = load_optional_configuration(nested, std::nullopt);
    ASSERT_TRUE(optional);
    EXPECT_FALSE(*optional);
}

TEST(FindConfigurationFile, PrefersQuorvTomlAndSearchesUpward) {
    TempRepository repository;
    repository.write("quorv.toml", minimal);
    // This would be a parse error if it were opened, so success shows that quorv.toml is taken
    // before its neighbour is parsed.
    repository.write("pyproject.toml", "this is [not toml");
    auto here = find_configuration_file(repository.path());
    ASSERT_TRUE(here) << here.error();
    EXPECT_EQ(here->path, repository.path() / "quorv.toml");
    EXPECT_EQ(here->kind, ConfigurationKind::QuorvToml);

    // A pyproject.toml without [tool.quorv] below is passed over.
    repository.write("sub/pyproject.toml", "[project]\nname = \"x\"\n[tool.other]\n");
    // A quorv key that is not a table counts as no configuration for the search, which goes on
    // through sub to the repository root.
    repository.write("sub/deeper/pyproject.toml", "[tool]\nquorv = \"not a table\"\n");
    auto upward = find_configuration_file(repository.path() / "sub" / "deeper");
    ASSERT_TRUE(upward) << upward.error();
    EXPECT_EQ(upward->path, repository.path() / "quorv.toml");
}

TEST(FindConfigurationFile, TakesPyprojectWithToolQuorv) {
    TempRepository repository;
    repository.write("quorv.toml/placeholder", "");  // a directory does not count
    repository.write("pyproject.toml", "[tool.quorv]\nroots = [\"src\"]\n");
    auto found = find_configuration_file(repository.path());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->kind, ConfigurationKind::Pyproject);
    auto loaded = load_configuration(repository.path(), std::nullopt);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->path, repository.path() / "pyproject.toml");
    EXPECT_EQ(loaded->configuration.source_label, "pyproject");
    // source_text is the whole file as written, with the [tool.quorv] header, not just the
    // selected table.
    EXPECT_EQ(loaded->configuration.source_text, "[tool.quorv]\nroots = [\"src\"]\n");
}

// A valid quorv.toml waits one level up, but the nearer broken file ends the search. Passing over
// it could silently apply the wrong configuration.
TEST(FindConfigurationFile, AnUnparsablePyprojectStopsTheSearch) {
    TempRepository repository;
    repository.write("quorv.toml", minimal);
    const auto broken = repository.write("sub/pyproject.toml", "[tool.quorv\n");
    auto found = find_configuration_file(repository.path() / "sub");
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), StartsWith("Could not parse " + broken.string() + ": "));
    // The not-found case alone becomes "none".
    auto optional = load_optional_configuration(repository.path() / "sub", std::nullopt);
    ASSERT_FALSE(optional);
    EXPECT_THAT(optional.error(), StartsWith("Could not parse "));
}

TEST(FindConfigurationFile, AnUnreadablePyprojectStopsTheSearch) {
    // Permission bits do not stop root, so the failure could not be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempRepository repository;
    const auto file = repository.write("pyproject.toml", "[tool.quorv]\n");
    ::chmod(file.c_str(), 0);
    // The mode is restored before the first assertion, because a failing ASSERT returns at once
    // and would leave an unreadable file.
    auto found = find_configuration_file(repository.path());
    ::chmod(file.c_str(), 0644);
    ASSERT_FALSE(found);
    EXPECT_THAT(found.error(), StartsWith("Cannot read " + file.string() + ": Permission denied"));
}

TEST(FindConfigurationFile, APyprojectThatIsNotUtf8StopsTheSearch) {
    TempRepository repository;
    repository.write("quorv.toml", minimal);
    // The byte 0xff never occurs in UTF-8. Here it is a read failure found during the search; in
    // quorv.toml the same byte is reported as a parse failure, as ReportsFileProblems shows.
    const auto file = repository.write("sub/pyproject.toml", "name = \"\xff\"\n");
    auto found = find_configuration_file(repository.path() / "sub");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Cannot read " + file.string() + ": stream did not contain valid UTF-8");
}

TEST(LoadConfiguration, ReportsFileProblems) {
    struct Case {
        const char* file;
        const char* text;
        std::string expected_prefix;
    };
    const std::vector<Case> cases = {
        {"quorv.toml", "roots = [\"src\"\n", "Could not parse "},
        {"quorv.toml", "roots = [\"\xff\"]\n", "Could not parse "},
    };
    for (const auto& c : cases) {
        TempRepository repository;
        const auto file = repository.write(c.file, c.text);
        auto loaded = load_configuration(repository.path(), std::nullopt);
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_THAT(loaded.error(), StartsWith(c.expected_prefix + file.string() + ": ")) << c.text;
    }
}

// Shared ownership matches the document field, so a test can swap in another parsed text and keep
// the rest.
std::shared_ptr<const ParsedDocument> parsed(std::string_view text) {
    return std::make_shared<const ParsedDocument>(ParsedDocument{toml::parse(text)});
}

TEST(ConfigurationTable, NamesMissingOrMistypedToolQuorv) {
    ConfigurationDocument document{
        {"/repo/pyproject.toml", ConfigurationKind::Pyproject}, "", parsed("[project]\n"), {}};
    auto missing = configuration_table(document);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "/repo/pyproject.toml does not contain [tool.quorv].");
    // A tool value of 3 has no quorv key to look up and reads as missing. An array under quorv is
    // present but of the wrong type and gets the other message, whereas the directory search
    // passes over a quorv value that is not a table.
    document.document = parsed("tool = 3\n");
    EXPECT_EQ(configuration_table(document).error(), "/repo/pyproject.toml does not contain [tool.quorv].");
    document.document = parsed("[tool]\nquorv = [1]\n");
    EXPECT_EQ(configuration_table(document).error(),
              "Config source /repo/pyproject.toml did not contain a TOML table.");
}

TEST(LoadConfiguration, ChecksTheTargetRootOnDisk) {
    TempRepository repository;
    // apps/new does not exist on disk, and the load still succeeds with the root kept as written.
    repository.write("quorv.toml",
                     "[targets.web]\nanalyzer = \"typescript\"\nroot = \"apps/new\"\nroots = [\"src\"]\n");
    auto loaded = load_configuration(repository.path(), std::nullopt);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->configuration.root, "apps/new");
    EXPECT_EQ(loaded->configuration.target_name, "web");
}

TEST(LoadTargetConfigurations, LoadsEveryTargetInNameOrder) {
    TempRepository repository;
    // web is written before api, so the order api, web checked below comes from sorting by name
    // and not from the file.
    repository.write("quorv.toml", R"(
        [targets.web]
        analyzer = "typescript"
        root = "web"
        roots = ["src"]

        [targets.api]
        analyzer = "python"
        roots = ["src"]
    )");
    auto single = load_configuration(repository.path(), std::nullopt);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error(), "Multiple targets are configured; select one with --target TARGET.");

    auto all = load_target_configurations(repository.path(), std::nullopt);
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].configuration.target_name, "api");
    EXPECT_EQ((*all)[1].configuration.target_name, "web");
    EXPECT_EQ((*all)[1].configuration.root, "web");

    // A selected name still gives a list, here of length 1; an unknown name is an error rather
    // than an empty list.
    auto named = load_target_configurations(repository.path(), std::string("web"));
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 1u);
    EXPECT_EQ(named->front().configuration.analyzer, model::Analyzer::Typescript);

    auto unknown = load_target_configurations(repository.path(), std::string("cli"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown target name: cli.");
}

TEST(LoadRepositoryRulesConfiguration, DressesTheTableAsOneTarget) {
    TempRepository repository;
    repository.write("quorv.toml", "[targets.app]\nanalyzer = \"python\"\nroots = [\"src\"]\n");
    auto none = load_repository_rules_configuration(repository.path());
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);

    repository.write("quorv.toml", R"(
        [targets.app]
        analyzer = "python"
        roots = ["src"]

        [repository_rules]
        rule_paths = ["rules/custom.py"]
        [repository_rules.cache]
        enabled = false
        [repository_rules.rule_options.XAB1]
        level = 2
    )");
    auto loaded = load_repository_rules_configuration(repository.path());
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(*loaded);
    const Configuration& configuration = (*loaded)->configuration;
    // The table sets neither roots nor select, so the loader supplies these values: the whole
    // repository as root, no selected rules and no target name.
    EXPECT_EQ(configuration.roots, std::vector<std::string>{"."});
    EXPECT_TRUE(configuration.select.empty());
    EXPECT_EQ(configuration.root, ".");
    EXPECT_FALSE(configuration.target_name);
    EXPECT_EQ(configuration.rule_paths, std::vector<std::string>{"rules/custom.py"});

    // Reads the same table into a smaller settings value; has_custom_rule_options turns true
    // through the XAB1 entry.
    auto settings = load_repository_check_settings(repository.path());
    ASSERT_TRUE(settings) << settings.error();
    ASSERT_TRUE(*settings);
    EXPECT_FALSE((*settings)->cache_enabled);
    EXPECT_TRUE((*settings)->has_custom_rule_options);
    EXPECT_EQ((*settings)->rule_paths, std::vector<std::string>{"rules/custom.py"});
}

TEST(LoadRepositoryRulesConfiguration, IsAnUnknownKeyInTheLegacyForm) {
    TempRepository repository;
    repository.write("quorv.toml", "roots = [\"src\"]\n[repository_rules]\nselect = [\"QF\"]\n");
    // The message carries the resolved path, so the expected text goes through canonical in case
    // the temporary directory is reached by a link.
    const std::string expected = (std::filesystem::canonical(repository.path()) / "quorv.toml").string() +
                                 ": Unknown config key(s): repository_rules.";
    // All four loaders give the same error, so even asking for the repository rules does not make
    // the key valid in this form.
    EXPECT_EQ(load_configuration(repository.path(), std::nullopt).error(), expected);
    EXPECT_EQ(load_target_configurations(repository.path(), std::nullopt).error(), expected);
    EXPECT_EQ(load_repository_rules_configuration(repository.path()).error(), expected);
    EXPECT_EQ(load_repository_check_settings(repository.path()).error(), expected);
}

TEST(LoadDupesConfiguration, CopiesTheValueUnchecked) {
    TempRepository repository;
    repository.write("quorv.toml", "roots = [\"src\"]\n");
    auto absent = load_dupes_configuration(repository.path(), "dupes");
    ASSERT_TRUE(absent) << absent.error();
    // The path is filled in even when the key is absent; a null value means absent, not broken.
    EXPECT_EQ(absent->path, repository.path() / "quorv.toml");
    EXPECT_EQ(absent->value, nullptr);

    // A pyproject.toml gives its [tool.quorv] value.
    TempRepository pyproject;
    pyproject.write("pyproject.toml", "[tool.quorv]\nroots = [\"src\"]\ndupes = \"odd\"\n");
    auto from_pyproject = load_dupes_configuration(pyproject.path(), "dupes");
    ASSERT_TRUE(from_pyproject) << from_pyproject.error();
    ASSERT_NE(from_pyproject->value, nullptr);
    // A string where a table is expected comes back as it is; judging it is left to the caller.
    EXPECT_EQ(from_pyproject->value->value_or(std::string()), "odd");

    // A broken [dupes] table beside valid targets fails nothing but dupes.
    repository.write("quorv.toml", "[targets.app]\nanalyzer = \"python\"\nroots = [\"src\"]\n[dupes]\nbogus = 1\n");
    // The bogus key does not disturb the targets, so loading them does not depend on what [dupes]
    // holds.
    EXPECT_TRUE(load_target_configurations(repository.path(), std::nullopt));
    auto present = load_dupes_configuration(repository.path(), "dupes");
    ASSERT_TRUE(present);
    ASSERT_NE(present->value, nullptr);
    ASSERT_TRUE(present->value->is_table());
    EXPECT_EQ(present->value->as_table()->get_as<int64_t>("bogus")->get(), 1);
}

TEST(ValidateConfigurationShape, ChecksEitherForm) {
    // Works on a parsed table, so no file is needed. The contents of [dupes] are not looked into.
    EXPECT_TRUE(validate_configuration_shape(toml::parse("roots = [\"src\"]\n[dupes]\nanything = 1\n")));
    // analyzer is valid inside a target but unknown at the top level.
    EXPECT_EQ(validate_configuration_shape(toml::parse("roots = [\"src\"]\nanalyzer = \"python\"\n")).error(),
              "Unknown config key(s): analyzer.");
    // An empty targets table is enough to select the explicit form, where repository_rules is
    // allowed and its own keys are checked.
    EXPECT_EQ(validate_configuration_shape(toml::parse("targets = {}\n[repository_rules]\nbogus = 1\n")).error(),
              "Unknown repository_rules config key(s): bogus.");
    EXPECT_EQ(no_parent_directory_error(), "Configuration has no parent directory.");
}

TEST(LoadTargetConfigurations, ReadsATypicalFileQuickly) {
    TempRepository repository;
    repository.write("quorv.toml", R"(
        [targets.app]
        analyzer = "python"
        roots = ["src"]
        tests = ["tests"]
        select = ["QF"]
        ignore = ["QFS001"]
        [targets.app.thresholds]
        max_statements = 60
        [[targets.app.rule_exceptions]]
        rule = "QFA001"
        path = "src/app/main.py"
        reason = "legacy"

        [targets.web]
        analyzer = "svelte"
        root = "web"
        roots = ["src"]
        [targets.web.thresholds]
        max_entry_statements = 30
    )");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "timings mean nothing under the sanitizers";
#endif
    // The first load parses the built-in catalogue once per process.
    ASSERT_TRUE(load_target_configurations(repository.path(), std::nullopt));
    // The process's CPU time, not the wall clock: on a loaded machine the
    // wall clock also counts the time spent waiting for a core.
    const auto cpu_now = [] {
        // Adding seconds and nanoseconds yields nanoseconds, so nothing is rounded away.
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    // Averaging over 50 loads evens out noise: a limit of 1 ms per load allows just under 50 ms of
    // CPU time in total.
    constexpr int runs = 50;
    const auto start = cpu_now();
    for (int i = 0; i < runs; ++i) ASSERT_TRUE(load_target_configurations(repository.path(), std::nullopt));
    const auto per_load = (cpu_now() - start) / runs;
    // On failure the average is printed in microseconds, so 1.5 ms shows as 1500.
    EXPECT_LT(per_load, std::chrono::milliseconds(1)) << std::chrono::duration<double, std::micro>(per_load).count();
}

}  // namespace
}  // namespace quorv::configuration
