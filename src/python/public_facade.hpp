#pragma once
// Whether a module is a public facade of a package: an explicit `__all__`
// surface whose every name comes from the package itself, through imports
// or thin re-export forms, with nothing else executed or defined.

#include <string_view>

namespace quorv::python {

class PythonModuleFacts;

// Walks the module body afresh on every call; never fails, and every
// unexpected shape answers false.
bool module_binds_public_name(const PythonModuleFacts& facts, std::string_view package);

}  // namespace quorv::python
