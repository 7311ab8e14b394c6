#pragma once

// The duplicate-finding pipeline: units, exact and renamed groups,
// near-miss candidates and scores, contract exemptions, the allowlist,
// clustering, the since and path filters, and member diffs.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dupes/changed_lines.hpp"
#include "dupes/dupes_run.hpp"
#include "dupes/matching/clustering.hpp"
#include "reporting/dupes_options.hpp"
#include "support/result.hpp"

namespace quorv::dupes {

struct DupesReport {
    std::vector<CloneCluster> clusters;
    // The `--since` text as written.
    std::optional<std::string> since;
    // Every selected language, ascending by name.
    std::map<std::string, std::uint64_t> unit_counts;
    std::uint64_t allowlisted_pairs = 0;
    std::uint64_t contract_exempt_members = 0;
    // Selected files that did not parse: not part of the rendered report.
    std::vector<std::string> unparsed_paths;
};

// Groups of two or more units with one language bucket and one id sequence,
// each ascending; `key_hashes` holds one hash of that key per unit, and
// units whose hashes collide are still told apart.
std::vector<std::vector<std::uint32_t>> exact_unit_groups(std::span<const DuplicateUnit> units,
                                                          std::span<const std::uint64_t> key_hashes);

support::Result<DupesReport> find_duplicate_clusters(const DupesRun& run, const reporting::DupesOptions& options,
                                                     const GitRunner& git = run_git);

}  // namespace quorv::dupes
