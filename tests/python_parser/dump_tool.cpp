// python_ast_dump --target 3.11 LIST_FILE: prints, for every path of the list,
// '### path' and the dump of our parser (see dump_ast.py for the format).

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

#include "python_parser/ast_dump.hpp"

namespace {

// Binary mode keeps the bytes as they are on disk, so \r\n reaches the parser unconverted. An
// empty file still succeeds with an empty text; only a failed open returns false.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "--target") {
        std::fprintf(stderr, "usage: python_ast_dump --target MAJOR.MINOR LIST_FILE\n");
        return 2;
    }
    unsigned major = 0, minor = 0;
    // Both numbers are required: "3.11" converts two fields, while "3" converts one and exits with
    // 2.
    if (std::sscanf(argv[2], "%u.%u", &major, &minor) != 2) return 2;
    quorv::python::syntax::PythonVersion target{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
    std::ifstream list(argv[3]);
    std::vector<std::string> paths;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) paths.push_back(line);
    }
    // Sized before the loop so that each parallel task writes only its own slot, without a lock or
    // a reallocation.
    std::vector<std::string> dumps(paths.size());
    tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
        std::string source;
        dumps[i] = read_file(paths[i], source) ? quorv::tests::dump_source(source, target) : "SKIP unreadable";
    });
    // Printing waits until parallel_for has returned and follows the list, so output order doesn't
    // depend on scheduling.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::fputs(("### " + paths[i] + "\n").c_str(), stdout);
        std::fwrite(dumps[i].data(), 1, dumps[i].size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
