#include "check/repository/target_custom_rules.hpp"

#include <fmt/format.h>

#include "check/repository/custom_rule_payloads.hpp"
#include "check/repository/reply_validation.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "native/engine/fault_conversion.hpp"

namespace quorv::check {

namespace {

bool has_rule_sources(const configuration::Configuration& configuration) {
    return !configuration.rule_paths.empty() || !configuration.rule_modules.empty();
}

// No "X" entry of `ignore` is a byte prefix of the selector.
bool selects_uncovered(const std::vector<std::string>& selectors, const std::vector<std::string>& ignore) {
    for (const std::string& selector : selectors) {
        if (!selector.starts_with("X")) continue;
        bool covered = false;
        for (const std::string& skip : ignore)
            if (skip.starts_with("X") && selector.starts_with(skip)) covered = true;
        if (!covered) return true;
    }
    return false;
}

std::vector<std::string> custom_option_codes(const configuration::Configuration& configuration) {
    std::vector<std::string> codes;
    for (const auto& [code, value] : configuration.rule_options)
        if (code.starts_with("X")) codes.emplace_back(code);
    return codes;
}

model::Fault custom_fault(const PreparedTarget& target, model::Finding finding) {
    model::Fault fault;
    fault.code = std::move(finding.code);
    fault.path = native::fault_path(target.repository_root, target.target_root, finding.path);
    fault.line = finding.line;
    fault.column = finding.column;
    fault.message = std::move(finding.message);
    fault.remediation = std::move(finding.remediation);
    fault.warning = finding.severity == model::FindingSeverity::Warning;
    return fault;
}

}  // namespace

bool has_selected_custom_rule(const configuration::Configuration& configuration, bool show_warnings) {
    if (!has_rule_sources(configuration)) return false;
    if (selects_uncovered(configuration.select, configuration.ignore)) return true;
    return show_warnings && selects_uncovered(configuration.warn, configuration.ignore);
}

support::Status check_custom_rule_options(const configuration::Configuration& configuration, bool show_warnings,
                                          std::string_view kind) {
    const std::vector<std::string> codes = custom_option_codes(configuration);
    if (codes.empty() || has_selected_custom_rule(configuration, show_warnings)) return {};
    return support::fail(
        fmt::format("{} custom rule options require a selected custom rule: {}.", kind, fmt::join(codes, ", ")));
}

support::Result<std::optional<TargetCustomRun>> run_rust_custom_rules(const PreparedTarget& target, bool show_warnings,
                                                                      const std::set<std::string>& selected_codes,
                                                                      const rust::RustWorkspaceFacts& facts) {
    const configuration::Configuration& configuration = target.configuration;
    if (!has_rule_sources(configuration)) return std::nullopt;
    if (!has_selected_custom_rule(configuration, show_warnings) && !selected_codes.contains("QFR707"))
        return std::nullopt;

    std::vector<CustomRuleSubject> subjects;
    std::set<std::string> source_paths;
    std::set<std::string> non_direct;
    for (const SourceFile& source : target.source_files) {
        source_paths.insert(source.path);
        if (source.purpose == SourcePurpose::Direct)
            subjects.push_back(custom_rule_subject(source));
        else
            non_direct.insert(source.path);
    }
    auto reply = hosts::run_rust_custom_rule_host(
        serialize_target_custom_rule_payload(configuration.target_name, show_warnings, target.cache_enabled,
                                             rust::serialize_rust_workspace_facts(facts), subjects));
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (auto validated = validate_rust_custom_rule_response(*reply, source_paths); !validated)
        return std::unexpected(std::move(validated.error()));

    TargetCustomRun run;
    run.cacheable = reply->cacheable;
    run.tier_codes = std::move(reply->blocking_codes);
    run.tier_codes.insert(run.tier_codes.end(), reply->warning_codes.begin(), reply->warning_codes.end());
    for (model::Finding& finding : reply->findings) {
        if (non_direct.contains(finding.path)) continue;
        if (finding.path.ends_with(".rs") && !source_paths.contains(finding.path)) continue;
        run.faults.push_back(custom_fault(target, std::move(finding)));
    }
    return run;
}

}  // namespace quorv::check
