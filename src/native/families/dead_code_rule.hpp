#pragma once

// The dead-code rule (QFL106 to QFL108), run ahead of every code of every
// unit.

#include <span>
#include <string>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

NativeFindings run_dead_code_rule(std::span<const std::string> codes, const facts::DeadCodeSettings& settings,
                                  std::span<const PythonModuleHandle> modules);

}  // namespace quorv::native
