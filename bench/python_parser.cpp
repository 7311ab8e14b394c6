// Parses every .py file of a CPython standard library in one process and
// prints bytes per second: single-threaded, on all cores (oneTBB), and
// CPython's own ast.parse over the same files.
//
// bench_python_parser [LIBRARY_DIR] (default: the pyenv 3.11.7 standard library)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include "python/syntax/parser.hpp"

namespace fs = std::filesystem;
using quorv::python::syntax::ParseMode;
using quorv::python::syntax::PythonVersion;

namespace {

std::string default_library() {
    const char* home = std::getenv("HOME");
    std::string root = std::string(home != nullptr ? home : "/root") + "/.pyenv";
    if (FILE* p = popen("pyenv root 2>/dev/null", "r")) {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, p) != nullptr) {
            // `fgets` keeps the line ending, which would otherwise end up in the middle of the
            // path. Output of a bare newline becomes empty and leaves the fallback root in place.
            std::string line(buffer);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) root = line;
        }
        pclose(p);
    }
    return root + "/versions/3.11.7/lib/python3.11";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = argc > 1 ? argv[1] : default_library();
    std::vector<std::string> paths;
    std::error_code ec;
    // The `error_code` overloads end the walk on an error instead of throwing, and keep the paths
    // found so far.
    for (auto it = fs::recursive_directory_iterator(library, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".py") paths.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting gives each pass and each run the same sequence.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> sources;
    std::size_t total = 0;
    for (const auto& path : paths) {
        // All texts are loaded before any clock starts, so the rates leave out disk reads.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        sources.push_back(buffer.str());
        total += sources.back().size();
    }
    std::printf("%zu files, %.1f MB from %s\n", sources.size(), total / 1e6, library.c_str());
    if (sources.empty()) return 1;

    const PythonVersion target{3, 14};
    std::size_t failed = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& source : sources) {
        auto parsed = quorv::python::syntax::parse(source, ParseMode::Module, target);
        failed += !parsed.ok();
    }
    double single = seconds_since(start);
    // MB are decimal: 50,000,000 bytes in 2 s print as 25.0 MB/s.
    std::printf("ours, 1 thread:   %8.1f MB/s (%.2f s, %zu files with syntax errors)\n", total / single / 1e6, single,
                failed);

    std::atomic<std::size_t> parallel_failed{0};
    start = std::chrono::steady_clock::now();
    // `parallel_for` returns only after every index has run, so the time taken below covers the
    // whole list.
    tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t i) {
        auto parsed = quorv::python::syntax::parse(sources[i], ParseMode::Module, target);
        if (!parsed.ok()) parallel_failed.fetch_add(1, std::memory_order_relaxed);
    });
    double parallel = seconds_since(start);
    std::printf("ours, %d threads: %8.1f MB/s (%.2f s)\n", tbb::info::default_concurrency(), total / parallel / 1e6,
                parallel);

    // CPython's ast.parse over the same files, timed inside the interpreter.
    std::string list = (fs::temp_directory_path() / "bench_python_parser_files.txt").string();
    {
        // The inner scope closes the stream, so the list is flushed to disk before python3 opens
        // it.
        std::ofstream out(list);
        for (const auto& path : paths) out << path << '\n';
    }
    // The script also loads all files as bytes before starting its timer. It splits the list on
    // chr(10) and drops the empty piece after the last newline.
    std::string script =
        "import ast,sys,time,warnings\n"
        "warnings.simplefilter('ignore')\n"
        "data=[open(p,'rb').read() for p in open(sys.argv[1]).read().split(chr(10)) if p]\n"
        "n=sum(map(len,data)); t=time.perf_counter(); bad=0\n"
        "for d in data:\n"
        "    try: ast.parse(d)\n"
        "    except Exception: bad+=1\n"
        "s=time.perf_counter()-t\n"
        "print('cpython ast.parse: %8.1f MB/s (%.2f s, %d files with errors)' % (n/s/1e6, s, bad))\n";
    std::string script_path = (fs::temp_directory_path() / "bench_python_parser.py").string();
    {
        std::ofstream out(script_path);
        out << script;
    }
    std::string command = "python3 " + script_path + " " + list;
    // The child writes to the same stdout; without the flush, its line could come before the
    // buffered ones above when output is piped.
    std::fflush(stdout);
    int status = std::system(command.c_str());
    fs::remove(list, ec);
    fs::remove(script_path, ec);
    // Files that `ast.parse` refuses are only counted by the script, so they do not change this
    // status.
    return status == 0 ? 0 : 1;
}
