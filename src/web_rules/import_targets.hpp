#pragma once

// Following a module's import to the module it names: through the
// specifier's entry among the resolved imports and the module index.

#include <string_view>

#include "web_rules/web_module.hpp"
#include "web_rules/web_policy.hpp"

namespace quorv::web_rules {

// The module the first resolved entry of the specifier names; none for a
// package, an unresolved specifier or a file that is no module of the target.
const WebModule* import_target(const WebModule& module, std::string_view specifier, const ModuleIndex& module_index);

}  // namespace quorv::web_rules
