#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    std::ofstream(root / "quorv.toml")
        << "[targets.first]\nanalyzer = \"typescript\"\nroot = \".\"\nroots = [\"src\"]\n"
           "[targets.second]\nanalyzer = \"typescript\"\nroot = \".\"\n"
           "roots = [\"src\"]\n";
    reporting::DupesOptions options;
    options.langs = {"typescript"};
    int resolved_targets = 0;
    auto resolve = [&](const std::filesystem::path&, const std::filesystem::path& target_root,
                       const configuration::Configuration&) {
        const std::string target = resolved_targets++ == 0 ? "first" : "second";
        const std::vector<std::string> paths = target == "first" ? std::vector<std::string>{"src/b.ts", "src/a.ts"}
                                                                 : std::vector<std::string>{"src/c.ts", "src/b.ts"};
        std::vector<ResolvedSource> sources;
        for (const std::string& path : paths)
            sources.push_back({target_root / path, path, path, configuration::RootKind::Runtime,
                               support::SharedText(target + " " + path)});
        return support::Result<std::vector<ResolvedSource>>(std::move(sources));
    };
    auto run = prepare_dupes_run(root, options, resolve);
    ASSERT_TRUE(run) << run.error();
    std::vector<std::string> files;
    for (const DupesFile& file : run->files) files.push_back(file.path + ": " + std::string(file.content.view()));
    EXPECT_EQ(files, (std::vector<std::string>{"src/a.ts: first src/a.ts", "src/b.ts: first src/b.ts",
                                               "src/c.ts: second src/c.ts"}));
}

}  // namespace
}  // namespace quorv::dupes
