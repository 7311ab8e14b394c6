/*
 * Checks which files end up in a run, in two steps. The first test writes a configuration with two
 * overlapping targets and gives prepare_dupes_run a resolver that makes up the file lists, so the
 * merging is tested without real sources. The second goes below that level and asks
 * SourceSelection about single paths from a table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dupes/run_setup.hpp"
#include "support/temp_dir.hpp"

namespace quorv::dupes {
namespace {

// Two targets over one tree name some files twice: the run holds each path
// once, in path order, as the first target resolved it.
TEST(DupesRunSetup, KeepsEachPathOnceInPathOrderAsTheFirstTargetGaveIt) {
    quorv::test_support::TempDir directory;
    const std::filesystem::path root = std::filesystem::canonical(directory.path());
    // The stream is a temporary, closed at the end of this statement, so the configuration is
    // fully written before the run is prepared.
    std::ofstream(root / "quorv.toml")
        << "[targets.first]\nanalyzer = \"typescript\"\nroot = \".\"\nroots = [\"src\"]\n"
           "[targets.second]\nanalyzer = \"typescript\"\nroot = \".\"\n"
           "roots = [\"src\"]\n";
    reporting::DupesOptions options;
    options.langs = {"typescript"};
    int resolved_targets = 0;
    // Tells the targets apart by call count, not by its arguments, so the expected result relies
    // on the first call being for targets.first. The counter is a plain int captured by reference,
    // so calls must not overlap.
    auto resolve = [&](const std::filesystem::path&, const std::filesystem::path& target_root,
                       const configuration::Configuration&, const SourceSelection& selection) {
        const std::string target = resolved_targets++ == 0 ? "first" : "second";
        const std::vector<std::string> paths = target == "first" ? std::vector<std::string>{"src/b.ts", "src/a.ts"}
                                                                 : std::vector<std::string>{"src/c.ts", "src/b.ts"};
        std::vector<DupesFile> files;
        // The target's name goes into the content, so the surviving copy of src/b.ts shows who
        // supplied it. The language is dereferenced unchecked, so each listed path must be one the
        // selection takes, as .ts is here.
        for (const std::string& path : paths)
            files.push_back({target_root / path, path, support::SharedText(target + " " + path),
                             *selection.language_of(path, path, configuration::RootKind::Runtime)});
        return support::Result<std::vector<DupesFile>>(std::move(files));
    };
    auto run = prepare_dupes_run(root, options, resolve);
    ASSERT_TRUE(run) << run.error();
    std::vector<std::string> files;
    for (const DupesFile& file : run->files) files.push_back(file.path + ": " + std::string(file.content.view()));
    EXPECT_EQ(files, (std::vector<std::string>{"src/a.ts: first src/a.ts", "src/b.ts: first src/b.ts",
                                               "src/c.ts: second src/c.ts"}));
}

// What a run takes of a target's sources: the asked languages alone, a
// declaration file never, tests (a test root's files and a Rust crate's
// `tests` and `benches`) only when asked for, nothing the table excludes.
TEST(DupesRunSetup, SelectionTakesTheAskedLanguagesAndTestsOnlyWhenAsked) {
    // The pattern applies to the path from the repository root: web/vendor/lib.ts is refused
    // although its target path, vendor/lib.ts, would not match.
    auto excluded = support::compile_path_globs({"web/vendor/**"});
    ASSERT_TRUE(excluded) << excluded.error();
    struct Case {
        const char* repository_path;
        const char* target_path;
        configuration::RootKind role;
        bool include_tests;
        // Empty when the selection must refuse the file.
        std::optional<Language> taken;
    };
    using configuration::RootKind;
    // JavaScript and Python are not among the languages asked for below, so a.js and mod.py are
    // expected to be refused.
    const Case cases[] = {
        {"web/src/a.ts", "src/a.ts", RootKind::Runtime, false, Language::Typescript},
        {"web/src/a.svelte", "src/a.svelte", RootKind::Runtime, false, Language::Svelte},
        {"web/src/a.d.ts", "src/a.d.ts", RootKind::Runtime, false, std::nullopt},
        {"web/src/a.js", "src/a.js", RootKind::Runtime, false, std::nullopt},
        {"web/src/a.css", "src/a.css", RootKind::Runtime, false, std::nullopt},
        {"web/src/a.test.ts", "src/a.test.ts", RootKind::Test, false, std::nullopt},
        {"web/src/a.test.ts", "src/a.test.ts", RootKind::Test, true, Language::Typescript},
        {"web/vendor/lib.ts", "vendor/lib.ts", RootKind::Runtime, true, std::nullopt},
        {"crates/shop/src/lib.rs", "src/lib.rs", RootKind::Runtime, false, Language::Rust},
        {"crates/shop/tests/it.rs", "tests/it.rs", RootKind::Runtime, false, std::nullopt},
        {"crates/shop/benches/b.rs", "benches/b.rs", RootKind::Runtime, true, Language::Rust},
        // Only the path below the target says whether a Rust file is a test.
        {"tests/shop/src/lib.rs", "src/lib.rs", RootKind::Runtime, false, Language::Rust},
        {"app/mod.py", "mod.py", RootKind::Tooling, false, std::nullopt},
    };
    for (const Case& test : cases) {
        // Whether tests are included is fixed at construction, so each case builds its own
        // selection.
        const SourceSelection selection({Language::Typescript, Language::Svelte, Language::Rust}, test.include_tests,
                                        *excluded);
        // The path src/a.test.ts is tried both ways, so the message names the setting to tell the
        // two cases apart.
        EXPECT_EQ(selection.language_of(test.repository_path, test.target_path, test.role), test.taken)
            << test.repository_path << (test.include_tests ? " with tests" : "");
    }
}

}  // namespace
}  // namespace quorv::dupes
