#include "rust/rust_finding.hpp"

#include <algorithm>

#include "rust/path_texts.hpp"

namespace quorv::rust {

RustFinding new_rust_finding(std::optional<std::uint64_t> line, std::string message, std::string_view code,
                             const std::filesystem::path& path, std::string_view remediation) {
    return RustFinding{line, path, std::move(message), std::string(remediation), std::string(code)};
}

FindingSortKey finding_sort_key(const RustFinding& finding) {
    return {path_components_text(finding.path), finding.line.value_or(0), finding.code};
}

void sort_findings(std::vector<RustFinding>& findings) {
    std::vector<std::pair<FindingSortKey, std::size_t>> keys;
    keys.reserve(findings.size());
    for (std::size_t index = 0; index < findings.size(); ++index)
        keys.emplace_back(finding_sort_key(findings[index]), index);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RustFinding> sorted;
    sorted.reserve(findings.size());
    for (const auto& [key, index] : keys) sorted.push_back(std::move(findings[index]));
    findings = std::move(sorted);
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
