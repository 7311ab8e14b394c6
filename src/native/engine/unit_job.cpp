/*
 * Runs the native checks of one unit from its selected codes to its faults. The codes are first
 * resolved into implementation codes, identities and thresholds; then a context is filled step by
 * step, the repository queries are answered into it, the rules run on it, and their findings
 * become faults. The first step that fails ends the unit with its error, so no partial result is
 * returned.
 */
#include "native/engine/unit_job.hpp"

#include <fmt/format.h>

#include "native/engine/dispatcher.hpp"
#include "native/engine/fault_conversion.hpp"
#include "native/engine/native_identities.hpp"
#include "native/engine/native_options.hpp"
#include "native/engine/unit_context.hpp"
#include "native/engine/unit_thresholds.hpp"
#include "native/families/family_chain.hpp"

namespace quorv::native {
namespace {

// Plans the unit's queries and stores their answers in the context, so it has to run before the
// rules that look answers up there. With nothing planned the context is left as it was, and an
// environment without answer_queries is accepted.
support::Status answer_repository_queries(const NativeJobEnvironment& environment,
                                          const facts::PythonModuleFacts& facts, std::span<const std::string> codes,
                                          NativeRuleContext& context) {
    std::vector<RepositoryQuery> queries = plan_repository_queries_entry(facts, codes, context);
    if (queries.empty()) return {};
    // A wiring fault of the driver, not of the analysed code.
    if (!environment.answer_queries) return support::fail("Repository queries were planned but cannot be answered.");
    auto answers = environment.answer_queries(environment.target_root, queries, environment.facts_by_path,
                                              environment.facts_by_module);
    if (!answers) return support::fail(answers.error());
    context.repository_facts = std::move(*answers);
    return {};
}

// Gives one fault per finding, in the order of the findings. The context's unit path goes into the
// frame for findings that name no path of their own. One finding that cannot be converted fails
// the whole unit.
support::Result<std::vector<model::Fault>> convert_findings(const NativeJobEnvironment& environment,
                                                            const NativeRuleContext& context,
                                                            const NativeIdentityMap& identities,
                                                            NativeFindings findings) {
    const FaultFrame frame{environment.repository_root, environment.target_root, context.unit_path, identities,
                           environment.warning_codes};
    FaultConverter converter(frame);
    std::vector<model::Fault> faults;
    faults.reserve(findings.size());
    for (NativeFinding& finding : findings) {
        auto fault = converter.convert(std::move(finding));
        if (!fault) return std::unexpected(std::move(fault.error()));
        faults.push_back(std::move(*fault));
    }
    return faults;
}

}  // namespace

support::Result<NativeUnitResult> run_native_checks_for_unit(const NativeJobEnvironment& environment,
                                                            const NativeUnitSource& unit,
                                                            std::span<const std::string> selected_codes) {
    // The facts are dereferenced without another test further down.
    if (!unit.facts) return support::fail(fmt::format("No Python facts for native check unit {}.", unit.path));
    // Two sets of codes are in play from here on: the implementation codes plan the queries and
    // run the rules, while identities, thresholds and options are resolved from the selected
    // codes. The identities lead from a finding back to the code that was selected.
    auto codes = implementation_codes(selected_codes);
    if (!codes) return std::unexpected(std::move(codes.error()));
    auto identities = select_native_identities(selected_codes);
    if (!identities) return std::unexpected(std::move(identities.error()));
    auto thresholds = resolve_unit_thresholds(unit, environment.configuration, selected_codes);
    if (!thresholds) return std::unexpected(std::move(thresholds.error()));

    // Thresholds and options go in before the queries are planned, because the planner is handed
    // this context as well as the rules.
    NativeRuleContext context = build_native_rule_context(environment, unit);
    // Only the thresholds move out here; the uses stay behind for the result at the end.
    context.thresholds = std::move(thresholds->thresholds);
    auto options = collect_native_options(selected_codes, environment.configuration.rule_options);
    if (!options) return std::unexpected(std::move(options.error()));
    context.native_options = std::move(*options);

    if (auto answered = answer_repository_queries(environment, *unit.facts, *codes, context); !answered) {
        return std::unexpected(std::move(answered.error()));
    }
    auto findings = run_native_rules(*unit.facts, *codes, context, environment.modules, environment.entry_modules,
                                     environment.test_source_paths);
    if (!findings) return std::unexpected(std::move(findings.error()));
    auto faults = convert_findings(environment, context, *identities, std::move(*findings));
    if (!faults) return std::unexpected(std::move(faults.error()));
    return NativeUnitResult{std::move(*faults), std::move(thresholds->uses)};
}

}  // namespace quorv::native
