// Compares our TypeScript/JavaScript parser's tree with the tree-sitter
// grammar's on every file of a list: the first differing node of each file,
// the files only one of them accepts, and the time each took.
//
// bench_web_parser_compare [--show] LIST|FILE...
// bench_web_parser_compare --speed LIST|FILE...   each parser alone over the
//     files read into memory first, best of three rounds, in MB/s

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "web/parser/parser.hpp"
#include "web/syntax/parse.hpp"

namespace {

using namespace quorv::web;

// Bytes are read unchanged, so both parsers see the offsets of the file itself. A file that cannot
// be opened gives an empty text.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One node as text: depth, kind, field or "-", span and flags. Two nodes count as equal when these
// lines are equal, so whatever is to be compared has to be printed here.
std::string line_of(std::string_view text, const syntax::NodeRecord& r, std::uint32_t depth) {
    std::string shown;
    // Showing 30 bytes is enough: both trees are printed over the same source, so equal spans mean
    // equal token texts.
    if (r.kind == syntax::NodeKind::Token)
        shown = " '" + std::string(text.substr(r.start, std::min<std::uint32_t>(r.end - r.start, 30))) + "'";
    return fmt::format("{} {} {} {}-{} {}{}", depth, syntax::node_kind_name(r.kind),
                       r.field == syntax::Field::none ? "-" : std::string(syntax::field_name(r.field)), r.start, r.end,
                       r.flags, shown);
}

std::vector<std::string> lines(std::string_view text, const std::vector<syntax::NodeRecord>& nodes) {
    std::vector<std::string> out;
    // A depth is taken from the parent's, which must already be set, so the nodes have to come
    // with parents before their children. A node without a parent has depth 0.
    std::vector<std::uint32_t> depth(nodes.size(), 0);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent != syntax::kNoNode) depth[i] = depth[nodes[i].parent] + 1;
        out.push_back(line_of(text, nodes[i], depth[i]));
    }
    return out;
}

}  // namespace

// Each parser alone over texts already in memory: the best of three rounds.
void measure_speed(const std::vector<std::string>& files) {
    // All files are read before the clock starts, so disk time is not part of the result.
    std::vector<std::pair<std::string, syntax::WebSourceKind>> texts;
    std::uint64_t bytes = 0;
    for (const std::string& path : files) {
        syntax::WebSourceKind kind = syntax::classify_web_source_kind(path);
        if (kind == syntax::WebSourceKind::Unsupported) continue;
        texts.emplace_back(read_file(path), kind);
        bytes += texts.back().first.size();
    }
    // The fastest round is kept because other load on the machine can only make a round slower.
    auto best_of = [&](auto parse_all) {
        double best = 1e30;
        for (int round = 0; round < 3; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            parse_all();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    };
    // The node counts are summed and printed at the end so that the compiler cannot drop parses
    // whose result is otherwise unused.
    std::size_t sink = 0;
    double grammar = best_of([&] {
        for (const auto& [text, kind] : texts) sink += syntax::parse_web_source(text, kind).tree.size();
    });
    double ours = best_of([&] {
        for (const auto& [text, kind] : texts)
            sink += parser::parse_text(text, syntax::source_type_of(kind)).nodes.size();
    });
    // A megabyte is a million bytes here. The factor is the grammar's time over ours: 2.0 s
    // against 0.5 s prints 4.0x.
    std::printf("%zu files, %.1f MB: grammar %.1f MB/s, ours %.1f MB/s (%.1fx) [%zu]\n", texts.size(), bytes / 1e6,
                bytes / 1e6 / grammar, bytes / 1e6 / ours, grammar / ours, sink);
}

int main(int argc, char** argv) {
    bool show = false;
    bool speed = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--show") {
            show = true;
            continue;
        }
        if (arg == "--speed") {
            speed = true;
            continue;
        }
        // An argument ending in .txt is read as a list with one path a line, and its blank lines
        // are skipped; everything else is a file to parse. Both kinds can be mixed.
        if (arg.size() > 4 && arg.substr(arg.size() - 4) == ".txt") {
            std::ifstream list(arg);
            for (std::string line; std::getline(list, line);) {
                if (!line.empty()) files.push_back(line);
            }
        } else {
            files.push_back(arg);
        }
    }
    if (speed) {
        measure_speed(files);
        return 0;
    }
    double old_seconds = 0, new_seconds = 0;
    std::uint64_t bytes = 0;
    int same = 0, differ = 0, only_old = 0, only_new = 0, both_reject = 0;
    for (const std::string& path : files) {
        syntax::WebSourceKind kind = syntax::classify_web_source_kind(path);
        if (kind == syntax::WebSourceKind::Unsupported) continue;
        std::string text = read_file(path);
        bytes += text.size();
        // The middle reading ends the first measurement and starts the second. Reading the file
        // lies outside both, and rejected files count in the times too.
        auto t0 = std::chrono::steady_clock::now();
        syntax::ParsedSource before = syntax::parse_web_source(text, kind);
        auto t1 = std::chrono::steady_clock::now();
        parser::ParseOutput after = parser::parse_text(text, syntax::source_type_of(kind));
        auto t2 = std::chrono::steady_clock::now();
        old_seconds += std::chrono::duration<double>(t1 - t0).count();
        new_seconds += std::chrono::duration<double>(t2 - t1).count();
        // A parser accepts a file when it reports no diagnostics; trees are compared only when
        // both accept.
        bool old_ok = before.diagnostics.empty();
        bool new_ok = after.diagnostics.empty();
        if (!old_ok && !new_ok) {
            ++both_reject;
            continue;
        }
        if (old_ok != new_ok) {
            if (old_ok) {
                ++only_old;
                // There is a first diagnostic, since reaching this point means that our parser
                // reported at least one.
                const auto& d = after.diagnostics.front();
                std::printf("REJECTS %s: %s at %u\n", path.c_str(), d.message.c_str(), d.start);
            } else {
                ++only_new;
                std::printf("ACCEPTS %s\n", path.c_str());
            }
            continue;
        }
        std::vector<std::string> a = lines(text, before.tree.records());
        std::vector<std::string> b = lines(text, after.nodes);
        // The index of the first differing line. With 10 and 12 lines of which the first 10 agree
        // it stops at 10, which is not the end of the longer list, so the file counts as
        // different.
        std::size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
        if (k == a.size() && k == b.size()) {
            ++same;
            continue;
        }
        ++differ;
        std::printf("DIFFERS %s at node %zu\n", path.c_str(), k);
        // Starts three nodes before the difference for context. The test keeps the unsigned
        // subtraction from wrapping when the difference is at node 0, 1 or 2.
        std::size_t from = k >= 3 ? k - 3 : 0;
        // Prints 4 lines from the difference on, or 40 with --show; a side that has run out of
        // nodes is left blank.
        for (std::size_t j = from; j < k + (show ? 40 : 4); ++j) {
            std::printf("  %-60s | %s\n", j < a.size() ? a[j].c_str() : "", j < b.size() ? b[j].c_str() : "");
        }
    }
    // The grammar is the reference in these labels: a file only it accepts is a rejected valid
    // one, a file only ours accepts an accepted invalid one.
    std::printf(
        "same %d differ %d rejects-valid %d accepts-invalid %d both-reject %d; %.1f MB; tree-sitter %.3fs, ours "
        "%.3fs\n",
        same, differ, only_old, only_new, both_reject, bytes / 1e6, old_seconds, new_seconds);
    return 0;
}
