#include "rust/rust_finding.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

#include "rust/path_texts.hpp"
#include "support/parallel.hpp"

namespace quorv::rust {

RustFinding new_rust_finding(std::optional<std::uint64_t> line, std::string message, std::string_view code,
                             const std::filesystem::path& path, std::string_view remediation) {
    return RustFinding{line, path.native(), std::move(message), std::string(remediation), std::string(code)};
}

FindingSortKey finding_sort_key(const RustFinding& finding) {
    return {path_components_text(finding.path), finding.line.value_or(0), finding.code};
}

namespace {

// Each finding's place among the distinct texts of the findings' paths. A
// file's findings come in runs, so each run's text is made once, and the
// sort then compares numbers instead of texts.
std::vector<std::uint32_t> path_ranks(const std::vector<RustFinding*>& findings) {
    const std::vector<std::uint32_t> run_of = path_run_numbers(
        findings.size(), [&](std::size_t index) -> const std::string& { return findings[index]->path; });
    std::vector<std::size_t> run_starts;
    for (std::size_t index = 0; index < findings.size(); ++index)
        if (index == 0 || run_of[index] != run_of[index - 1]) run_starts.push_back(index);
    run_starts.push_back(findings.size());
    const std::size_t runs = run_starts.size() - 1;
    std::vector<std::string> texts(runs);
    tbb::parallel_for(std::size_t{0}, runs,
                      [&](std::size_t run) { texts[run] = path_components_text(findings[run_starts[run]]->path); });
    std::vector<std::uint32_t> by_text(runs);
    for (std::size_t run = 0; run < runs; ++run) by_text[run] = static_cast<std::uint32_t>(run);
    tbb::parallel_sort(by_text.begin(), by_text.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    std::vector<std::uint32_t> run_rank(runs);
    std::uint32_t rank = 0;
    for (std::size_t place = 0; place < runs; ++place) {
        if (place > 0 && texts[by_text[place]] != texts[by_text[place - 1]]) ++rank;
        run_rank[by_text[place]] = rank;
    }
    std::vector<std::uint32_t> ranks(findings.size());
    tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t run) {
        std::fill(ranks.begin() + static_cast<std::ptrdiff_t>(run_starts[run]),
                  ranks.begin() + static_cast<std::ptrdiff_t>(run_starts[run + 1]), run_rank[run]);
    });
    return ranks;
}

// `finding_sort_key` with the path as its rank; the index breaks ties, so
// the order is the stable one whatever the scheduling.
struct RankedKey {
    std::uint32_t path_rank = 0;
    std::uint64_t line = 0;
    std::string_view code;
    std::size_t index = 0;

    friend bool operator<(const RankedKey& a, const RankedKey& b) {
        return std::tie(a.path_rank, a.line, a.code, a.index) < std::tie(b.path_rank, b.line, b.code, b.index);
    }
};

}  // namespace

std::vector<RustFinding> join_sorted_findings(std::span<std::vector<RustFinding>* const> parts) {
    std::vector<std::size_t> offsets(parts.size() + 1, 0);
    for (std::size_t part = 0; part < parts.size(); ++part) offsets[part + 1] = offsets[part] + parts[part]->size();
    const std::size_t count = offsets.back();
    // The findings in part order, read in place.
    std::vector<RustFinding*> joined(count);
    tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t part) {
        for (std::size_t index = 0; index < parts[part]->size(); ++index)
            joined[offsets[part] + index] = &(*parts[part])[index];
    });
    // Keys are made and sorted on the workers. The vector the findings move
    // into is made beside them: it makes its elements one by one, which
    // after the sort was a serial stretch.
    std::vector<RustFinding> sorted;
    std::vector<RankedKey> keys;
    tbb::parallel_invoke(
        [&] { sorted = support::fresh_vector_in_parallel<RustFinding>(count); },
        [&] {
            const std::vector<std::uint32_t> ranks = path_ranks(joined);
            keys = support::fresh_vector_in_parallel<RankedKey>(count);
            tbb::parallel_for(std::size_t{0}, count, [&](std::size_t index) {
                keys[index] = {ranks[index], joined[index]->line.value_or(0), joined[index]->code, index};
            });
            tbb::parallel_sort(keys.begin(), keys.end());
        });
    // Each finding moves once, on the workers, from its part to its place.
    tbb::parallel_for(std::size_t{0}, count,
                      [&](std::size_t index) { sorted[index] = std::move(*joined[keys[index].index]); });
    tbb::parallel_for(std::size_t{0}, parts.size(),
                      [&](std::size_t part) { std::vector<RustFinding>().swap(*parts[part]); });
    return sorted;
}

std::vector<std::uint32_t> path_run_numbers(std::size_t count,
                                            const std::function<const std::string&(std::size_t)>& path_at) {
    // Where each run starts, found on the workers; the numbering is a
    // running count over those flags.
    std::vector<std::uint8_t> starts(count, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(1, std::max<std::size_t>(count, 1), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t index = range.begin(); index != range.end(); ++index)
                              starts[index] = path_at(index) != path_at(index - 1) ? 1 : 0;
                      });
    std::vector<std::uint32_t> run_of(count);
    std::uint32_t run = 0;
    for (std::size_t index = 0; index < count; ++index) {
        run += starts[index];
        run_of[index] = run;
    }
    return run_of;
}

void sort_findings(std::vector<RustFinding>& findings) {
    std::vector<RustFinding>* const whole = &findings;
    findings = join_sorted_findings(std::span(&whole, 1));
}

void dedup_findings(std::vector<RustFinding>& findings) {
    std::vector<RustFinding> kept;
    kept.reserve(findings.size());
    std::optional<std::tuple<std::string, std::uint64_t, std::string>> last;
    for (RustFinding& finding : findings) {
        auto [path, line, code] = finding_sort_key(finding);
        std::tuple<std::string, std::uint64_t, std::string> key{std::move(path), line, std::string(code)};
        if (last && *last == key) continue;
        last = std::move(key);
        kept.push_back(std::move(finding));
    }
    findings = std::move(kept);
}

}  // namespace quorv::rust
