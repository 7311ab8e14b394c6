/*
 * Binds each shape rule code to a check and decides whether that check applies to the unit at
 * hand. A check first tests the unit's location, role or threshold where its rule depends on one,
 * then fetches the fact table it needs and hands it to a builder from shape_builders. The
 * discarded-result rule works in two phases: plan_meaningful_result_queries lists the questions
 * about imported callees, and check_meaningful_results later reads the answers. Both phases must
 * cover the same calls.
 */
#include "python_rules/families/shape.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "python/tables/control_flow_facts.hpp"
#include "python/tables/top_level_definitions.hpp"
#include "python_rules/engine/code_table.hpp"
#include "python_rules/engine/finding_builders.hpp"
#include "python_rules/families/shape_builders.hpp"

namespace quorv::python_rules {
namespace {

// A threshold that is not set for the unit switches its rule off.
std::optional<std::uint32_t> threshold_of(const NativeRuleContext& context, std::string_view name) {
    auto found = context.thresholds.find(std::string(name));
    if (found == context.thresholds.end()) return std::nullopt;
    return found->second;
}

bool has_role(const NativeRuleContext& context, analysis::ModuleRole role) { return context.role_name == role; }

const python::FunctionMetricsTable& metrics_of(const NativeRuleInput& input) {
    return python::function_metrics(input.facts);
}

// The main-function limits judge only the top-level functions of main/ units.
NativeFindings main_function_limit(const NativeRuleInput& input, std::string_view code, std::string_view threshold_name,
                                   FunctionLimitCheck check) {
    // The cheap location test comes first, so units outside main/ never ask for the metrics table.
    if (!input.context.under_main_directory) return {};
    std::optional<std::uint32_t> threshold = threshold_of(input.context, threshold_name);
    if (!threshold) return {};
    return collect_top_level_function_findings(metrics_of(input), code, *threshold, check);
}

NativeFindings main_statements(const NativeRuleInput& input, std::string_view code) {
    return main_function_limit(input, code, "max_statements", statement_limit_finding);
}
NativeFindings main_distinct_calls(const NativeRuleInput& input, std::string_view code) {
    return main_function_limit(input, code, "max_distinct_calls", distinct_call_limit_finding);
}
NativeFindings main_locals(const NativeRuleInput& input, std::string_view code) {
    return main_function_limit(input, code, "max_locals", local_limit_finding);
}

NativeFindings argument_limit(const NativeRuleInput& input, std::string_view code) {
    std::optional<std::uint32_t> threshold = threshold_of(input.context, "max_arguments");
    if (!threshold) return {};
    return collect_argument_limit_findings(metrics_of(input).functions, code, *threshold);
}

NativeFindings global_statements(const NativeRuleInput& input, std::string_view code) {
    std::optional<std::uint32_t> threshold = threshold_of(input.context, "max_statements_global");
    if (!threshold) return {};
    const python::FunctionMetricsTable& table = metrics_of(input);
    // The top-level indexes go along so that, in main/ units, functions under the stricter
    // main-function rule can be left out and one function is not judged for statements twice.
    return collect_global_statement_findings(table.functions, code, *threshold, input.context, table.top_level);
}

// A callee of this module is judged by its own definition; an imported one by
// the repository's answer, which must be exactly "meaningful".
bool discards_meaningful_result(const NativeRuleInput& input, const python::TopLevelDefinitions& definitions,
                                const python::DiscardedCall& call) {
    if (!call.module) {
        // If a name is defined more than once, one definition with a meaningful return is enough.
        return std::ranges::any_of(definitions.functions, [&](const python::TopLevelFunction& function) {
            return function.name == call.name && function.meaningful_return;
        });
    }
    const std::vector<std::string>& answer =
        repository_fact_values(input.context, RepositoryQueryKind::ModuleFunction, *call.module, call.name);
    // An empty answer, several values or any other word counts as not meaningful, so a doubtful
    // callee yields no finding.
    return answer.size() == 1 && answer.front() == "meaningful";
}

// Applies to helpers modules only, and there it reports a mutation even when the function returns
// the mutated value.
NativeFindings helper_parameter_mutations(const NativeRuleInput& input, std::string_view code) {
    if (!has_role(input.context, analysis::ModuleRole::Helpers)) return {};
    return collect_parameter_mutation_findings(python::state_mutations(input.facts), code);
}

// Applies in every role, unlike the helpers rule, but spares mutations whose value is returned. In
// a helpers module one unreturned mutation can therefore appear under both codes.
NativeFindings unreturned_mutations(const NativeRuleInput& input, std::string_view code) {
    return collect_unreturned_mutation_findings(python::state_mutations(input.facts), code);
}

NativeFindings outer_state_mutations(const NativeRuleInput& input, std::string_view code) {
    return collect_state_resolution_findings(python::state_resolution(input.facts), code);
}

NativeFindings complex_comprehensions(const NativeRuleInput& input, std::string_view code) {
    return collect_position_findings(python::control_flow_facts(input.facts).complex_comprehensions, code);
}

NativeFindings mutable_result_models(const NativeRuleInput& input, std::string_view code) {
    if (!has_role(input.context, analysis::ModuleRole::Models)) return {};
    return collect_mutable_result_model_findings(python::dataclass_facts(input.facts), code);
}

// Entries share one signature, which is why the limits that need a threshold name and a check
// function get thin wrappers above. The two checks defined below the table are reachable here
// through their declarations in shape.hpp.
constexpr auto shape_rules = std::to_array<CodeRuleEntry>({
    {"QFS001", main_statements},
    {"QFS002", main_distinct_calls},
    {"QFS003", main_locals},
    {"QFS010", argument_limit},
    {"QFS011", global_statements},
    {"QFS101", check_meaningful_results},
    {"QFS102", helper_parameter_mutations},
    {"QFS110", unreturned_mutations},
    {"QFS120", check_keyword_only_arguments},
    {"QFS130", outer_state_mutations},
    {"QFS131", complex_comprehensions},
    {"QFS201", mutable_result_models},
});

}  // namespace

// The threshold is compared with the total parameter count, not with the positional count; a
// function over it is reported as soon as one parameter is positional.
NativeFindings check_keyword_only_arguments(const NativeRuleInput& input, std::string_view code) {
    std::optional<std::uint32_t> threshold = threshold_of(input.context, "max_positional_args");
    if (!threshold) return {};
    return collect_positional_argument_findings(metrics_of(input).functions, code, *threshold);
}

// Findings stand at the discarded call, not at the callee's definition, and follow the order of
// the calls.
NativeFindings check_meaningful_results(const NativeRuleInput& input, std::string_view code) {
    if (!input.context.under_main_directory) return {};
    const python::TopLevelDefinitions& definitions = python::top_level_definitions(input.facts);
    NativeFindings findings;
    for (const python::DiscardedCall& call : definitions.discarded_calls) {
        if (discards_meaningful_result(input, definitions, call)) {
            findings.push_back(new_native_finding(code, call.line, call.column));
        }
    }
    return findings;
}

FamilyAnswer run_shape_rules(const NativeRuleInput& input, std::string_view code) {
    return answer_from_table(shape_rules, input, code);
}

void plan_meaningful_result_queries(std::vector<RepositoryQuery>& queries, const python::PythonModuleFacts& facts,
                                    const NativeRuleContext& context) {
    // Mirrors the gate in check_meaningful_results, so no query is planned for a unit the rule
    // will not judge.
    if (!context.under_main_directory) return;
    for (const python::DiscardedCall& call : python::top_level_definitions(facts).discarded_calls) {
        // Calls without a module are answered from this module's own definitions and need no
        // query. The kind, module and name pushed here are the ones discards_meaningful_result
        // looks up, so change both together.
        if (call.module) queries.push_back({RepositoryQueryKind::ModuleFunction, *call.module, call.name});
    }
}

}  // namespace quorv::python_rules
