#pragma once

// The dead-code rule (QFL106 to QFL108), run ahead of every code of every
// unit: the one unit that carries these project-level codes analyses the
// whole target.

#include <span>
#include <string>
#include <vector>

#include "facts/dead_code/graph.hpp"
#include "facts/dead_code/reachability.hpp"
#include "native/engine/rule_family.hpp"

namespace quorv::native {

NativeFindings run_dead_code_rule(std::span<const std::string> codes, const facts::DeadCodeSettings& settings,
                                  std::span<const PythonModuleHandle> modules);

// Modules outside the tests that are Python sources, in list order.
std::vector<const PythonModuleHandle*> select_production_modules(std::span<const PythonModuleHandle> modules);

std::vector<facts::DeadCodeModule> build_dead_code_modules(std::span<const PythonModuleHandle* const> modules);

std::vector<facts::DeadCodeRootPatterns> collect_root_patterns(std::span<const facts::DeadCodeRoot> roots);

}  // namespace quorv::native
