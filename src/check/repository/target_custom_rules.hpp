#pragma once

// The custom rules of a Rust or web target, run after its analyzer: one
// call of the kind's custom-rule host over the target's facts and
// subjects, its reply checked, its findings turned into faults.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/prepared_check.hpp"
#include "configuration/configuration.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "model/check_result.hpp"
#include "rust/facts/workspace_facts.hpp"
#include "support/json.hpp"
#include "support/json_framing.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Rule sources are configured and an uncovered "X" selector selects a
// rule in the blocking tier or, with warnings shown, the warning tier: the
// rules run whatever the analyzer selects, so their host can start before
// the analysis.
bool has_selected_custom_rule(const configuration::Configuration& configuration, bool show_warnings);

// Options for custom codes need a selected custom rule; `kind` is "Rust"
// or "Web".
support::Status check_custom_rule_options(const configuration::Configuration& configuration, bool show_warnings,
                                          std::string_view kind);

struct TargetCustomRun {
    // Appended after the analyzer's faults.
    std::vector<model::Fault> faults;
    // The reply's blocking codes, then its warning codes.
    std::vector<std::string> tier_codes;
    bool cacheable = true;
    // The files the rules read that are none of the target's sources.
    std::vector<RuleReadFile> rule_reads;
};

// Rule sources are configured and a custom rule is selected, or the
// coverage rule of custom rules is among `selected_codes`.
bool custom_rules_run(const configuration::Configuration& configuration, bool show_warnings,
                      const std::set<std::string>& selected_codes);

// The host started before the analysis, moved out of the options.
std::optional<hosts::StartedRuleHost> take_custom_rule_host(const TargetAnalysisOptions& options);

// Nothing when no custom rule runs (`custom_rules_run`). `host`: the one
// started before the analysis, taken when set; else one starts now.
support::Result<std::optional<TargetCustomRun>> run_rust_custom_rules(const analysis::PreparedTarget& target,
                                                                      bool show_warnings,
                                                                      const std::set<std::string>& selected_codes,
                                                                      const rust::RustWorkspaceFacts& facts,
                                                                      std::optional<hosts::StartedRuleHost> host);
// `facts`: the target's web facts document framed for the host, required
// when the rules run; `subjects`: its `frame_custom_rule_subjects`.
support::Result<std::optional<TargetCustomRun>> run_web_custom_rules(const analysis::PreparedTarget& target,
                                                                     bool show_warnings,
                                                                     const std::set<std::string>& selected_codes,
                                                                     std::optional<support::json::FramedDocument> facts,
                                                                     std::vector<std::string> subjects,
                                                                     std::optional<hosts::StartedRuleHost> host);

}  // namespace quorv::check
