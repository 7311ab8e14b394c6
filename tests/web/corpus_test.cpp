#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

#include "build_paths.hpp"
#include "web/facts/web_module_facts.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorv::web;

const fs::path kModules = fs::path(quorv_test::source_dir) / "node_modules";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Every TypeScript and JavaScript source of the installed npm packages.
std::vector<fs::path> installed_sources() {
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(kModules); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        if (syntax::classify_web_source_kind(it->path().string()) != WebSourceKind::Unsupported) {
            paths.push_back(it->path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The TypeScript compiler's verdict on each file (true: no syntactic
// diagnostic), from the sweep's oracle script run with node.
std::map<std::string, bool> compiler_verdicts(const std::vector<fs::path>& paths, const std::string& name) {
    // Named by the process too: runs of other checkouts share the temporary directory.
    std::string stem = name + "_" + std::to_string(getpid());
    fs::path list = fs::path(testing::TempDir()) / (stem + "_list.txt");
    fs::path verdicts = fs::path(testing::TempDir()) / (stem + "_verdicts.tsv");
    {
        std::ofstream out(list);
        for (const fs::path& path : paths) out << path.string() << '\n';
    }
    std::string oracle = std::string(quorv_test::source_dir) + "/scripts/web_parser_sweep/typescript_oracle.mjs";
    std::string command = "node '" + oracle + "' '" + list.string() + "' '" + verdicts.string() + "' >/dev/null";
    std::map<std::string, bool> accepted;
    if (std::system(command.c_str()) != 0) return accepted;
    std::ifstream in(verdicts);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        if (fields.size() >= 4) accepted[fields[0]] = fields[3] == "accept";
    }
    return accepted;
}

// quorv's rejection of each file ("line:column: message"), empty when accepted.
// The few large files (the compiler's bundles) go one at a time, so memory
// stays bounded by one large file plus a small one per worker.
std::vector<std::string> quorv_rejections(const std::vector<fs::path>& paths) {
    std::vector<std::string> problems(paths.size());
    constexpr std::uintmax_t kLargeFile = 1 << 20;
    std::vector<std::size_t> small, large;
    for (std::size_t i = 0; i < paths.size(); ++i) (fs::file_size(paths[i]) >= kLargeFile ? large : small).push_back(i);
    auto check_file = [&](std::size_t i) {
        std::string text = read_text(paths[i]);
        auto facts = extract_script_facts(text, syntax::classify_web_source_kind(paths[i].string()));
        if (!facts) {
            const SourceSyntaxError& e = facts.error();
            problems[i] = std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message;
        }
    };
    tbb::parallel_for(std::size_t{0}, small.size(), [&](std::size_t k) { check_file(small[k]); });
    for (std::size_t i : large) check_file(i);
    return problems;
}

// The valid files today's parser still rejects, by path under node_modules,
// with the rejection it gives: the list the parser work empties.
std::map<std::string, std::string> known_wrong_rejections() {
    std::map<std::string, std::string> known;
    std::ifstream in(fs::path(quorv_test::source_dir) / "tests/web/known_wrong_rejections.tsv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.starts_with('#')) continue;
        std::size_t tab = line.find('\t');
        known[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    return known;
}

// Every TypeScript and JavaScript source of the installed npm packages that
// the TypeScript compiler parses without a syntactic diagnostic is valid code
// (the packages pinned for this carry the hard forms: CSS-in-JS tagged
// templates, heavy generics, .tsx, global augmentations): the whole
// extraction must accept each one, but for the listed known rejections.
TEST(WebCorpus, EverySourceTheCompilerAcceptsIsAccepted) {
    ASSERT_TRUE(fs::is_directory(kModules)) << kModules;
    std::vector<fs::path> paths = installed_sources();
    ASSERT_GT(paths.size(), 1000u);
    // The compiler runs on one thread beside our parallel extraction.
    auto verdicts = std::async(std::launch::async, [&] { return compiler_verdicts(paths, "corpus"); });
    std::vector<std::string> problems = quorv_rejections(paths);
    std::map<std::string, bool> accepted = verdicts.get();
    ASSERT_EQ(accepted.size(), paths.size()) << "the oracle script gave no verdict for some files";
    std::map<std::string, std::string> known = known_wrong_rejections();
    std::size_t rejected = 0, compiler_rejected = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        compiler_rejected += !accepted[paths[i].string()];
        if (problems[i].empty()) continue;
        ++rejected;
        std::string relative = fs::relative(paths[i], kModules).string();
        if (accepted[paths[i].string()] && !known.contains(relative)) {
            ADD_FAILURE() << paths[i].string() << ":" << problems[i];
        }
    }
    std::printf("web corpus: %zu files, %zu rejected, %zu rejected by the compiler\n", paths.size(), rejected,
                compiler_rejected);
}

// A listed known rejection stays only while the file is installed, valid to
// the compiler and still rejected as listed: once the parser accepts it, the
// entry goes.
TEST(WebCorpus, KnownWrongRejectionsStillStand) {
    std::map<std::string, std::string> known = known_wrong_rejections();
    std::vector<fs::path> paths;
    for (const auto& [relative, problem] : known) {
        ASSERT_TRUE(fs::is_regular_file(kModules / relative)) << relative << " is not installed";
        paths.push_back(kModules / relative);
    }
    if (paths.empty()) return;
    std::map<std::string, bool> accepted = compiler_verdicts(paths, "known");
    std::vector<std::string> problems = quorv_rejections(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string relative = fs::relative(paths[i], kModules).string();
        EXPECT_TRUE(accepted[paths[i].string()]) << relative << ": the compiler rejects it";
        EXPECT_EQ(problems[i], known[relative]) << relative;
    }
}

}  // namespace
