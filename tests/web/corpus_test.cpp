#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

#include "web/facts/web_module_facts.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorv::web;

// Every TypeScript and JavaScript source of the installed npm packages (the
// TypeScript compiler, Svelte and SvelteKit among them) is real, valid code:
// the whole extraction must accept each one.
TEST(WebCorpus, EveryInstalledPackageSourceIsAccepted) {
    fs::path root = fs::path(QUORV_SOURCE_DIR) / "node_modules";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        if (syntax::classify_web_source_kind(it->path().string()) != WebSourceKind::Unsupported) {
            paths.push_back(it->path());
        }
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_GT(paths.size(), 1000u);
    std::vector<std::string> problems(paths.size());
    std::atomic<std::size_t> bytes{0};
    // Each file is read, checked and dropped in turn. The few large ones (the
    // compiler's bundles) go one at a time, so memory stays bounded by one
    // large file plus a small one per worker.
    constexpr std::uintmax_t kLargeFile = 1 << 20;
    std::vector<std::size_t> small, large;
    for (std::size_t i = 0; i < paths.size(); ++i) (fs::file_size(paths[i]) >= kLargeFile ? large : small).push_back(i);
    auto check_file = [&](std::size_t i) {
        std::ifstream in(paths[i], std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        std::string text = buffer.str();
        bytes += text.size();
        auto facts = extract_script_facts(text, syntax::classify_web_source_kind(paths[i].string()));
        if (!facts) {
            const SourceSyntaxError& e = facts.error();
            problems[i] =
                paths[i].string() + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
        }
    };
    tbb::parallel_for(std::size_t{0}, small.size(), [&](std::size_t k) { check_file(small[k]); });
    for (std::size_t i : large) check_file(i);
    std::size_t rejected = 0;
    for (const std::string& problem : problems) {
        if (problem.empty()) continue;
        ++rejected;
        ADD_FAILURE() << problem;
    }
    std::printf("web corpus: %zu files, %zu bytes, %zu rejected\n", paths.size(), bytes.load(), rejected);
}

}  // namespace
