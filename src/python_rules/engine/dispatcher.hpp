#pragma once

// Evaluates a unit's implementation codes over its facts: the options check,
// the dead-code rule, then each code through the rule families in their
// fixed order.

#include <span>
#include <string>

#include "python_rules/engine/rule_family.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

// With the registered families.
support::Result<NativeFindings> run_native_rules(const python::PythonModuleFacts& facts,
                                                 std::span<const std::string> codes, const NativeRuleContext& context,
                                                 std::span<const PythonModuleHandle> modules,
                                                 std::span<const std::string> entry_modules = {},
                                                 std::span<const std::string> test_source_paths = {});

support::Result<NativeFindings> run_native_rules_with(
    const NativeRuleChain& chain, const python::PythonModuleFacts& facts, std::span<const std::string> codes,
    const NativeRuleContext& context, std::span<const PythonModuleHandle> modules,
    std::span<const std::string> entry_modules = {}, std::span<const std::string> test_source_paths = {});

// Every option map must belong to one of the codes and hold only options
// its rule declares.
support::Status check_native_options(const NativeOptions& options, std::span<const std::string> codes);

}  // namespace quorv::python_rules
