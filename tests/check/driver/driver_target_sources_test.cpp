/*
 * Builds small directory trees and checks which source files the target walk lists, in what order
 * and with which fields. resolve_target_sources gives full records, and partition_target_sources
 * then drops those outside the evaluation boundaries. locate_target_sources must arrive at the
 * same files in one step, and walk_target_sources adds flags about what the walk covered. A
 * typical test writes files, adjusts python_configuration, resolves against a repository root and
 * a target root, and compares paths in byte order.
 */
#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "check/driver_fixture.hpp"
#include "check/preparation/target_sources.hpp"
#include "support/sha256.hpp"

namespace quorv::check {
namespace {

using ::testing::ElementsAre;
using testing::FixtureRepository;
using ::testing::HasSubstr;

// Gives a target with the single root src and leaves the analyzer at its default; tests that vary
// the analyzer set that field themselves.
configuration::Configuration python_configuration() {
    configuration::Configuration configuration;
    configuration.roots = {"src"};
    return configuration;
}

// Keeps the list's order, so comparing the result with ElementsAre checks sorting and repeats as
// well as membership.
std::vector<std::string> paths_of(const std::vector<analysis::SourceFile>& sources) {
    std::vector<std::string> paths;
    for (const analysis::SourceFile& source : sources) paths.push_back(source.path);
    return paths;
}

TEST(DriverTargetSources, DeeperConfiguredRootWinsAndEachFileIsListedOnce) {
    FixtureRepository repository;
    repository.write("src/app/b.py", "");
    repository.write("src/app/a.py", "");
    repository.write("src/tools/gen.py", "");
    repository.write("src/app/__pycache__/a.py", "");
    repository.write("src/app/notes.txt", "");
    // The link leads to a file in the same directory that is listed anyway, so following it would
    // report a.py's contents a second time.
    std::filesystem::create_symlink(repository.root() / "src/app/a.py", repository.root() / "src/app/link.py");
    configuration::Configuration configuration = python_configuration();
    // src is named twice and also contains src/tools, so gen.py can be reached by three routes,
    // twice through src and once through the tooling root.
    configuration.roots = {"src", "src"};
    configuration.tooling = {"src/tools"};

    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, {});
    ASSERT_TRUE(sources) << sources.error();
    EXPECT_THAT(paths_of(*sources), ElementsAre("src/app/a.py", "src/app/b.py", "src/tools/gen.py"));
    // gen.py is the last record because src/tools sorts after src/app.
    const analysis::SourceFile& tool = sources->back();
    EXPECT_EQ(tool.scope, configuration::RootKind::Tooling);
    EXPECT_EQ(tool.scope_root, "src/tools");
    // Parts count from the scope root that won; counted from src they would be tools and gen.py.
    EXPECT_THAT(tool.relative_parts, ElementsAre("gen.py"));
    EXPECT_EQ(sources->front().scope, configuration::RootKind::Runtime);
    EXPECT_THAT(sources->front().relative_parts, ElementsAre("app", "a.py"));
    EXPECT_EQ(sources->front().digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Files are read and hashed on the workers; each record must still carry
// its own file's text and digest, in path order.
TEST(DriverTargetSources, EveryFileKeepsItsOwnContentsAndDigestWhenReadInParallel) {
    FixtureRepository repository;
    std::vector<std::string> expected;
    for (int package = 0; package < 12; ++package) {
        for (int module = 0; module < 25; ++module) {
            const std::string path = fmt::format("src/p{:02}/m{:02}.py", package, module);
            // The number ties the text to the path: p03/m07.py holds 307. Module numbers stay
            // below 100, so no two files share a value and a mixed-up record would show.
            repository.write(path, fmt::format("value = {}\n", package * 100 + module));
            // Zero-padded names make the order of writing equal to path order, so expected needs
            // no sorting.
            expected.push_back(path);
        }
    }
    auto sources = resolve_target_sources(repository.root(), repository.root(), python_configuration(), {});
    ASSERT_TRUE(sources) << sources.error();
    EXPECT_EQ(paths_of(*sources), expected);
    for (const analysis::SourceFile& source : *sources) {
        // In "src/p03/m07.py" the package digits start at offset 5 and the module digits at offset
        // 9, so this reads 3 and 7.
        const int package = std::stoi(source.path.substr(5, 2)), module = std::stoi(source.path.substr(9, 2));
        EXPECT_EQ(source.contents, fmt::format("value = {}\n", package * 100 + module)) << source.path;
        EXPECT_EQ(source.digest, support::sha256_hex(source.contents)) << source.path;
    }
}

TEST(DriverTargetSources, PathsAreWrittenPerFrameForANestedTarget) {
    FixtureRepository repository;
    repository.write("web/app/mod.py", "x = 1\n");
    configuration::Configuration configuration = python_configuration();
    // Roots and owners are written relative to the target, so app here means web/app in the
    // repository.
    configuration.roots = {"app"};
    configuration.target_name = "web";
    std::vector<analysis::ResolvedOwnershipRoot> owners{{"app", "roots[0]"}};

    auto sources = resolve_target_sources(repository.root(), repository.root() / "web", configuration, owners);
    ASSERT_TRUE(sources) << sources.error();
    ASSERT_EQ(sources->size(), 1u);
    const analysis::SourceFile& source = sources->front();
    // repository_path counts from the repository root and path from the target root, hence the
    // web/ prefix on the first alone.
    EXPECT_EQ(source.repository_path, "web/app/mod.py");
    EXPECT_EQ(source.path, "app/mod.py");
    EXPECT_EQ(source.contents, "x = 1\n");
    EXPECT_EQ(source.target_name, "web");
    EXPECT_EQ(source.ownership_root, "app");
    EXPECT_EQ(source.ownership_root_declaration, "roots[0]");
    EXPECT_THAT(source.ownership_relative_parts, ElementsAre("mod.py"));
}

TEST(DriverTargetSources, DeepestOwnershipRootGovernsAFile) {
    FixtureRepository repository;
    repository.write("src/a/b/x.py", "");
    repository.write("src/a/y.py", "");
    // The shallower root is listed first and also contains x.py, so taking the first match would
    // wrongly give src/a for it.
    std::vector<analysis::ResolvedOwnershipRoot> owners{{"src/a", "roots[0]"},
                                                        {"src/a/b", "ownership_roots[0] (src/a/b)"}};

    auto sources = resolve_target_sources(repository.root(), repository.root(), python_configuration(), owners);
    ASSERT_TRUE(sources) << sources.error();
    ASSERT_EQ(sources->size(), 2u);
    // src/a/b/x.py sorts ahead of src/a/y.py, which puts the file with the deeper owner at index
    // 0.
    EXPECT_EQ((*sources)[0].ownership_root, "src/a/b");
    EXPECT_THAT((*sources)[0].ownership_relative_parts, ElementsAre("x.py"));
    EXPECT_EQ((*sources)[1].ownership_root, "src/a");
    EXPECT_THAT((*sources)[1].ownership_relative_parts, ElementsAre("y.py"));
}

TEST(DriverTargetSources, ConfiguredRootNamingAFileYieldsThatFile) {
    FixtureRepository repository;
    repository.write("src/app/one.py", "");
    repository.write("src/app/two.py", "");
    configuration::Configuration configuration = python_configuration();
    // The missing entry adds no files and raises no error here, unlike in resolve_policy_roots,
    // which rejects a missing runtime root.
    configuration.roots = {"src/app/one.py", "missing"};

    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, {});
    ASSERT_TRUE(sources) << sources.error();
    ASSERT_EQ(sources->size(), 1u);
    EXPECT_EQ(sources->front().path, "src/app/one.py");
    // The file is the root itself, so nothing remains below the root to split into parts.
    EXPECT_TRUE(sources->front().relative_parts.empty());
}

TEST(DriverTargetSources, EntryLeavingTheTargetFailsWhetherOrNotItExists) {
    FixtureRepository repository;
    repository.write("web/app/x.py", "");
    repository.write("other/y.py", "");
    // Seen from web, ../other exists and ../absent does not. A missing root inside the target is
    // skipped without an error, so the absent entry shows that leaving the target is tested
    // whatever the disk holds. The error quotes the entry as it was written.
    for (const char* entry : {"../other", "../absent"}) {
        configuration::Configuration configuration = python_configuration();
        configuration.roots = {entry};
        auto sources = resolve_target_sources(repository.root(), repository.root() / "web", configuration, {});
        ASSERT_FALSE(sources) << entry;
        EXPECT_EQ(sources.error(), std::string("Configured source root must resolve inside the target: ") + entry);
    }
}

// The entries are walked side by side; the failure reported is still that
// of the first failing entry in their order, whichever finishes first.
TEST(DriverTargetSources, TheFirstFailingEntryInOrderIsTheOneReported) {
    FixtureRepository repository;
    // Forty files give the src entry some work, so that the failing entries have a chance to
    // finish before it.
    for (int file = 0; file < 40; ++file) repository.write(fmt::format("web/src/m{}.py", file), "");
    repository.write("other/y.py", "");
    struct Case {
        std::vector<std::string> roots;
        std::vector<std::string> tests;
        const char* reported;
    };
    // The first two rows swap the failing entries to show that their order decides. The third
    // reaches the tests entries because its root passes, and the fourth shows that a failing root
    // is reported ahead of a failing tests entry.
    const Case cases[] = {
        {{"src", "../other", "../absent"}, {}, "../other"},
        {{"src", "../absent", "../other"}, {}, "../absent"},
        {{"src"}, {"../other", "../absent"}, "../other"},
        {{"../absent", "src"}, {"../other"}, "../absent"},
    };
    for (const Case& test : cases) {
        configuration::Configuration configuration = python_configuration();
        configuration.roots = test.roots;
        configuration.tests = test.tests;
        auto sources = resolve_target_sources(repository.root(), repository.root() / "web", configuration, {});
        ASSERT_FALSE(sources) << test.reported;
        EXPECT_EQ(sources.error(),
                  std::string("Configured source root must resolve inside the target: ") + test.reported);
    }
}

TEST(DriverTargetSources, PythonEvaluationBoundariesDropAndCountFiles) {
    FixtureRepository repository;
    repository.write("src/keep.py", "");
    repository.write("src/skip_me.py", "");
    repository.write("tools/outside.py", "");
    configuration::Configuration configuration = python_configuration();
    configuration.roots = {"src", "tools"};
    // The two dropped files have different causes: tools/outside.py matches no include pattern,
    // while src/skip_me.py matches the exclude pattern, which has no slash and still applies below
    // src. Together they make the count of 2.
    configuration.evaluation.include = {"src/**"};
    configuration.evaluation.exclude = {"skip_*.py"};

    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, {});
    ASSERT_TRUE(sources) << sources.error();
    // The records are moved into the partition, so sources must not be read after this line.
    EvaluatedSources evaluated = partition_target_sources(std::move(*sources), configuration);
    EXPECT_THAT(paths_of(evaluated.files), ElementsAre("src/keep.py"));
    EXPECT_EQ(evaluated.excluded, 2u);
}

// Located records are the partitioned records' places, roles and texts:
// across roots, a root named twice, names that begin one another and a
// byte above "/", and a Python target's evaluation boundaries.
TEST(DriverTargetSources, LocatedSourcesAreThePartitionedRecordsInPathOrder) {
    FixtureRepository repository;
    for (const char* path : {"src/a/x.py", "src/a-b/y.py", "src/a.py", "src/a0/z.py", "src/ab.py", "src/\xc3\xa9/q.py",
                             "src/a/b/c.py", "src/skip_me.py", "tests/test_a.py", "tools/outside.py"})
        repository.write(path, std::string("# ") + path + "\n");
    configuration::Configuration configuration = python_configuration();
    // src/a lies inside src, so its files can be reached from two roots and must still appear
    // once.
    configuration.roots = {"src", "tools", "src/a"};
    configuration.tests = {"tests"};
    // Two of the ten files fall to these patterns, src/skip_me.py and tools/outside.py, which
    // leaves eight.
    configuration.evaluation.exclude = {"skip_*.py", "tools/**"};

    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, {});
    ASSERT_TRUE(sources) << sources.error();
    const EvaluatedSources evaluated = partition_target_sources(std::move(*sources), configuration);
    auto located = locate_target_sources(repository.root(), repository.root(), configuration);
    ASSERT_TRUE(located) << located.error();
    // The sizes have to agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(located->size(), evaluated.files.size());
    for (std::size_t index = 0; index < located->size(); ++index) {
        const LocatedSource& place = (*located)[index];
        const analysis::SourceFile& record = evaluated.files[index];
        EXPECT_EQ(place.repository_path, record.repository_path);
        EXPECT_EQ(place.path, record.path);
        EXPECT_EQ(place.absolute_path, record.absolute_path);
        EXPECT_EQ(place.scope, record.scope);
        // Both sides are viewed as text, so the bytes are compared and not the types that hold
        // them.
        EXPECT_EQ(std::string_view(place.contents), std::string_view(record.contents));
    }
    // Whole paths are compared byte by byte: "-" (0x2D) and "." (0x2E) come before "/" (0x2F), and
    // "0" (0x30) comes after it. So a-b/y.py and a.py precede the files in a/, and a0/z.py follows
    // them. Visiting directories in the order of their bare names would put a/ ahead of a-b/
    // instead.
    EXPECT_THAT(paths_of(evaluated.files),
                ElementsAre("src/a-b/y.py", "src/a.py", "src/a/b/c.py", "src/a/x.py", "src/a0/z.py", "src/ab.py",
                            "src/\xc3\xa9/q.py", "tests/test_a.py"));
}

TEST(DriverTargetSources, GeneratedGlobSetsThePurpose) {
    FixtureRepository repository;
    repository.write("src/gen/api.py", "");
    repository.write("src/app.py", "");
    configuration::Configuration configuration = python_configuration();
    configuration.generated = {"src/gen/**"};

    auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, {});
    ASSERT_TRUE(sources) << sources.error();
    ASSERT_EQ(sources->size(), 2u);
    // src/app.py sorts before src/gen/api.py and matches no generated pattern, so it keeps the
    // Direct purpose.
    EXPECT_EQ((*sources)[0].purpose, analysis::SourcePurpose::Direct);
    EXPECT_EQ((*sources)[1].purpose, analysis::SourcePurpose::Generated);
}

// Each analyzer takes its own extensions and never enters its ignored
// directories; a directory another analyzer ignores is walked.
TEST(DriverTargetSources, EachAnalyzerTakesItsSourcesAndSkipsItsIgnoredDirectories) {
    FixtureRepository repository;
    for (const char* file : {"src/a.py", "src/__pycache__/b.py", "src/target/c.py", "src/lib.rs", "src/target/d.rs",
                             "src/.git/e.rs", "src/f.ts", "src/g.d.ts", "src/h.mjs", "src/App.svelte", "src/.svelte",
                             "src/dist/i.ts", "src/node_modules/j.js", "src/notes.txt", "src/.py"})
        repository.write(file, "");
    struct Case {
        model::Analyzer analyzer;
        std::vector<std::string> paths;
    };
    // target/c.py is listed for Python, while Rust skips target. Svelte lists the same three
    // script files as Typescript beside its own. A file named just .svelte counts as a source, but
    // one named just .py does not. Order is by byte, so "." comes before "A", and "A" before "f".
    const std::vector<Case> cases{
        {model::Analyzer::Python, {"src/a.py", "src/target/c.py"}},
        {model::Analyzer::Rust, {"src/lib.rs"}},
        {model::Analyzer::Typescript, {"src/f.ts", "src/g.d.ts", "src/h.mjs"}},
        {model::Analyzer::Svelte, {"src/.svelte", "src/App.svelte", "src/f.ts", "src/g.d.ts", "src/h.mjs"}},
    };
    for (const Case& test : cases) {
        configuration::Configuration configuration = python_configuration();
        configuration.analyzer = test.analyzer;
        auto sources = resolve_target_sources(repository.root(), repository.root(), configuration, {});
        ASSERT_TRUE(sources) << sources.error();
        EXPECT_EQ(paths_of(*sources), test.paths) << model::analyzer_name(test.analyzer);
        // The identity follows the analyzer and not the file's extension, so f.ts is held to the
        // Typescript contract in one row and to the Svelte one in another.
        for (const analysis::SourceFile& source : *sources)
            EXPECT_EQ(source.backend_identity, model::analyzer_descriptor(test.analyzer).parser_contract);
    }
}

// Links are passed over at every depth, to files and to directories alike,
// and each file is read from its own directory.
TEST(DriverTargetSources, LinksAreNotFollowedBelowTheRoot) {
    FixtureRepository repository;
    repository.write("src/a/b/c/deep.py", "deep = 1\n");
    repository.write("src/a/top.py", "top = 1\n");
    repository.write("shared/outside.py", "");
    // Following this link would bring in outside.py, which lies under no configured root.
    std::filesystem::create_directory_symlink(repository.root() / "shared", repository.root() / "src/a/b/shared");
    // This link points back at its own ancestor, so a walk that followed it would go round in a
    // circle.
    std::filesystem::create_directory_symlink(repository.root() / "src/a", repository.root() / "src/a/b/c/loop");
    std::filesystem::create_symlink(repository.root() / "src/a/top.py", repository.root() / "src/a/b/top_link.py");
    // missing.py is not created, so this link leads nowhere and the walk has to pass it over
    // without an error.
    std::filesystem::create_symlink(repository.root() / "missing.py", repository.root() / "src/a/dangling.py");

    auto sources = resolve_target_sources(repository.root(), repository.root(), python_configuration(), {});
    ASSERT_TRUE(sources) << sources.error();
    EXPECT_THAT(paths_of(*sources), ElementsAre("src/a/b/c/deep.py", "src/a/top.py"));
    EXPECT_EQ(sources->front().contents.view(), "deep = 1\n");
    EXPECT_EQ(sources->front().absolute_path, repository.root() / "src/a/b/c/deep.py");
    EXPECT_THAT(sources->front().relative_parts, ElementsAre("a", "b", "c", "deep.py"));
}

// Names the plain-text shortcut does not take: a "\\" reads as a
// separator in the paths but stays within its name among the parts, and
// bytes that are not UTF-8 are replaced.
TEST(DriverTargetSources, UnusualNamesAreWrittenTheSameWay) {
    FixtureRepository repository;
    // This is one directory named a\b, since a backslash is an ordinary character in a POSIX file
    // name.
    repository.write("src/a\\b/m.py", "");
    repository.write("src/c:d.py", "");
    repository.write("src/\xff/n.py", "");
    auto sources = resolve_target_sources(repository.root(), repository.root(), python_configuration(), {});
    ASSERT_TRUE(sources) << sources.error();
    ASSERT_EQ(sources->size(), 3u);
    EXPECT_EQ((*sources)[0].repository_path, "src/a/b/m.py");
    // The path shows three names below src (a, b and m.py) but there are two parts, so the parts
    // cannot be rebuilt by splitting the path.
    EXPECT_THAT((*sources)[0].relative_parts, ElementsAre("a\\b", "m.py"));
    EXPECT_EQ((*sources)[1].path, "src/c:d.py");
    EXPECT_THAT((*sources)[1].relative_parts, ElementsAre("c:d.py"));
    // The single byte 0xff is not valid UTF-8 and becomes one U+FFFD, in the path and in the parts
    // alike.
    EXPECT_EQ((*sources)[2].path, "src/\uFFFD/n.py");
    EXPECT_THAT((*sources)[2].relative_parts, ElementsAre("\uFFFD", "n.py"));
}

// The cache identity's walk of the same paths enters links and ignored
// directories and reads stub files; the walk says when it passed over any.
TEST(DriverTargetSources, SaysWhetherItListedEverythingBelowThePaths) {
    // A null extra_file means that none is written, and link asks for a link to src/app at
    // link_path. The fields with defaults come last, so a row that sets link_path has to spell out
    // the analyzer too.
    struct Case {
        const char* name;
        std::vector<std::string> roots;
        const char* extra_file;
        bool link;
        bool listed_all;
        model::Analyzer analyzer = model::Analyzer::Python;
        const char* link_path = "src/loop";
    };
    // A missing root, or a file the analyzer does not take, leaves the listing complete. For
    // Python a __pycache__ directory makes it incomplete. For Rust, target yields no sources but
    // its contents still count: b.rs alone keeps the flag true, while a types.pyi or a link inside
    // turns it false.
    const std::vector<Case> cases{
        {"plain tree", {"src"}, nullptr, false, true},
        {"other files", {"src"}, "src/app/notes.txt", false, true},
        {"file root", {"src/app/a.py"}, nullptr, false, true},
        {"missing root", {"src", "absent"}, nullptr, false, true},
        {"ignored directory", {"src"}, "src/__pycache__/a.pyc", false, false},
        {"ignored root", {"src/app/__pycache__"}, "src/app/__pycache__/a.pyc", false, false},
        {"stub file", {"src"}, "src/app/types.pyi", false, false},
        {"link", {"src"}, nullptr, true, false},
        {"ignored directory, listed", {"src"}, "src/app/target/debug/b.rs", false, true, model::Analyzer::Rust},
        {"stub below an ignored directory", {"src"}, "src/target/types.pyi", false, false, model::Analyzer::Rust},
        {"link below an ignored directory",
         {"src"},
         "src/target/x.txt",
         true,
         false,
         model::Analyzer::Rust,
         "src/target/loop"},
    };
    for (const Case& test : cases) {
        // A fresh repository for each row keeps one row's extra file or link out of the next.
        FixtureRepository repository;
        repository.write("src/app/a.py", "");
        if (test.extra_file) repository.write(test.extra_file, "");
        // Creating a link does not create its parent directory, so the extra file has to be
        // written first: src/target/loop has a place to go because src/target/x.txt is already
        // there.
        if (test.link)
            std::filesystem::create_directory_symlink(repository.root() / "src/app",
                                                      repository.root() / test.link_path);
        configuration::Configuration configuration = python_configuration();
        configuration.analyzer = test.analyzer;
        configuration.roots = test.roots;
        // Digests are skipped because the test reads only the flag and not the records.
        auto walked =
            walk_target_sources(repository.root(), repository.root(), configuration, {}, SourceDigests::Skipped);
        ASSERT_TRUE(walked) << test.name << ": " << walked.error();
        EXPECT_EQ(walked->listed_all, test.listed_all) << test.name;
    }
}

// The bytecode clean-up after a check walks the same paths, opening each
// name without following links, ignored directories too: the walk says it
// would remove nothing only where it listed everything the clean-up walks
// and met no "__pycache__".
TEST(DriverTargetSources, SaysWhetherTheBytecodeCleanUpWouldRemoveNothing) {
    // root is the target's directory within the repository, "." being the repository itself. roots
    // and tests are relative to that target, while extra_file is relative to the repository.
    struct Case {
        const char* name;
        model::Analyzer analyzer;
        std::string root;
        std::vector<std::string> roots;
        std::vector<std::string> tests;
        const char* extra_file;
        bool bytecode_free;
    };
    // A cache makes the flag false whether the analyzer ignores __pycache__ (Python) or enters it
    // (Rust), and also when it lies below an ignored target directory. An ignored directory
    // without a cache can keep the flag true, as node_modules below src does. dist named as a
    // tests path is not listed, so the answer is false although it holds no cache. Tests paths
    // that are missing or name a file leave it true.
    const std::vector<Case> cases{
        {"plain tree", model::Analyzer::Python, ".", {"src"}, {}, nullptr, true},
        {"root written lexically", model::Analyzer::Python, ".", {"./src/../src/"}, {}, nullptr, true},
        {"missing tests path", model::Analyzer::Python, ".", {"src"}, {"tests"}, nullptr, true},
        {"tests path naming a file", model::Analyzer::Python, ".", {"src"}, {"src/app/a.py"}, nullptr, true},
        {"nested target", model::Analyzer::Python, "web", {"app"}, {}, nullptr, true},
        {"ignored cache", model::Analyzer::Python, ".", {"src"}, {}, "src/app/__pycache__/a.pyc", false},
        {"entered cache", model::Analyzer::Rust, ".", {"src"}, {}, "src/app/__pycache__/a.pyc", false},
        {"cache in a tests path", model::Analyzer::Rust, ".", {"src"}, {"tests"}, "tests/__pycache__/a.pyc", false},
        {"ignored directory, listed", model::Analyzer::Typescript, ".", {"src"}, {}, "src/node_modules/a/b.js", true},
        {"build output, listed", model::Analyzer::Rust, ".", {"src"}, {}, "src/app/target/debug/b.rs", true},
        {"cache below an ignored directory",
         model::Analyzer::Rust,
         ".",
         {"src"},
         {},
         "src/target/a/__pycache__/b.pyc",
         false},
        {"root through a link", model::Analyzer::Python, ".", {"linked"}, {}, nullptr, false},
        {"directory the walk does not list", model::Analyzer::Typescript, ".", {"src"}, {"dist"}, "dist/a.js", false},
    };
    for (const Case& test : cases) {
        FixtureRepository repository;
        // The canonical path contains no links, so a link higher up in the repository's own
        // location cannot affect the result.
        const std::filesystem::path root = std::filesystem::canonical(repository.root());
        // Joining "." would leave a trailing "/." on the target root, so that case uses root
        // itself.
        const std::filesystem::path target_root = test.root == "." ? root : root / test.root;
        // Both src/app and app are written under the target so that rows can name either one; the
        // nested row uses web/app.
        repository.write(test.root + "/src/app/a.py", "");
        repository.write(test.root + "/app/a.py", "");
        if (test.extra_file) repository.write(test.extra_file, "");
        // The link is made in each row, but only the row whose root is "linked" goes through it,
        // because it lies outside the roots and tests of the others. In the nested row it points
        // at a src that does not exist, which does no harm for the same reason.
        std::filesystem::create_directory_symlink(root / "src", root / "linked");
        configuration::Configuration configuration = python_configuration();
        configuration.analyzer = test.analyzer;
        // The configuration names the same place that target_root gives as a full path, so the two
        // have to agree.
        configuration.root = test.root;
        configuration.roots = test.roots;
        configuration.tests = test.tests;
        auto walked = walk_target_sources(root, target_root, configuration, {}, SourceDigests::Skipped);
        ASSERT_TRUE(walked) << test.name << ": " << walked.error();
        EXPECT_EQ(walked->bytecode_free, test.bytecode_free) << test.name;
    }
}

}  // namespace
}  // namespace quorv::check
