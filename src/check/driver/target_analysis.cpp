/*
 * Analyses the prepared targets one after another and gathers their results, cache notes and rule
 * reads. Custom rule hosts are started up front and kept by target name until the target's turn
 * comes. For each target the sources are prepared, the analyzer's driver runs, and its faults pass
 * through the exceptions, then the ignores, then the split into faults and warnings. The first
 * error ends the whole call, and the results gathered so far are not returned.
 */
#include "check/driver/target_analysis.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "analysis/rule_ignores.hpp"
#include "analysis/rule_tiers.hpp"
#include "check/cache/rule_reads.hpp"
#include "check/driver/source_preparation.hpp"
#include "configuration/project_rules/exception_application.hpp"
#include "python/symbol_at_position.hpp"
#include "repository_io/relative_path.hpp"

namespace quorv::check {
namespace {

std::vector<configuration::ExceptionSourceFile> exception_sources(const std::vector<analysis::SourceFile>& sources) {
    std::vector<configuration::ExceptionSourceFile> files;
    files.reserve(sources.size());
    for (const analysis::SourceFile& source : sources) {
        configuration::ExceptionAnalysis analysis;
        // A source without Python facts, such as a Rust one, keeps the default analysis but is
        // still listed with its path.
        if (auto facts = analysis::python_facts_of(source)) analysis = std::move(facts);
        files.push_back({source.repository_path, std::move(analysis)});
    }
    return files;
}

// True when the run may cover only part of the target, either through paths given for this run or
// through the configured scope.
bool evaluation_narrowed(const analysis::PreparedTarget& target, bool positional_paths) {
    const configuration::EvaluationScope& scope = target.configuration.evaluation;
    return positional_paths || !scope.include.empty() || !scope.exclude.empty();
}

support::Result<configuration::RuleExceptionOutcome> apply_exceptions(const analysis::PreparedTarget& target,
                                                                      std::vector<model::Fault> faults,
                                                                      std::set<std::string> codes,
                                                                      bool positional_paths) {
    std::vector<configuration::ExceptionSourceFile> sources = exception_sources(target.source_files);
    configuration::RuleExceptionInput input;
    input.faults = std::move(faults);
    input.sources = sources;
    input.repository_root = target.repository_root;
    input.selected_codes = std::move(codes);
    // The evaluated paths are passed only for a narrowed run; otherwise they stay unset, which
    // tells a full run apart from one limited to these sources.
    if (evaluation_narrowed(target, positional_paths)) {
        std::set<std::string> evaluated;
        for (const analysis::SourceFile& source : target.source_files) evaluated.insert(source.repository_path);
        input.evaluated_paths = std::move(evaluated);
    }
    input.symbol_at_position = [](const python::PythonModuleFacts& facts, std::uint32_t line, std::uint32_t column) {
        return python::symbol_at_position(facts, line, column);
    };
    return configuration::apply_rule_exceptions(std::move(input), target.configuration);
}

void split_warnings(std::vector<model::Fault> faults, model::CheckResult& result) {
    // Counted first, for the shortcut below and for exact reservations: five faults with two
    // warnings reserve 2 and 3. An empty list counts no warnings and goes to the faults side.
    // Order is kept within each side.
    const auto warnings = static_cast<std::size_t>(
        std::count_if(faults.begin(), faults.end(), [](const model::Fault& fault) { return fault.warning; }));
    // Usually one side is empty: the list moves whole instead of being copied.
    if (warnings == 0 || warnings == faults.size()) {
        (warnings == 0 ? result.faults : result.warnings) = std::move(faults);
        return;
    }
    result.warnings.reserve(warnings);
    result.faults.reserve(faults.size() - warnings);
    for (model::Fault& fault : faults) (fault.warning ? result.warnings : result.faults).push_back(std::move(fault));
}

}  // namespace

support::Result<TargetAnalysis> run_target_analysis(const analysis::PreparedTarget& target,
                                                    const TargetAnalysisOptions& options) {
    // Called only for its error; the selection itself is not used. A bad rule selection thus fails
    // before the driver starts work.
    if (auto selection = analysis::select_target_rules(target.configuration); !selection)
        return std::unexpected(selection.error());
    auto run = analyzer_driver(target.configuration.analyzer).run(target, options);
    if (!run) return std::unexpected(std::move(run.error()));

    // Exceptions come before the ignores, so they see the faults an ignore would drop, and
    // `applied_exceptions` can include those.
    auto excepted =
        apply_exceptions(target, std::move(run->faults), std::move(run->exception_codes), options.positional_paths);
    if (!excepted) return std::unexpected(std::move(excepted.error()));
    // The target's place within the repository, which the ignores need beside the fault paths;
    // empty if no relative path can be given.
    const std::string prefix =
        repository_io::relative_path_text(target.target_root, target.repository_root).value_or("");
    std::vector<model::Fault> kept =
        analysis::apply_rule_ignores(std::move(excepted->kept), prefix, target.configuration.rule_ignores);

    TargetAnalysis analysis;
    model::CheckResult& result = analysis.result;
    result.analyzer = target.configuration.analyzer;
    split_warnings(std::move(kept), result);
    result.threshold_uses = std::move(run->threshold_uses);
    result.selected = run->selected;
    result.excluded = target.excluded;
    result.applied_exceptions = excepted->applied_exceptions;
    result.cacheable = run->cacheable;
    if (!run->cacheable) analysis.non_cacheable_cause = std::move(run->non_cacheable_cause);
    analysis.facts = std::move(run->facts);
    analysis.rule_reads = std::move(run->rule_reads);
    return analysis;
}

namespace {

// Targets without a name have the empty key.
std::string host_key(const configuration::Configuration& configuration) {
    return configuration.target_name.value_or("");
}

void start_custom_rule_host(StartedRuleHosts& started, const configuration::Configuration& configuration,
                            const std::filesystem::path& configuration_directory, bool show_warnings) {
    // A host already started under this key is kept, so hosts may be started ahead of the checks,
    // and the later pass fills only the gaps.
    if (started.contains(host_key(configuration))) return;
    // No entry is made when the driver has no host to start, so a missing key later means the
    // target runs without one.
    if (auto host = analyzer_driver(configuration.analyzer)
                        .start_custom_rule_host(configuration, configuration_directory, show_warnings))
        started.emplace(host_key(configuration), std::move(*host));
}

}  // namespace

void start_custom_rule_hosts(StartedRuleHosts& started, std::span<const configuration::LoadedConfiguration> targets,
                             bool show_warnings) {
    for (const configuration::LoadedConfiguration& target : targets) {
        // As preparation names the target's repository root; none (the host
        // then finds the file itself) where that fails.
        std::error_code error;
        std::filesystem::path directory = std::filesystem::canonical(target.path.parent_path(), error);
        if (error) directory.clear();
        start_custom_rule_host(started, target.configuration, directory, show_warnings);
    }
}

// Changes the targets as it goes: their sources are replaced by the prepared ones and their facts
// are filled in. The results come in the order of the targets.
support::Result<TargetChecks> run_target_checks(std::vector<analysis::PreparedTarget>& targets,
                                                const TargetAnalysisOptions& analysis_options,
                                                StartedRuleHosts started) {
    TargetChecks checks;
    checks.results.reserve(targets.size());
    // Every host starts before any analysis: an interpreter's start costs
    // about as much as a whole analysis, and the two overlap.
    for (const analysis::PreparedTarget& target : targets)
        start_custom_rule_host(started, target.configuration, target.repository_root, analysis_options.show_warnings);
    for (analysis::PreparedTarget& target : targets) {
        // Lives for one turn of the loop and must be declared before the analysis, since the
        // options carry a pointer to it. A host the driver does not take is destroyed at the end
        // of the turn.
        std::optional<hosts::StartedRuleHost> host;
        if (auto found = started.find(host_key(target.configuration)); found != started.end())
            host.emplace(std::move(found->second));
        // A copy for each target, so the shared options never point at the host of an earlier
        // turn.
        TargetAnalysisOptions target_options = analysis_options;
        target_options.custom_rule_host = &host;
        // The sources leave the target before they are prepared; if preparing them fails, the
        // target is left with none.
        auto sources =
            prepare_target_sources(target.configuration, target.target_root, std::exchange(target.source_files, {}),
                                   target.project_inputs, target.directory_listings);
        if (!sources) return std::unexpected(std::move(sources.error()));
        target.source_files = std::move(*sources);
        auto analysis = run_target_analysis(target, target_options);
        if (!analysis) return std::unexpected(std::move(analysis.error()));
        target.facts = std::move(analysis->facts);
        // An unset flag counts as cacheable, so only a plain false adds a note: the cause if the
        // driver gave one, the general text otherwise.
        if (!analysis->result.cacheable.value_or(true)) {
            std::string note = analysis->non_cacheable_cause
                                   ? std::string(cache_disabled_prefix) + *analysis->non_cacheable_cause
                                   : std::string(non_cacheable_results_note);
            // Several targets often share one cause, so equal notes are listed once, in the order
            // first met.
            if (std::find(checks.non_cacheable_notes.begin(), checks.non_cacheable_notes.end(), note) ==
                checks.non_cacheable_notes.end())
                checks.non_cacheable_notes.push_back(std::move(note));
        }
        // The read's path is given both from the repository root and from the target. With the
        // repository at /r and the target at /r/app, "../rules/a.py" becomes "rules/a.py". Braced
        // values are evaluated from left to right, so the joined path is built before `read.path`
        // is moved away.
        for (RuleReadFile& read : analysis->rule_reads)
            checks.rule_reads.push_back({target.configuration.analyzer, target.configuration.target_name.value_or(""),
                                         std::string(cache::rule_read_identity),
                                         (target.target_root / read.path)
                                             .lexically_normal()
                                             .lexically_relative(target.repository_root)
                                             .generic_string(),
                                         std::move(read.path), std::move(read.digest)});
        // Moved last, because the cache note above still reads the result's flag.
        checks.results.push_back(std::move(analysis->result));
    }
    return checks;
}

}  // namespace quorv::check
