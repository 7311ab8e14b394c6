/*
 * Decides whether a Rust or web target's custom rules run, makes one call to the rule host for
 * them and turns the checked reply into faults. The Rust and web entry points share one path: the
 * gate, the set of source paths, the host call with its reply validation, then the tiers, reads
 * and cacheability of the run. They differ in the launcher, the validator, the dependency kind and
 * how findings are filtered. A host started before the analysis is taken from the options once and
 * handed to an entry point by value; without one, the call starts its own. Failures travel back as
 * errors, while a run that was not needed is an empty optional.
 */
#include "check/repository/target_custom_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "analysis/fault_paths.hpp"
#include "check/repository/custom_rule_payloads.hpp"
#include "check/repository/reply_validation.hpp"
#include "configuration/custom_rule_selection.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "web_rules/project/web_custom_facts.hpp"

namespace quorv::check {

namespace {

// Options for codes that do not begin with "X" are not custom ones and stay out of the list.
std::vector<std::string> custom_option_codes(const configuration::Configuration& configuration) {
    std::vector<std::string> codes;
    for (const auto& [code, value] : configuration.rule_options)
        if (code.starts_with("X")) codes.emplace_back(code);
    return codes;
}

// Takes the finding by value so its strings can be moved into the fault. The path is not moved: it
// is passed with both roots to be rewritten for the report. A severity other than Warning leaves
// the fault unmarked as a warning.
model::Fault custom_fault(const analysis::PreparedTarget& target, model::Finding finding) {
    model::Fault fault;
    fault.code = std::move(finding.code);
    fault.path = analysis::fault_path(target.repository_root, target.target_root, finding.path);
    fault.line = finding.line;
    fault.column = finding.column;
    fault.message = std::move(finding.message);
    fault.remediation = std::move(finding.remediation);
    fault.warning = finding.severity == model::FindingSeverity::Warning;
    return fault;
}

}  // namespace

// The blocking selection counts on each run, the warning selection just when warnings are shown.
// Both are weighed against the same ignore list, and without rule sources neither is looked at.
bool has_selected_custom_rule(const configuration::Configuration& configuration, bool show_warnings) {
    if (!configuration::has_custom_rule_sources(configuration)) return false;
    if (configuration::selects_uncovered_custom_code(configuration.select, configuration.ignore)) return true;
    return show_warnings && configuration::selects_uncovered_custom_code(configuration.warn, configuration.ignore);
}

// Options without a rule to receive them are an error that names the codes. With kind "Rust",
// options for X101 and X205 and nothing selected, the message ends in "a selected custom rule:
// X101, X205." No custom options at all is a success, whatever is selected.
support::Status check_custom_rule_options(const configuration::Configuration& configuration, bool show_warnings,
                                          std::string_view kind) {
    const std::vector<std::string> codes = custom_option_codes(configuration);
    if (codes.empty() || has_selected_custom_rule(configuration, show_warnings)) return {};
    return support::fail(
        fmt::format("{} custom rule options require a selected custom rule: {}.", kind, fmt::join(codes, ", ")));
}

// The options are const, but the slot they point to is not: the exchange empties it, so a started
// host is handed out once and a second call returns nothing.
std::optional<hosts::StartedRuleHost> take_custom_rule_host(const TargetAnalysisOptions& options) {
    if (options.custom_rule_host == nullptr) return std::nullopt;
    return std::exchange(*options.custom_rule_host, std::nullopt);
}

// QFR707 makes the host run even when no "X" rule is selected, but not without rule sources. This
// makes the gate wider than `has_selected_custom_rule`.
bool custom_rules_run(const configuration::Configuration& configuration, bool show_warnings,
                      const std::set<std::string>& selected_codes) {
    if (!configuration::has_custom_rule_sources(configuration)) return false;
    return has_selected_custom_rule(configuration, show_warnings) || selected_codes.contains("QFR707");
}

namespace {

using HostStarter = hosts::StartedRuleHost (*)();
using HostLauncher = support::Result<hosts::TargetCustomRuleResponse> (*)(hosts::StartedRuleHost,
                                                                          support::json::ValueWriter);
using ReplyValidator = support::Status (*)(const hosts::TargetCustomRuleResponse&, const std::set<std::string>&);

std::set<std::string> target_source_paths(const analysis::PreparedTarget& target) {
    std::set<std::string> paths;
    for (const analysis::SourceFile& source : target.source_files) paths.insert(source.path);
    return paths;
}

// One host call over the target's framed subjects; the reply checked
// against `source_paths`, every source of the target, excluded files too.
support::Result<hosts::TargetCustomRuleResponse> call_custom_rule_host(
    const analysis::PreparedTarget& target, bool show_warnings, support::json::FramedDocument facts,
    std::vector<std::string> subjects, std::optional<hosts::StartedRuleHost> host, HostStarter start,
    HostLauncher launch, ReplyValidator validate, const std::set<std::string>& source_paths) {
    const configuration::Configuration& configuration = target.configuration;
    // `start()` is evaluated just when no host was passed in, so an early host is never doubled by
    // a second one. The writer borrows the facts and subjects by reference; both are parameters
    // here and outlive the launch.
    auto reply = launch(host ? std::move(*host) : start(), [&](support::json::SplicedText& out) {
        write_target_custom_rule_payload(out, configuration.target_name, show_warnings, target.cache_enabled, facts,
                                         subjects);
    });
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Callers index into nothing before this check passes: tiers, reads and findings are taken
    // from a validated reply.
    if (auto validated = validate(*reply, source_paths); !validated)
        return std::unexpected(std::move(validated.error()));
    return reply;
}

// Accepts "sha256:" followed by exactly 64 lowercase hex digits, 71 characters in all. Uppercase
// digits are refused, so one digest has one spelling and can be compared as text.
bool is_sha256_evidence(std::string_view answer) {
    constexpr std::string_view prefix = "sha256:";
    if (!answer.starts_with(prefix) || answer.size() != prefix.size() + 64) return false;
    return std::all_of(answer.begin() + prefix.size(), answer.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The reads of files that are no sources: the identity covers the sources
// (and the rule files, which the companion vouches for), so only these
// need checking before a replay. A read the cache cannot check again
// leaves the result unstored.
void take_rule_reads(const hosts::TargetCustomRuleResponse& reply, std::string_view file_kind,
                     const std::set<std::string>& source_paths, TargetCustomRun& run) {
    for (const hosts::RustCustomDependency& dependency : reply.dependencies) {
        // A dependency of another kind, or on a source of the target, is passed over without
        // touching `cacheable`.
        if (dependency.kind != file_kind || source_paths.contains(dependency.query)) continue;
        // One unusable path or digest is enough to keep the result out of the cache. The loop
        // still goes on, so the remaining valid reads are collected.
        if (!is_valid_project_path(dependency.query) || !is_sha256_evidence(dependency.answer)) {
            run.cacheable = false;
            continue;
        }
        // Drops the 7 characters of "sha256:", leaving the bare 64 digits. The check above
        // guarantees that the prefix is there.
        RuleReadFile read{dependency.query, dependency.answer.substr(7)};
        // The host may name the same read more than once; the first is kept and order of
        // appearance is preserved.
        if (std::find(run.rule_reads.begin(), run.rule_reads.end(), read) == run.rule_reads.end())
            run.rule_reads.push_back(std::move(read));
    }
}

// The reply's tiers, cacheability and reads; its findings are the caller's.
TargetCustomRun tier_run(hosts::TargetCustomRuleResponse& reply, std::string_view file_kind,
                         const std::set<std::string>& source_paths) {
    TargetCustomRun run;
    // Has to come before the reads are taken: they can turn the flag off but never on, and a later
    // assignment would undo that.
    run.cacheable = reply.cacheable;
    take_rule_reads(reply, file_kind, source_paths, run);
    // The blocking codes are moved out, so the reply's own list must not be read afterwards; the
    // warning codes are copied. Blocking X1 and warning X2 give the list X1, X2. The findings are
    // left intact for the caller's loop.
    run.tier_codes = std::move(reply.blocking_codes);
    run.tier_codes.insert(run.tier_codes.end(), reply.warning_codes.begin(), reply.warning_codes.end());
    return run;
}

}  // namespace

// An empty optional means that the rules did not run, which differs from a run without faults. A
// host passed in is then dropped unused with the parameter.
support::Result<std::optional<TargetCustomRun>> run_rust_custom_rules(const analysis::PreparedTarget& target,
                                                                      bool show_warnings,
                                                                      const std::set<std::string>& selected_codes,
                                                                      const rust::RustWorkspaceFacts& facts,
                                                                      std::optional<hosts::StartedRuleHost> host) {
    if (!custom_rules_run(target.configuration, show_warnings, selected_codes)) return std::nullopt;
    const std::set<std::string> source_paths = target_source_paths(target);
    auto reply =
        call_custom_rule_host(target, show_warnings, rust::frame_rust_workspace_facts(facts),
                              frame_custom_rule_subjects(target.source_files, target.configuration.analyzer),
                              std::move(host), hosts::start_rust_custom_rule_host, hosts::run_rust_custom_rule_host,
                              validate_rust_custom_rule_response, source_paths);
    if (!reply) return std::unexpected(std::move(reply.error()));

    // The host is given all sources, whatever their purpose, so findings in those that are not
    // direct have to be taken out afterwards.
    std::set<std::string> non_direct;
    for (const analysis::SourceFile& source : target.source_files)
        if (source.purpose != analysis::SourcePurpose::Direct) non_direct.insert(source.path);
    // Tiers and reads come from the whole reply, before the filter below: a rule whose findings
    // are all dropped still has its code listed and its reads recorded.
    TargetCustomRun run = tier_run(*reply, "rust_file", source_paths);
    for (model::Finding& finding : reply->findings) {
        if (non_direct.contains(finding.path)) continue;
        // A Rust file that is no source of the target cannot carry a fault, but other files can:
        // this loop drops an unlisted "src/gen.rs" and keeps "Cargo.toml".
        if (finding.path.ends_with(".rs") && !source_paths.contains(finding.path)) continue;
        run.faults.push_back(custom_fault(target, std::move(finding)));
    }
    return run;
}

support::Result<std::optional<TargetCustomRun>> run_web_custom_rules(const analysis::PreparedTarget& target,
                                                                     bool show_warnings,
                                                                     const std::set<std::string>& selected_codes,
                                                                     std::optional<support::json::FramedDocument> facts,
                                                                     std::vector<std::string> subjects,
                                                                     std::optional<hosts::StartedRuleHost> host) {
    if (!custom_rules_run(target.configuration, show_warnings, selected_codes)) return std::nullopt;
    // Tested after the gate, so absent facts are an error just when the rules would run.
    if (!facts) return support::fail(web_rules::web_facts_missing_error());
    const std::set<std::string> source_paths = target_source_paths(target);
    auto reply = call_custom_rule_host(target, show_warnings, std::move(*facts), std::move(subjects), std::move(host),
                                       hosts::start_web_custom_rule_host, hosts::run_web_custom_rule_host,
                                       validate_web_custom_rule_response, source_paths);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // Web findings are never dropped by path.
    TargetCustomRun run = tier_run(*reply, "web_file", source_paths);
    for (model::Finding& finding : reply->findings) run.faults.push_back(custom_fault(target, std::move(finding)));
    return run;
}

}  // namespace quorv::check
