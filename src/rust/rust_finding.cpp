#include "rust/rust_finding.hpp"

#include <algorithm>

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "rust/path_texts.hpp"
#include "support/parallel.hpp"

namespace quorv::rust {

RustFinding new_rust_finding(std::optional<std::uint64_t> line, std::string message, std::string_view code,
                             const std::filesystem::path& path, std::string_view remediation) {
    return RustFinding{line, path, std::move(message), std::string(remediation), std::string(code)};
}

FindingSortKey finding_sort_key(const RustFinding& finding) {
    return {path_components_text(finding.path), finding.line.value_or(0), finding.code};
}

void sort_findings(std::vector<RustFinding>& findings) {
    // Keys are made and sorted on the workers; the index breaks ties, so the
    // order is the stable one whatever the scheduling.
    auto keys = support::fresh_vector_in_parallel<std::pair<FindingSortKey, std::size_t>>(findings.size());
    tbb::parallel_for(std::size_t{0}, findings.size(), [&](std::size_t index) {
        keys[index] = {finding_sort_key(findings[index]), index};
    });
    tbb::parallel_sort(keys.begin(), keys.end());
    // Gathered on the workers into fresh storage: moving along the cycles of
    // the order in place ran on one thread.
    auto sorted = support::fresh_vector_in_parallel<RustFinding>(findings.size());
    tbb::parallel_for(std::size_t{0}, keys.size(),
                      [&](std::size_t index) { sorted[index] = std::move(findings[keys[index].second]); });
    findings.swap(sorted);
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
