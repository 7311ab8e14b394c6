/*
 * Checks one Python target in two steps that must run in order: prepare_sources parses the sources
 * and stores the facts on each record, and run reads those facts back. For run,
 * run_python_analysis plans the codes of each source, builds one environment shared by the jobs
 * and passes both to the native unit runner. Units and planned codes follow the order of
 * target.source_files, so neither list may be reordered alone. The faults are sorted in run, not
 * in run_python_analysis.
 */
#include "check/driver/python_analysis.hpp"

#include <algorithm>
#include <optional>

#include <tbb/task_group.h>

#include <fmt/format.h>

#include "analysis/fault_paths.hpp"
#include "catalogue/builtin_catalogue.hpp"
#include "check/driver/source_preparation.hpp"
#include "model/fault_order.hpp"
#include "python/parse_failure.hpp"
#include "python/parse_modules_parallel.hpp"
#include "python_rules/engine/execution_planning.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "python_rules/engine/native_units.hpp"
#include "python_rules/families/family_chain.hpp"
#include "python_rules/project/dead_code_configuration.hpp"
#include "python_rules/project/pyproject_entry_points.hpp"
#include "python_rules/project/python_support_files.hpp"
#include "reporting/check_report.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

// Derives ownership_depth from the difference in part counts: 5 relative parts and 2
// ownership-relative parts give 3. The size test keeps the unsigned subtraction from wrapping;
// when it fails, the field keeps its default.
python_rules::ExecutionPlanningFile planning_file(const analysis::SourceFile& source) {
    python_rules::ExecutionPlanningFile file;
    // A source outside the runtime scope may carry an ownership root too. The root is still copied
    // below, but the source does not count as inside one.
    file.in_ownership_root = source.scope == configuration::RootKind::Runtime && source.ownership_root.has_value();
    if (file.in_ownership_root && source.relative_parts.size() > source.ownership_relative_parts.size())
        file.ownership_depth = source.relative_parts.size() - source.ownership_relative_parts.size();
    file.path = source.path;
    file.scope = source.scope;
    file.scope_root = source.scope_root;
    file.relative_parts = source.relative_parts;
    file.ownership_root = source.ownership_root;
    file.eligible = true;
    return file;
}

// The file list mirrors the source list position by position, because the planned codes are later
// handed over beside units built in the same order.
support::Result<std::vector<std::vector<std::string>>> plan_unit_codes(std::span<const analysis::SourceFile> sources,
                                                                       const catalogue::RuleRefs& selected) {
    std::vector<python_rules::ExecutionPlanningFile> files;
    files.reserve(sources.size());
    for (const analysis::SourceFile& source : sources) files.push_back(planning_file(source));
    std::vector<python_rules::ExecutionPlanningRule> rules;
    rules.reserve(selected.size());
    for (const model::RuleMetadata* rule : selected) rules.push_back({rule->code, rule->family, rule->execution_owner});
    return python_rules::plan_rule_codes(files, rules);
}

python_rules::NativeUnitSource unit_source(const analysis::SourceFile& source) {
    return {source.path,           source.repository_path,
            source.absolute_path,  source.resolved_root,
            source.scope_root,     source.scope,
            source.relative_parts, source.ownership_relative_parts,
            source.ownership_root, analysis::python_facts_of(source)};
}

python_rules::NativeJobEnvironment job_environment(const analysis::PreparedTarget& target,
                                                   const analysis::RuleTierLists& tiers,
                                                   python_rules::PythonSupportFiles support_files,
                                                   const python_rules::RepositoryQueryAnswerer& answer_queries) {
    python_rules::NativeJobEnvironment environment;
    environment.configuration = target.configuration;
    // Read once: the dead-code roots and the public main entries both use it.
    const std::vector<python_rules::PyprojectEntryPoint> entry_points =
        python_rules::read_pyproject_entry_points(target.target_root);
    environment.dead_code =
        python_rules::build_dead_code_settings(target.configuration, target.repository_root, entry_points);
    environment.repository_root = target.repository_root;
    environment.target_root = target.target_root;
    for (const analysis::ResolvedOwnershipRoot& root : target.resolved_ownership_roots)
        environment.ownership_roots.push_back(root.ownership_root);
    for (const analysis::SourceFile& source : target.source_files) {
        auto facts = analysis::python_facts_of(source);
        environment.facts_by_path.insert_or_assign(source.path, facts);
        if (source.scope == configuration::RootKind::Test) environment.test_source_paths.push_back(source.path);
        // Test sources can be found by path but not by module name, so a test module cannot
        // displace another source's facts under the same name. Between two other sources with one
        // module name, the later in the list wins.
        if (source.scope != configuration::RootKind::Test)
            environment.facts_by_module.insert_or_assign(python_rules::source_module_name(source, target.target_root),
                                                         facts);
    }
    environment.modules = std::move(support_files.modules);
    environment.entry_modules = python_rules::sorted_entry_point_modules(entry_points);
    // Holds the warning tier alone; run_direct_dead_code marks a finding as a warning when its
    // code is in this set.
    for (const model::RuleMetadata* rule : tiers.warning) environment.warning_codes.insert(rule->code);
    environment.answer_queries = answer_queries;
    return environment;
}

// Without sources no job runs, so the dead-code rule's project findings
// (configured roots matching nothing) are reported here.
support::Result<std::vector<model::Fault>> run_direct_dead_code(const python_rules::NativeJobEnvironment& environment,
                                                                const analysis::RuleTierLists& tiers) {
    std::vector<std::string> codes;
    for (const model::RuleMetadata* rule : tiers.selected()) codes.push_back(rule->code);
    python_rules::NativeFindings findings =
        python_rules::registered_rule_chain().dead_code(codes, environment.dead_code, environment.modules);
    std::vector<model::Fault> faults;
    for (python_rules::NativeFinding& finding : findings) {
        // A lookup error and an empty lookup are told apart: the first is passed on as it is, the
        // second becomes the unknown-code message. Either one discards the faults gathered so far.
        auto rule = catalogue::find_catalogue_rule(finding.code);
        if (!rule) return std::unexpected(std::move(rule.error()));
        if (!*rule) return support::fail(fmt::format("Unknown native rule code: {}", finding.code));
        model::Fault fault;
        fault.code = finding.code;
        fault.alias_of = (*rule)->alias_of;
        // A project finding may name no file and is then reported against the configuration file.
        // Message and remediation fall back in the same way to the rule's catalogue text.
        const std::string path = finding.path.value_or(environment.dead_code.config_path);
        fault.path = analysis::fault_path(environment.repository_root, environment.target_root, path);
        fault.message = finding.message.value_or((*rule)->message);
        fault.remediation = finding.remediation ? finding.remediation : (*rule)->remediation;
        fault.line = finding.line;
        fault.column = finding.column;
        fault.warning = environment.warning_codes.contains(finding.code);
        faults.push_back(std::move(fault));
    }
    return faults;
}

}  // namespace

support::Result<python_rules::NativeUnitResult> run_python_analysis(
    const analysis::PreparedTarget& target, const analysis::RuleTierLists& tiers,
    const python_rules::RepositoryQueryAnswerer& answer_queries) {
    std::span<const analysis::SourceFile> sources = target.source_files;
    // Planning and the job environment read nothing of each other: planned
    // on a worker while the environment is built. A planning error is still
    // the one reported first.
    support::Result<std::vector<std::vector<std::string>>> codes;
    tbb::task_group planning;
    planning.run([&] { codes = plan_unit_codes(sources, tiers.selected()); });
    auto support_files = python_rules::discover_python_support_files(target.target_root, target.configuration,
                                                                     target.resolved_ownership_roots, sources);
    // Stays empty when discovery failed; the dereference below is reached only after that error
    // has been returned.
    std::optional<python_rules::NativeJobEnvironment> built;
    if (support_files) built.emplace(job_environment(target, tiers, std::move(*support_files), answer_queries));
    // The worker writes codes, a local of this frame, so the wait has to come before codes is read
    // and before either error return.
    planning.wait();
    if (!codes) return std::unexpected(std::move(codes.error()));
    if (!support_files) return std::unexpected(std::move(support_files.error()));
    const python_rules::NativeJobEnvironment& environment = *built;

    std::vector<python_rules::NativeUnitSource> units;
    units.reserve(sources.size());
    for (const analysis::SourceFile& source : sources) units.push_back(unit_source(source));
    auto result = python_rules::run_native_units(environment, units, *codes);
    if (!result) return std::unexpected(std::move(result.error()));
    if (sources.empty()) {
        auto direct = run_direct_dead_code(environment, tiers);
        if (!direct) return std::unexpected(std::move(direct.error()));
        result->faults.insert(result->faults.end(), std::make_move_iterator(direct->begin()),
                              std::make_move_iterator(direct->end()));
    }
    return result;
}

namespace {

// Only the failed source is parsed again, for the parser's position and
// message: the parallel parse keeps no error records.
std::string parse_failure(const analysis::SourceFile& source) {
    std::string text = fmt::format("Could not parse Python source: {}", source.repository_path);
    support::SharedText decoded = decode_source_texts(std::span(&source, 1)).front();
    // Uses the same 3.12 version as the batch parse, so both judge the source by one grammar. If
    // no error turns up this time, the message ends after the path.
    auto error = python::module_syntax_error(decoded.view(), python::PythonVersion{3, 12});
    if (error) text += ": " + python::syntax_error_text(*error);
    return text;
}

// Holds no state: what a run needs comes in through its arguments, so one const instance can serve
// target after target.
class PythonAnalyzer final : public AnalyzerDriver {
public:
    support::Result<std::vector<analysis::SourceFile>> prepare_sources(
        const SourcePreparation& /*preparation*/, std::vector<analysis::SourceFile> sources) const override {
        std::vector<python::PythonModuleFactsHandle> parsed =
            python::parse_modules_parallel(decode_source_texts(sources), python::PythonVersion{3, 12});
        // Handles are matched to sources by index, and a missing or null one fails the target at
        // the first such source. The list was passed by value, so a partly filled one is simply
        // dropped.
        for (std::size_t index = 0; index < sources.size(); ++index) {
            if (index >= parsed.size() || !parsed[index]) return support::fail(parse_failure(sources[index]));
            sources[index].analysis = analysis::PythonFacts{std::move(parsed[index])};
        }
        return sources;
    }

    support::Result<AnalyzerRun> run(const analysis::PreparedTarget& target,
                                     const TargetAnalysisOptions& options) const override {
        auto tiers = analysis::resolve_rule_tiers(target.configuration, options.show_warnings);
        if (!tiers) return std::unexpected(std::move(tiers.error()));
        auto analysed = run_python_analysis(target, *tiers, options.answer_queries);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        AnalyzerRun run;
        run.faults = std::move(analysed->faults);
        model::sort_faults(run.faults);
        run.threshold_uses = std::move(analysed->threshold_uses);
        // Sorting brings equal uses side by side before duplicates are dropped, which gives the
        // sorted, single-use list that AnalyzerRun describes.
        std::stable_sort(run.threshold_uses.begin(), run.threshold_uses.end());
        reporting::dedup_threshold_uses(run.threshold_uses);
        // Taken from the selected rules rather than from the faults, so an exception may name a
        // rule that found nothing.
        for (const model::RuleMetadata* rule : tiers->selected()) run.exception_codes.insert(rule->code);
        // Counts the sources as listed, whatever rules were planned for them. The fields not set
        // here keep their defaults, so a Python run reports itself as cacheable.
        run.selected = target.source_files.size();
        return run;
    }
};

}  // namespace

const AnalyzerDriver& python_analyzer_driver() {
    // Built on the first call, with initialisation that the language makes thread-safe. Callers
    // share this one instance and do not own it.
    static const PythonAnalyzer driver;
    return driver;
}

}  // namespace quorv::check
