/*
 * Runs the web rules over a prepared target and turns their findings into faults. A run checks the
 * custom-rule options and resolves the rule tiers and per-source thresholds before it starts the
 * custom rules beside itself, so an error in those steps starts no custom rule. It then views the
 * sources as web modules, evaluates the policy and maps each reported code back to its configured
 * rule. The custom rules' reply is joined last, and a failure at any of these steps returns an
 * error in place of the whole run.
 */
#include "check/driver/web_analysis.hpp"

#include <algorithm>
#include <future>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "analysis/fault_paths.hpp"
#include "analysis/ownership_roots.hpp"
#include "analysis/rule_tiers.hpp"
#include "analysis/unit_thresholds.hpp"
#include "catalogue/builtin_catalogue.hpp"
#include "check/repository/custom_rule_payloads.hpp"
#include "check/repository/target_custom_rules.hpp"
#include "model/analyzer.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "reporting/check_report.hpp"
#include "support/run_beside.hpp"
#include "web/syntax/source_kind.hpp"
#include "web_rules/project/web_custom_facts.hpp"
#include "web_rules/project/web_project_inputs.hpp"
#include "web_rules/project/web_source_preparation.hpp"
#include "web_rules/web_policy.hpp"

namespace quorv::check {
namespace {

// The parse-error rule: its findings come whatever the selection.
constexpr std::string_view parse_error_code = "QWP001";

// Gives one text per root in the same order; roots that become equal are not merged.
std::vector<std::string> root_texts(const std::vector<std::string>& roots) {
    std::vector<std::string> texts;
    texts.reserve(roots.size());
    for (const std::string& root : roots) texts.push_back(analysis::lexical_root_text(root));
    return texts;
}

// An unset option stays unset, so the rules can still tell a missing setting from a path.
void normalize_path_option(std::optional<std::string>& option) {
    if (option) option = analysis::lexical_root_text(*option);
}

// The rules compare module paths with the configured texts, so "./src/" and
// "src" must name one directory there as they do everywhere else.
configuration::Configuration rules_configuration(configuration::Configuration configuration) {
    // Only this by-value copy is rewritten. The target keeps its configured texts, which the
    // threshold resolution and the custom rules go on reading.
    configuration.roots = root_texts(configuration.roots);
    configuration.tests = root_texts(configuration.tests);
    configuration.tooling = root_texts(configuration.tooling);
    normalize_path_option(configuration.ui_kit);
    normalize_path_option(configuration.shadcn);
    normalize_path_option(configuration.openapi);
    return configuration;
}

// The switch has no default, so a compiler that checks enum coverage can point out a new purpose.
// The return after it gives Direct for a value outside the four cases.
web_rules::ModulePurpose module_purpose(analysis::SourcePurpose purpose) {
    switch (purpose) {
        case analysis::SourcePurpose::Direct: return web_rules::ModulePurpose::Direct;
        case analysis::SourcePurpose::Support: return web_rules::ModulePurpose::Support;
        case analysis::SourcePurpose::Excluded: return web_rules::ModulePurpose::Excluded;
        case analysis::SourcePurpose::Generated: return web_rules::ModulePurpose::Generated;
    }
    return web_rules::ModulePurpose::Direct;
}

// The first two cases hand out plain pointers that the source's analysis still owns, so the source
// must stay in place while the result is used. A syntax error becomes an analysis of its own, and
// a source with none of the three forms gets the empty alternative.
web_rules::ModuleAnalysis module_analysis(const analysis::SourceAnalysis& analysis) {
    if (const auto* module = std::get_if<analysis::WebModuleAnalysis>(&analysis)) return module->facts.get();
    if (const auto* component = std::get_if<analysis::SvelteAnalysis>(&analysis)) return component->component.get();
    if (const auto* error = std::get_if<analysis::SourceSyntaxError>(&analysis))
        return web_rules::ModuleSyntaxError{error->message, error->line, error->column};
    return std::monostate{};
}

// Views into the prepared target: its sources and names outlive the run.
struct ModuleViews {
    // filename().string() makes a new string that no source holds, so the names are kept here for
    // the modules to refer to.
    std::vector<std::string> file_names;
    std::vector<web_rules::WebModule> modules;
    std::vector<web_rules::WebProjectInput> inputs;
};

// Builds one module per source, with the same index in file_names, modules and the target's source
// list.
ModuleViews module_views(const analysis::PreparedTarget& target) {
    ModuleViews views;
    const bool colocated = target.configuration.test_layout == configuration::TestLayout::Colocated;
    // The names are complete before the first module refers to one. A short string may hold its
    // characters inside the string object, so a vector that grew later would move them away from
    // under a view. Returning the struct keeps the elements where they are.
    views.file_names.reserve(target.source_files.size());
    for (const analysis::SourceFile& source : target.source_files)
        views.file_names.push_back(source.absolute_path.filename().string());
    views.modules.reserve(target.source_files.size());
    for (std::size_t index = 0; index < target.source_files.size(); ++index) {
        const analysis::SourceFile& source = target.source_files[index];
        web_rules::WebModule& module = views.modules.emplace_back();
        module.path = source.path;
        module.file_name = views.file_names[index];
        module.text = source.contents;
        module.purpose = module_purpose(source.purpose);
        module.root_role = source.scope;
        // A source without an ownership root leaves both library fields at their defaults; the
        // segments are only set together with the root they are relative to.
        if (source.ownership_root) {
            module.library_root = *source.ownership_root;
            module.library_segments = source.ownership_relative_parts;
        }
        // A colocated test covers the module beside it; a mirrored one is
        // placed by its segments alone.
        if (source.scope == configuration::RootKind::Test && colocated && source.test_subject)
            module.tested_module_path = *source.test_subject;
        module.resolved_imports = source.resolved_imports;
        module.analysis = module_analysis(source.analysis);
    }
    for (const analysis::ProjectInput& input : target.project_inputs)
        views.inputs.push_back({input.path, input.contents});
    return views;
}

// Counts the Direct sources, and for an analyzer with components also the Support sources that are
// not declaration files. With 3 Direct sources, 2 ordinary Support sources and 1 Support
// declaration file, such an analyzer reports 5 and another reports 3.
std::uint64_t checked_count(const analysis::PreparedTarget& target) {
    const bool svelte = model::analyzer_descriptor(target.configuration.analyzer).components;
    return static_cast<std::uint64_t>(
        std::count_if(target.source_files.begin(), target.source_files.end(), [&](const analysis::SourceFile& source) {
            return source.purpose == analysis::SourcePurpose::Direct ||
                   (svelte && source.purpose == analysis::SourcePurpose::Support &&
                    !quorv::web::syntax::is_declaration_file_name(source.path));
        }));
}

using CustomReply = support::Result<std::optional<TargetCustomRun>>;

// The custom rules read only the sources, never the web rules' findings:
// their host gets its request and runs them while the web rules run.
// Only the exchange, which uses no worker pool, runs on the thread beside
// them; the facts and subjects are framed on the pool first, from this
// thread, whose deep stack the pool's work may need. Nothing when no custom
// rule runs.
std::optional<std::future<CustomReply>> start_custom_rules(const analysis::PreparedTarget& target,
                                                           const TargetAnalysisOptions& options,
                                                           const std::vector<std::string>& selected_codes) {
    // A copy that the task can own: the caller's vector is a local of the run, while the task
    // works on another thread.
    std::set<std::string> selected(selected_codes.begin(), selected_codes.end());
    // Returning here starts no thread, frames no facts and leaves the host in the options untaken.
    if (!custom_rules_run(target.configuration, options.show_warnings, selected)) return std::nullopt;
    // The init-captures are evaluated now, on the calling thread; only the lambda's body runs
    // beside it. The target is captured by reference, so it must outlive the task and stay
    // unchanged until the reply is in. The lambda is mutable because its body moves the facts,
    // subjects and host out, which also means it can run only once.
    return support::run_beside(
        [&target, show_warnings = options.show_warnings, selected = std::move(selected),
         facts = web_rules::frame_web_custom_facts(target.configuration, target.source_files),
         subjects = frame_custom_rule_subjects(target.source_files, target.configuration.analyzer),
         host = take_custom_rule_host(options)]() mutable {
            return run_web_custom_rules(target, show_warnings, selected, std::move(facts), std::move(subjects),
                                        std::move(host));
        });
}

// The custom rules' reply after the web rules: their faults follow the
// native ones, their tiers join the exception codes, and their reply
// decides whether the result may be reused. The facts document is built
// when the caller asks for it.
support::Status add_custom_rules(std::optional<std::future<CustomReply>> custom, const analysis::PreparedTarget& target,
                                 const TargetAnalysisOptions& options, AnalyzerRun& run) {
    if (custom) {
        // Blocks until the exchange with the host is over. The reply has three outcomes: an error
        // fails the target, an empty optional leaves the run as it is, and a value is merged into
        // it.
        auto reply = custom->get();
        if (!reply) return std::unexpected(std::move(reply.error()));
        if (TargetCustomRun* ran = reply->has_value() ? &**reply : nullptr) {
            std::move(ran->faults.begin(), ran->faults.end(), std::back_inserter(run.faults));
            run.exception_codes.insert(ran->tier_codes.begin(), ran->tier_codes.end());
            // Assigned, not combined: a native step that cleared this flag earlier would have its
            // answer overwritten here.
            run.cacheable = ran->cacheable;
            if (!ran->cacheable) run.non_cacheable_cause = std::string(custom_rules_non_cacheable_cause);
            run.rule_reads = std::move(ran->rule_reads);
        }
    }
    // Independent of the reply above, so the facts are also collected when no custom rule ran.
    if (options.collect_facts) {
        auto facts = web_rules::collect_web_custom_facts(target.configuration, target.source_files);
        if (!facts) return std::unexpected(std::move(facts.error()));
        run.facts = std::move(*facts);
    }
    return {};
}

// Holds no state between calls. What preparation learns travels in the sources and project inputs
// of the target, which is why one shared instance is enough.
class WebAnalyzer final : public AnalyzerDriver {
public:
    support::Result<std::vector<analysis::ProjectInput>> project_inputs(
        const ProjectInputRequest& request) const override {
        return web_rules::resolve_web_target_roots(request.repository_root, request.target_root, request.configuration);
    }

    // Takes ownership of the list and returns the prepared one, so the caller has to store the
    // result back. The analysis a source carries afterwards is what module_analysis later hands to
    // the rules.
    support::Result<std::vector<analysis::SourceFile>> prepare_sources(
        const SourcePreparation& preparation, std::vector<analysis::SourceFile> sources) const override {
        return web_rules::prepare_web_sources(preparation.configuration.analyzer, preparation.target_root,
                                              std::move(sources), preparation.project_inputs,
                                              preparation.configuration.roots, preparation.directory_listings);
    }

    std::optional<hosts::StartedRuleHost> start_custom_rule_host(const configuration::Configuration& configuration,
                                                                 const std::filesystem::path& configuration_directory,
                                                                 bool show_warnings) const override {
        // No selected custom rule means there is nothing to start, and the caller gets no host.
        if (!has_selected_custom_rule(configuration, show_warnings)) return std::nullopt;
        return hosts::start_web_custom_rule_host(configuration, configuration_directory);
    }

    support::Result<AnalyzerRun> run(const analysis::PreparedTarget& target,
                                     const TargetAnalysisOptions& options) const override {
        // Comes before all other work, so unusable custom-rule options end the run before a rule
        // is evaluated.
        if (auto custom_options = check_custom_rule_options(target.configuration, options.show_warnings, "Web");
            !custom_options)
            return std::unexpected(std::move(custom_options.error()));
        auto tiers = analysis::resolve_native_rule_tiers(target.configuration, options.show_warnings);
        if (!tiers) return std::unexpected(std::move(tiers.error()));

        // Only selected rules report: an unselected parse error is dropped.
        std::unordered_map<std::string, const model::RuleMetadata*> identities;
        // The implementation codes that the policy is told to evaluate; selected_codes holds the
        // configured codes of the same rules.
        std::unordered_set<std::string> selected_identities;
        std::vector<std::string> selected_codes;
        AnalyzerRun run;
        for (const model::RuleMetadata* rule : tiers->selected()) {
            // Findings carry the implementation code, while users configure the rule's own code.
            // For a rule with code A and implementation code B, identities maps B to the rule,
            // selected_identities receives B, selected_codes receives A, and the exception codes
            // receive both. A rule without an implementation code is selected under its own code
            // but gets no entry in identities.
            if (rule->implementation_code) identities[*rule->implementation_code] = rule;
            selected_identities.insert(rule->implementation_code.value_or(rule->code));
            selected_codes.push_back(rule->code);
            run.exception_codes.insert(rule->code);
            run.exception_codes.insert(rule->implementation_code.value_or(rule->code));
        }
        // Keyed by the configured code, because that is the code a fault carries when its warning
        // flag is set below.
        std::unordered_set<std::string> warning_codes;
        for (const model::RuleMetadata* rule : tiers->warning) warning_codes.insert(rule->code);

        web_rules::ThresholdOverrides overrides;
        // One selection for every source: its thresholds and the compiled
        // override patterns are made once, and a source keeps only the values
        // that differ from the target's (the rules fall back to those).
        const auto threshold_names = catalogue::collect_rule_thresholds(selected_codes);
        const analysis::CompiledThresholdOverrides compiled =
            analysis::compile_threshold_overrides(target.configuration.threshold_overrides);
        for (const analysis::SourceFile& source : target.source_files) {
            // Tested inside the loop, so a failed threshold lookup does not fail a target that has
            // no sources.
            if (!threshold_names) return std::unexpected(threshold_names.error());
            auto changes = analysis::resolve_unit_threshold_changes({source.path, source.repository_path, source.scope},
                                                                    target.configuration, *threshold_names, compiled);
            if (!changes) return std::unexpected(std::move(changes.error()));
            if (!changes->thresholds.empty()) overrides.insert_or_assign(source.path, std::move(changes->thresholds));
            // Recorded whether or not the source had changed values, so a use can be listed for a
            // source that has no entry in overrides.
            run.threshold_uses.insert(run.threshold_uses.end(), changes->uses.begin(), changes->uses.end());
        }

        // Started before the views are built, so the exchange overlaps with as much of the native
        // work as possible.
        auto custom = start_custom_rules(target, options, selected_codes);
        // The views, the rewritten configuration and the overrides are named locals because the
        // policy context is built over them and has to find them alive for the whole evaluation.
        const ModuleViews views = module_views(target);
        const configuration::Configuration configuration = rules_configuration(target.configuration);
        const web_rules::WebPolicyContext context{configuration, views.modules, views.inputs, selected_identities,
                                                  overrides};
        for (web_rules::WebPolicyFinding& finding : web_rules::run_web_policy(context)) {
            auto found = identities.find(finding.code);
            // A finding whose code has no selected rule cannot be reported under a configured
            // code. The parse-error code is the one expected case and is skipped; another unmapped
            // code ends the run with an error, so a gap between rules and catalogue does not pass
            // as a clean result.
            if (found == identities.end()) {
                if (finding.code == parse_error_code) continue;
                return support::fail(fmt::format("No configured identity for native web rule code: {}", finding.code));
            }
            const model::RuleMetadata& rule = *found->second;
            model::Fault fault;
            // The fault takes code, alias and remediation from the configured rule; the finding
            // supplies only the place and the message.
            fault.code = rule.code;
            fault.alias_of = rule.alias_of;
            fault.path = analysis::fault_path(target.repository_root, target.target_root, finding.path);
            fault.message = std::move(finding.message);
            fault.remediation = rule.remediation;
            fault.line = finding.line;
            fault.column = finding.column;
            fault.warning = warning_codes.contains(rule.code);
            run.faults.push_back(std::move(fault));
        }
        // Several sources under one override can yield equal uses; sorting places them next to
        // each other before the duplicates are dropped.
        std::stable_sort(run.threshold_uses.begin(), run.threshold_uses.end());
        reporting::dedup_threshold_uses(run.threshold_uses);
        run.selected = checked_count(target);
        // Runs after the native faults are in the list, because the custom faults are appended to
        // it.
        if (auto added = add_custom_rules(std::move(custom), target, options, run); !added)
            return std::unexpected(std::move(added.error()));
        return run;
    }
};

}  // namespace

const AnalyzerDriver& web_analyzer_driver() {
    static const WebAnalyzer driver;
    return driver;
}

}  // namespace quorv::check
