#pragma once

// The names a module lists in `__all__` that it also imports at runtime,
// for the re-export rule of the role family.

#include <string>
#include <vector>

namespace quorv::python {
struct ModuleDeclarations;
}

namespace quorv::python_rules {

// Ascending, without repeats.
std::vector<std::string> reexported_runtime_names(const python::ModuleDeclarations& declarations);

}  // namespace quorv::python_rules
