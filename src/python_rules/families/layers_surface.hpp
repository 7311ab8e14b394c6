#pragma once

// The layers rules beyond the import boundaries: imports of the bare
// package, helper-private classes used across files, runtime imports of
// tooling, and the project-level check of public main entries.

#include <string_view>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

// QFL103, QFL110 and QFL301; a refusal for every other code.
FamilyAnswer run_layer_surface_rules(const NativeRuleInput& input, std::string_view code);

// QFL105 over the whole project module list.
NativeFindings check_public_main_entries(std::string_view code, std::span<const PythonModuleHandle> modules,
                                         std::span<const std::string> entry_modules);

}  // namespace quorv::python_rules
