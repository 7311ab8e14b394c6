#pragma once

// One finding of the Rust pack, its constructors and its ordering key.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quorv::rust {

struct RustFinding {
    // The 1-based start line; absent for a whole file, directory or manifest.
    std::optional<std::uint64_t> line;
    // Repository-relative with "/" when beneath the repository root,
    // otherwise the whole path. Held as its text: a path object for every
    // finding was a list of its components.
    std::string path;
    std::string message;
    std::string remediation;
    // Six characters, such as "RSL901".
    std::string code;

    friend bool operator==(const RustFinding&, const RustFinding&) = default;
};

RustFinding new_rust_finding(std::optional<std::uint64_t> line, std::string message, std::string_view code,
                             const std::filesystem::path& path, std::string_view remediation);

// The path's components joined with "/", the line (none as 0), the code.
using FindingSortKey = std::tuple<std::string, std::uint64_t, std::string_view>;
FindingSortKey finding_sort_key(const RustFinding& finding);

// Stable, ascending by `finding_sort_key`.
void sort_findings(std::vector<RustFinding>& findings);
// The findings of all parts, joined in part order and sorted as
// `sort_findings` sorts them; each moves once, and the parts are left empty.
std::vector<RustFinding> join_sorted_findings(std::span<std::vector<RustFinding>* const> parts);

// Drops each finding whose key equals that of the finding kept before it.
void dedup_findings(std::vector<RustFinding>& findings);

// For each finding, the number of its run: a run is a stretch of findings
// whose paths are spelled alike. `path_at(i)` is the i-th finding's path.
// The paths are compared on the workers: one thread reading every finding
// was a serial stretch after the rules.
std::vector<std::uint32_t> path_run_numbers(std::size_t count,
                                            const std::function<const std::string&(std::size_t)>& path_at);

}  // namespace quorv::rust
