#pragma once

// The role a unit's path gives it, read from its target-relative path
// components (file name last).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "configuration/root_kind.hpp"

namespace quorv::native {

// "types", "models", "constants" or "exceptions" from the file name, else
// the first role directory from the outermost inwards ("main", "classes",
// "helpers", and for tooling also "rules"), else nothing.
std::optional<std::string> module_role_name(std::span<const std::string> path_components,
                                            configuration::RootKind root_kind);

// The outermost role directory decides: true only when it is "main".
bool is_under_main_directory(std::span<const std::string> path_components);

}  // namespace quorv::native
