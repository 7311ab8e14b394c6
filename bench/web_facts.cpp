// Extracts the facts of every TypeScript and JavaScript file under a
// directory (default: the project's node_modules) and prints bytes per
// second: our checked parse (tree, syntax errors, early errors) and the
// whole facts extraction, on one thread and on all cores (oneTBB), or on as
// many threads as --threads gives. The TypeScript compiler's own
// `createSourceFile` over the same list is timed by the parser sweep's
// oracle (scripts/web_parser_sweep/typescript_oracle.mjs).
//
// bench_web_facts [DIRECTORY | --list LIST] [--threads N]
//
// LIST has one file a line (`path`, or `group<TAB>path`, as the parser sweep
// writes it); its files that are not TypeScript or JavaScript are left out.
// The timed passes follow a warm-up pass of the same work, whose rate is
// printed apart. Rejected files are counted, not failed: a sweep reads them
// as data. The exit code is 1 only when no file is found or a file cannot
// be read.
// The passes run as `quorv check` runs its parses: on threads with stacks
// deep enough that the parser never switches stacks, with the check's heap
// set-up (heaps grown in large steps).
// bench/web_parser_vs_typescript.py sets these rates beside the compiler's.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include "platform/deep_stack_thread.hpp"
#include "platform/heap_tuning.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/parser/parser.hpp"
#include "web/syntax/parse.hpp"

namespace fs = std::filesystem;
using quorv::web::syntax::WebSourceKind;

namespace {

struct Source {
    std::string text;
    WebSourceKind kind;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the process: on a busy machine the single-thread figures are
// also given per CPU second.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::vector<std::string> web_sources_under(const std::string& directory) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(directory, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> listed_sources(const std::string& list) {
    std::ifstream in(list);
    std::vector<std::string> paths;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) paths.push_back(line.substr(line.find('\t') + 1));
    }
    return paths;
}

// As deep as the stacks `quorv` gives its command and pool threads.
constexpr std::size_t kDeepStack = quorv::web::parser::kParseStackSize + (std::size_t{16} << 20);

int run(int argc, char** argv) {
    std::string directory = QUORV_SOURCE_DIR "/node_modules";
    std::string list;
    int threads = tbb::info::default_concurrency();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--list" && i + 1 < argc) {
            list = argv[++i];
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else {
            directory = arg;
        }
    }
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads);
    std::vector<std::string> paths = list.empty() ? web_sources_under(directory) : listed_sources(list);
    std::erase_if(paths, [](const std::string& path) {
        return quorv::web::syntax::classify_web_source_kind(path) == WebSourceKind::Unsupported;
    });
    if (!list.empty()) directory = list;
    std::vector<Source> sources;
    std::size_t total = 0;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        sources.push_back({buffer.str(), quorv::web::syntax::classify_web_source_kind(path)});
        total += sources.back().text.size();
    }
    std::printf("%zu files, %.1f MB from %s\n", sources.size(), total / 1e6, directory.c_str());
    if (sources.empty()) return 1;

    // A first pass warms what a process pays for once (the heap growing to
    // the largest file, each thread's reused buffers), as the compiler's
    // timing warms its JIT; its rate is printed for what a first file costs.
    double cpu = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    for (const Source& s : sources) (void)quorv::web::extract_script_facts(s.text, s.kind);
    double warm_up = seconds_since(start);
    std::printf("facts, first pass (warm-up): %8.1f MB/s (%.2f s; %.1f MB per CPU second)\n", total / warm_up / 1e6,
                warm_up, total / (cpu_seconds() - cpu) / 1e6);
    tbb::parallel_for(std::size_t{0}, sources.size(),
                      [&](std::size_t i) { (void)quorv::web::extract_script_facts(sources[i].text, sources[i].kind); });

    std::size_t rejected = 0;
    cpu = cpu_seconds();
    start = std::chrono::steady_clock::now();
    for (const Source& s : sources) rejected += !quorv::web::syntax::parse_checked(s.text, s.kind).has_value();
    double checked = seconds_since(start);
    double checked_cpu = cpu_seconds() - cpu;
    std::printf("checked parse, 1 thread:     %8.1f MB/s (%.2f s; %.1f MB per CPU second; %zu rejected)\n",
                total / checked / 1e6, checked, total / checked_cpu / 1e6, rejected);

    rejected = 0;
    cpu = cpu_seconds();
    start = std::chrono::steady_clock::now();
    for (const Source& s : sources) rejected += !quorv::web::extract_script_facts(s.text, s.kind).has_value();
    double single = seconds_since(start);
    double single_cpu = cpu_seconds() - cpu;
    std::printf("facts, 1 thread:             %8.1f MB/s (%.2f s; %.1f MB per CPU second; %zu rejected)\n",
                total / single / 1e6, single, total / single_cpu / 1e6, rejected);

    std::atomic<std::size_t> parallel_rejected{0};
    start = std::chrono::steady_clock::now();
    tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t i) {
        if (!quorv::web::syntax::parse_checked(sources[i].text, sources[i].kind)) parallel_rejected++;
    });
    double parallel = seconds_since(start);
    std::printf("checked parse, %d threads:   %8.1f MB/s (%.2f s)\n", threads, total / parallel / 1e6, parallel);

    parallel_rejected = 0;
    start = std::chrono::steady_clock::now();
    tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t i) {
        if (!quorv::web::extract_script_facts(sources[i].text, sources[i].kind)) parallel_rejected++;
    });
    parallel = seconds_since(start);
    std::printf("facts, %d threads:           %8.1f MB/s (%.2f s)\n", threads, total / parallel / 1e6, parallel);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const tbb::global_control worker_stacks(tbb::global_control::thread_stack_size, kDeepStack);
    quorv::platform::grow_heaps_in_large_steps();
    int status = 1;
    auto measure = [&] { status = run(argc, argv); };
    if (!quorv::platform::run_on_thread_with_stack(kDeepStack, measure)) measure();
    return status;
}
