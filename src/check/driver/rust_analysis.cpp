#include "check/driver/rust_analysis.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "check/driver/rule_tiers.hpp"
#include "check/repository/target_custom_rules.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "rust/path_texts.hpp"
#include "rust_rules/run_rust_checks.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace {

bool is_custom_code(std::string_view code) { return code.starts_with("X"); }

// Custom codes never reach the native Rust analyzer.
model::RuleOptionSettings rust_options(const model::RuleOptionSettings& rule_options) {
    model::RuleOptionSettings options;
    for (const auto& [code, value] : rule_options)
        if (!is_custom_code(code)) options.emplace(code, value);
    return options;
}

std::string rust_identity(const model::RuleMetadata& rule) {
    return rule.implementation_code ? *rule.implementation_code : rule.code;
}

// The finding's path as text, "\" written "/".
std::string finding_path_text(const rust::RustFinding& finding) {
    std::string text = support::unicode::to_valid_utf8(finding.path.native());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

support::Result<RustAnalysis> run_rust_analysis(const PreparedTarget& target, bool show_warnings, bool collect_facts) {
    auto tiers = resolve_native_rule_tiers(target.configuration, show_warnings);
    if (!tiers) return std::unexpected(std::move(tiers.error()));

    std::unordered_map<std::string, const model::RuleMetadata*> identities;
    for (const model::RuleMetadata* rule : tiers->selected()) identities[rust_identity(*rule)] = rule;
    std::unordered_set<std::string> warning_codes;
    for (const model::RuleMetadata* rule : tiers->warning) warning_codes.insert(rule->code);

    std::vector<std::string> ownership_roots;
    if (!target.configuration.ownership_roots.empty())
        for (const ResolvedOwnershipRoot& root : target.resolved_ownership_roots)
            ownership_roots.push_back(root.ownership_root);
    const model::RuleOptionSettings options = rust_options(target.configuration.rule_options);
    auto output =
        ownership_roots.empty()
            ? rust_rules::run_rust_checks_without_roots(target.target_root, &options, target.configuration.tooling)
            : rust_rules::run_rust_checks_with_roots(target.target_root, &options, target.configuration.tooling,
                                                     ownership_roots);
    if (!output) return std::unexpected(std::move(output.error()));

    RustAnalysis analysis;
    if (collect_facts) analysis.facts_json = rust::serialize_rust_workspace_facts(output->facts);
    analysis.cacheable = std::none_of(output->findings.begin(), output->findings.end(),
                                      [](const rust::RustFinding& finding) { return finding.code == "RSL901"; });

    std::unordered_set<std::string> non_direct;
    std::unordered_set<std::string> target_paths;
    for (const SourceFile& source : target.source_files) {
        target_paths.insert(source.path);
        if (source.purpose != SourcePurpose::Direct)
            non_direct.insert(source.path);
        else
            ++analysis.selected;
    }
    for (rust::RustFinding& finding : output->findings) {
        const std::string path = finding_path_text(finding);
        if (non_direct.contains(path)) continue;
        if (path.ends_with(".rs") && !target_paths.contains(path)) continue;
        auto rule = identities.find(finding.code);
        if (rule == identities.end()) continue;
        if (finding.line && *finding.line > std::numeric_limits<std::uint32_t>::max())
            return support::fail("Rust diagnostic line exceeds the supported range.");
        model::Fault fault;
        fault.code = rule->second->code;
        fault.path = python_rules::fault_path(target.repository_root, target.target_root, path);
        fault.message = std::move(finding.message);
        fault.remediation = std::move(finding.remediation);
        if (finding.line) fault.line = static_cast<std::uint32_t>(*finding.line);
        fault.warning = warning_codes.contains(fault.code);
        analysis.faults.push_back(std::move(fault));
    }
    for (const model::RuleMetadata* rule : tiers->selected()) analysis.exception_codes.insert(rule->code);
    analysis.facts = std::move(output->facts);
    return analysis;
}

namespace {

// The Rust analyzer reads and parses its workspace itself.
class RustAnalyzer final : public AnalyzerDriver {
public:
    support::Result<std::vector<SourceFile>> prepare_sources(const SourcePreparation& /*preparation*/,
                                                             std::vector<SourceFile> sources) const override {
        return sources;
    }

    support::Result<AnalyzerRun> run(const PreparedTarget& target,
                                     const TargetAnalysisOptions& options) const override {
        if (auto custom_options = check_custom_rule_options(target.configuration, options.show_warnings, "Rust");
            !custom_options)
            return std::unexpected(std::move(custom_options.error()));
        auto analysed = run_rust_analysis(target, options.show_warnings, options.collect_facts);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        auto custom = run_rust_custom_rules(target, options.show_warnings, analysed->exception_codes, analysed->facts);
        if (!custom) return std::unexpected(std::move(custom.error()));
        AnalyzerRun run;
        run.faults = std::move(analysed->faults);
        run.exception_codes = std::move(analysed->exception_codes);
        run.selected = analysed->selected;
        run.cacheable = analysed->cacheable;
        if (*custom) {
            std::move((*custom)->faults.begin(), (*custom)->faults.end(), std::back_inserter(run.faults));
            run.exception_codes.insert((*custom)->tier_codes.begin(), (*custom)->tier_codes.end());
            run.cacheable = run.cacheable && (*custom)->cacheable;
        }
        run.facts = std::move(analysed->facts_json);
        return run;
    }
};

}  // namespace

const AnalyzerDriver& rust_analyzer_driver() {
    static const RustAnalyzer driver;
    return driver;
}

}  // namespace quorv::check
