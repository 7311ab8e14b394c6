#pragma once

// The finding builders of the shape family. Each walks one fact list once
// and returns one finding per offending fact, in fact order. Thresholds are
// compared strictly: a value equal to the limit passes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "python/tables/dataclass_facts.hpp"
#include "python/tables/function_metrics.hpp"
#include "python/tables/state_mutations.hpp"
#include "python/tables/state_resolution.hpp"
#include "python_rules/engine/native_finding.hpp"
#include "python_rules/engine/rule_context.hpp"

namespace quorv::python_rules {

using FunctionLimitCheck = std::optional<NativeFinding> (*)(std::string_view code, std::uint32_t threshold,
                                                            const python::FunctionMetrics& function);

// "function has {} statements"
std::optional<NativeFinding> statement_limit_finding(std::string_view code, std::uint32_t threshold,
                                                     const python::FunctionMetrics& function);
// "function calls {} distinct functions"
std::optional<NativeFinding> distinct_call_limit_finding(std::string_view code, std::uint32_t threshold,
                                                         const python::FunctionMetrics& function);
// "function defines {} local variables"
std::optional<NativeFinding> local_limit_finding(std::string_view code, std::uint32_t threshold,
                                                 const python::FunctionMetrics& function);

// The check over the module's own top-level functions only.
NativeFindings collect_top_level_function_findings(const python::FunctionMetricsTable& table, std::string_view code,
                                                   std::uint32_t threshold, FunctionLimitCheck check);

// "function has {} parameters", for every function.
NativeFindings collect_argument_limit_findings(const std::vector<python::FunctionMetrics>& functions,
                                               std::string_view code, std::uint32_t threshold);

// "function has {} statements", for every function except, in a unit under
// a main/ directory, the top-level ones (the main-function limit judges those).
NativeFindings collect_global_statement_findings(const std::vector<python::FunctionMetrics>& functions,
                                                 std::string_view code, std::uint32_t threshold,
                                                 const NativeRuleContext& context,
                                                 std::span<const std::size_t> top_level);

// "function with {} parameters has {} positional parameters", for functions
// over the limit that still take positional parameters; dunders are exempt.
NativeFindings collect_positional_argument_findings(const std::vector<python::FunctionMetrics>& functions,
                                                    std::string_view code, std::uint32_t threshold);

// Mutations outside dunder methods and property setters.
NativeFindings collect_parameter_mutation_findings(const std::vector<python::StateMutation>& mutations,
                                                   std::string_view code);

// The same, unless the function also returns the mutated parameter.
NativeFindings collect_unreturned_mutation_findings(const std::vector<python::StateMutation>& mutations,
                                                    std::string_view code);

NativeFindings collect_state_resolution_findings(const std::vector<python::StateResolution>& records,
                                                 std::string_view code);

// Dataclasses declared with the plain decorator and not frozen; a qualified
// decorator is not judged.
NativeFindings collect_mutable_result_model_findings(const std::vector<python::DataclassDeclaration>& dataclasses,
                                                     std::string_view code);

}  // namespace quorv::python_rules
