/*
 * Builds the findings of the shape rules from fact tables that are already computed. Whether a
 * rule applies is mostly settled by the caller; what is left here is the comparison with the
 * threshold, the exemptions and the message text. Limits are inclusive throughout, so a value
 * equal to the threshold passes. The per-function limit checks share one signature, which lets
 * collect_top_level_function_findings run whichever it is given.
 */
#include "python_rules/families/shape_builders.hpp"

#include <fmt/format.h>

#include "python_rules/engine/finding_builders.hpp"

namespace quorv::python_rules {
namespace {

using python::FunctionMetrics;
using python::StateMutation;

// Places the finding at the function's own position, whatever part of it went over the limit.
NativeFinding function_finding(std::string_view code, const FunctionMetrics& function, const std::string& message) {
    return new_native_finding(code, function.line, function.column, message);
}

// Dunder methods and property setters exist to change state, so both mutation rules let them pass.
bool is_exempt_mutation(const StateMutation& mutation) { return mutation.dunder_method || mutation.property_setter; }

// The shared loop of the mutation rules; keep returns true for a mutation that is to be reported.
template <class Keep>
NativeFindings mutation_findings(const std::vector<StateMutation>& mutations, std::string_view code, Keep keep) {
    NativeFindings findings;
    for (const StateMutation& mutation : mutations) {
        if (keep(mutation)) findings.push_back(new_native_finding(code, mutation.line, mutation.column));
    }
    return findings;
}

}  // namespace

// An empty optional means the function is within the limit: with a threshold of 20, 20 statements
// give nothing and 21 give "function has 21 statements".
std::optional<NativeFinding> statement_limit_finding(std::string_view code, std::uint32_t threshold,
                                                     const FunctionMetrics& function) {
    if (function.statements <= threshold) return std::nullopt;
    return function_finding(code, function, fmt::format("function has {} statements", function.statements));
}

std::optional<NativeFinding> distinct_call_limit_finding(std::string_view code, std::uint32_t threshold,
                                                         const FunctionMetrics& function) {
    if (function.distinct_calls <= threshold) return std::nullopt;
    return function_finding(code, function,
                            fmt::format("function calls {} distinct functions", function.distinct_calls));
}

std::optional<NativeFinding> local_limit_finding(std::string_view code, std::uint32_t threshold,
                                                 const FunctionMetrics& function) {
    if (function.locals <= threshold) return std::nullopt;
    return function_finding(code, function, fmt::format("function defines {} local variables", function.locals));
}

NativeFindings collect_top_level_function_findings(const python::FunctionMetricsTable& table, std::string_view code,
                                                   std::uint32_t threshold, FunctionLimitCheck check) {
    NativeFindings findings;
    for (std::size_t index : table.top_level) {
        // The indexes point into table.functions; one past its end is skipped instead of being
        // read out of bounds.
        if (index >= table.functions.size()) continue;
        if (std::optional<NativeFinding> finding = check(code, threshold, table.functions[index])) {
            findings.push_back(std::move(*finding));
        }
    }
    return findings;
}

// Covers the whole list, nested functions and methods included if the table holds them, and counts
// parameters of every kind.
NativeFindings collect_argument_limit_findings(const std::vector<FunctionMetrics>& functions, std::string_view code,
                                               std::uint32_t threshold) {
    NativeFindings findings;
    for (const FunctionMetrics& function : functions) {
        if (function.arguments <= threshold) continue;
        findings.push_back(
            function_finding(code, function, fmt::format("function has {} parameters", function.arguments)));
    }
    return findings;
}

NativeFindings collect_global_statement_findings(const std::vector<FunctionMetrics>& functions, std::string_view code,
                                                 std::uint32_t threshold, const NativeRuleContext& context,
                                                 std::span<const std::size_t> top_level) {
    // One flag per function, at the same index as in functions. In a main/ unit with four
    // functions and top_level holding 0 and 2, only functions 1 and 3 are judged here; outside
    // main/ no flag is set and all four are.
    std::vector<bool> judged_elsewhere(functions.size(), false);
    if (context.under_main_directory) {
        for (std::size_t index : top_level) {
            // The bounds test protects the write, since operator[] on the vector does not check.
            if (index < functions.size()) judged_elsewhere[index] = true;
        }
    }
    NativeFindings findings;
    for (std::size_t index = 0; index < functions.size(); ++index) {
        const FunctionMetrics& function = functions[index];
        if (function.statements <= threshold || judged_elsewhere[index]) continue;
        findings.push_back(
            function_finding(code, function, fmt::format("function has {} statements", function.statements)));
    }
    return findings;
}

NativeFindings collect_positional_argument_findings(const std::vector<FunctionMetrics>& functions,
                                                    std::string_view code, std::uint32_t threshold) {
    NativeFindings findings;
    for (const FunctionMetrics& function : functions) {
        // With a threshold of 3, a function with five parameters, one of them positional, is
        // reported. Three positional parameters pass because the total is not over 3, and five
        // keyword-only ones pass because none is positional. Dunder methods are exempt.
        if (function.is_dunder || function.arguments <= threshold || function.positional_arguments == 0) continue;
        findings.push_back(function_finding(code, function,
                                            fmt::format("function with {} parameters has {} positional parameters",
                                                        function.arguments, function.positional_arguments)));
    }
    return findings;
}

// Ignores the returned flag, so handing the mutated value back does not excuse the change.
NativeFindings collect_parameter_mutation_findings(const std::vector<StateMutation>& mutations, std::string_view code) {
    return mutation_findings(mutations, code,
                             [](const StateMutation& mutation) { return !is_exempt_mutation(mutation); });
}

// Narrower than the parameter rule: on top of the shared exemptions, a mutation whose value is
// returned passes.
NativeFindings collect_unreturned_mutation_findings(const std::vector<StateMutation>& mutations,
                                                    std::string_view code) {
    return mutation_findings(mutations, code, [](const StateMutation& mutation) {
        return !is_exempt_mutation(mutation) && !mutation.returned;
    });
}

NativeFindings collect_state_resolution_findings(const std::vector<python::StateResolution>& records,
                                                 std::string_view code) {
    NativeFindings findings;
    // The shared builder appends to the findings passed in, picking from the records by the rule
    // code.
    fill_coded_record_findings(findings, records, code);
    return findings;
}

NativeFindings collect_mutable_result_model_findings(const std::vector<python::DataclassDeclaration>& dataclasses,
                                                     std::string_view code) {
    NativeFindings findings;
    for (const python::DataclassDeclaration& dataclass : dataclasses) {
        // Both conditions are needed: a dataclass that is not frozen is reported only when
        // plain_decorator is set, and any frozen one passes.
        if (dataclass.plain_decorator && !dataclass.frozen) {
            findings.push_back(new_native_finding(code, dataclass.line, dataclass.column));
        }
    }
    return findings;
}

}  // namespace quorv::python_rules
