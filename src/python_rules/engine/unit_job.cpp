/*
 * Carries one unit from its selected codes to reported faults: it resolves codes, identities,
 * thresholds and options, fills the rule context, has the planned repository queries answered,
 * runs the rules and converts their findings. Data travels in the context, which each step extends
 * for the next, so the order of the steps matters. A failing step returns its error at once, and
 * faults gathered so far are dropped with it.
 */
#include "python_rules/engine/unit_job.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "python_rules/engine/dispatcher.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "python_rules/engine/native_identities.hpp"
#include "python_rules/engine/native_options.hpp"
#include "python_rules/engine/target_share.hpp"
#include "python_rules/engine/unit_context.hpp"
#include "python_rules/engine/unit_thresholds.hpp"
#include "python_rules/families/family_chain.hpp"

namespace quorv::python_rules {
namespace {

// The unit's own queries are answered here, the shared ones were answered
// for the target; in planning order either kind may hold the first failure.
support::Status answer_repository_queries(const NativeJobEnvironment& environment,
                                          const python::PythonModuleFacts& facts, std::span<const std::string> codes,
                                          NativeRuleContext& context) {
    UnitQueryPlan plan = plan_unit_queries_entry(facts, codes, context);
    // A shared entry without queries does not count as planned, so a unit that asks nothing can
    // run in an environment that has no answerer.
    const bool planned = !plan.queries.empty() || std::ranges::any_of(plan.shared, [](const auto& shared) {
        return !shared.second->queries.empty();
    });
    if (!planned) return {};
    // A wiring fault of the driver, not of the analysed code.
    if (!environment.answer_queries) return support::fail("Repository queries were planned but cannot be answered.");
    const std::span<const RepositoryQuery> own = plan.queries;
    // Number of own queries answered so far; `own` before this index is done.
    std::size_t answered = 0;
    // Answers the own queries from `answered` up to `end` in one batch. `end` must not lie below
    // `answered`, or the unsigned length wraps around; the positions in `plan.shared` therefore
    // have to be ascending and at most `own.size()`.
    auto answer_own_until = [&](std::size_t end) -> support::Status {
        if (end == answered) return {};
        auto answers = environment.answer_queries(environment.target_root, own.subspan(answered, end - answered),
                                                  environment.facts_by_path, environment.facts_by_module);
        if (!answers) return support::fail(answers.error());
        // The first batch hands over its whole map; later ones are merged into it, and a key that
        // occurs twice keeps the later values.
        if (context.repository_facts.empty()) {
            context.repository_facts = std::move(*answers);
        } else {
            for (auto& [key, values] : *answers) context.repository_facts.insert_or_assign(key, std::move(values));
        }
        answered = end;
        return {};
    };
    // Own batches and shared answers are taken in planning order, so the first failure in that
    // order is the one returned. With five own queries and shared entries at 2 and 2, the first
    // two own queries are answered, both shared entries are checked without another batch, and the
    // last three own queries follow.
    for (const auto& [before, shared] : plan.shared) {
        if (auto status = answer_own_until(before); !status) return status;
        if (!shared->answers) return support::fail(shared->answers.error());
        // Stores a pointer, not a copy: the shared answers must stay alive and in place for as
        // long as the context is read.
        if (!shared->queries.empty()) context.shared_repository_facts.push_back(&*shared->answers);
    }
    return answer_own_until(own.size());
}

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
        // One finding that cannot be converted fails the whole unit, including the faults already
        // converted.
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
    // The share builder expects one code list per unit, so the selection is copied into a vector
    // and passed as a span of length one.
    const std::vector<std::string> codes(selected_codes.begin(), selected_codes.end());
    return run_native_checks_for_unit(environment, build_target_rule_share(environment, std::span(&codes, 1)), unit,
                                      selected_codes);
}

support::Result<NativeUnitResult> run_native_checks_for_unit(const NativeJobEnvironment& environment,
                                                             const std::shared_ptr<const TargetRuleShare>& share,
                                                             const NativeUnitSource& unit,
                                                             std::span<const std::string> selected_codes) {
    // This ends after one detour, because the overload called here comes back with a newly built
    // share, which is not null.
    if (!share) return run_native_checks_for_unit(environment, unit, selected_codes);
    if (!unit.facts) return support::fail(fmt::format("No Python facts for native check unit {}.", unit.path));
    // Query planning and rules work with implementation codes, while identities, thresholds and
    // options are looked up by the codes as selected. Keep the two lists apart, since an alias
    // differs between them.
    auto codes = implementation_codes(selected_codes);
    if (!codes) return std::unexpected(std::move(codes.error()));
    auto identities = select_native_identities(selected_codes);
    if (!identities) return std::unexpected(std::move(identities.error()));
    auto thresholds =
        resolve_unit_thresholds(unit, environment.configuration, selected_codes, share->threshold_overrides);
    if (!thresholds) return std::unexpected(std::move(thresholds.error()));

    NativeRuleContext context = build_native_rule_context(share->target_context, environment, unit);
    // Has to be set before planning and rules, because `family_share` finds nothing in a context
    // without it.
    context.target_share = share;
    // Moves out the threshold map alone; `uses` stays behind in `thresholds` for the result at the
    // end.
    context.thresholds = std::move(thresholds->thresholds);
    auto options = collect_native_options(selected_codes, environment.configuration.rule_options, share->options);
    if (!options) return std::unexpected(std::move(options.error()));
    context.native_options = std::move(*options);

    // Runs after thresholds and options are set, since the planner is given this context, and
    // before the rules: they would read a missing answer as an empty list, not as an error.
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

}  // namespace quorv::python_rules
