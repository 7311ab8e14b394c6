#pragma once

// The role a unit's path gives it, read from its target-relative path
// components (file name last).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "configuration/root_kind.hpp"

namespace quorv::python_rules {

enum class ModuleRole {
    Types,
    Models,
    Constants,
    Exceptions,
    Main,
    Classes,
    Helpers,
    Rules,
};

// The role's wire name ("types", "models", "constants", "exceptions",
// "main", "classes", "helpers", "rules"): the key of its `[roles]`
// thresholds.
std::string_view module_role_name(ModuleRole role);

// The role a wire name stands for; empty for any other text.
std::optional<ModuleRole> parse_module_role(std::string_view name);

// Types, models, constants or exceptions from the file name, else the role
// of the first role directory from the outermost inwards (main, classes,
// helpers, and for tooling also rules), else nothing.
std::optional<ModuleRole> module_role(std::span<const std::string> path_components, configuration::RootKind root_kind);

// The outermost role directory decides: true only when it is "main".
bool is_under_main_directory(std::span<const std::string> path_components);

}  // namespace quorv::python_rules
