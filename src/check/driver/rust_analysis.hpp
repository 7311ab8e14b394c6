#pragma once

// The Rust branch of the per-target driver: the Rust pack check of the
// target, its findings turned into faults under the configured codes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/prepared_check.hpp"
#include "model/check_result.hpp"
#include "rust/facts/workspace_facts.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::check {

struct RustAnalysis {
    // In the analyzer's order: path, line, code.
    std::vector<model::Fault> faults;
    std::set<std::string> exception_codes;
    // False when loading the workspace reported RSL901.
    bool cacheable = true;
    std::uint64_t selected = 0;
    rust::RustWorkspaceFacts facts;
    std::optional<support::json::Value> facts_json;
};

support::Result<RustAnalysis> run_rust_analysis(const analysis::PreparedTarget& target, bool show_warnings,
                                                bool collect_facts);

// Its sources pass through untouched; the run is `run_rust_analysis`.
const AnalyzerDriver& rust_analyzer_driver();

}  // namespace quorv::check
