#pragma once

// The dead-code rule (QFL106 to QFL108), run ahead of every code of every
// unit: the one unit that carries these project-level codes analyses the
// whole target.

#include <span>
#include <string>
#include <vector>

#include "python/dead_code/graph.hpp"
#include "python/dead_code/reachability.hpp"
#include "python_rules/engine/rule_family.hpp"

namespace quorv::python_rules {

NativeFindings run_dead_code_rule(std::span<const std::string> codes, const python::DeadCodeSettings& settings,
                                  std::span<const PythonModuleHandle> modules);

// Modules outside the tests that are Python sources, in list order.
std::vector<const PythonModuleHandle*> select_production_modules(std::span<const PythonModuleHandle> modules);

std::vector<python::DeadCodeModule> build_dead_code_modules(std::span<const PythonModuleHandle* const> modules);

std::vector<python::DeadCodeRootPatterns> collect_root_patterns(std::span<const python::DeadCodeRoot> roots);

}  // namespace quorv::python_rules
