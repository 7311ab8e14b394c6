/*
 * Derives a module's role from its path components by looking names up in small constant tables.
 * The file name is tried first, then the directories from the outermost inwards, and the root kind
 * picks which directory table applies. A separate walk answers whether the outermost role
 * directory is `main`, using its own wider list of names. Role names are converted both ways
 * through one shared table, so the two directions cannot drift apart.
 */
#include "python_rules/engine/unit_roles.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "support/wire_names.hpp"

namespace quorv::python_rules {
namespace {

constexpr std::array<std::pair<ModuleRole, std::string_view>, 8> module_role_names{{
    {ModuleRole::Types, "types"},
    {ModuleRole::Models, "models"},
    {ModuleRole::Constants, "constants"},
    {ModuleRole::Exceptions, "exceptions"},
    {ModuleRole::Main, "main"},
    {ModuleRole::Classes, "classes"},
    {ModuleRole::Helpers, "helpers"},
    {ModuleRole::Rules, "rules"},
}};

using RoleEntry = std::pair<std::string_view, ModuleRole>;

constexpr std::array<RoleEntry, 4> role_files{{
    {"types.py", ModuleRole::Types},
    {"models.py", ModuleRole::Models},
    {"constants.py", ModuleRole::Constants},
    {"exceptions.py", ModuleRole::Exceptions},
}};

constexpr std::array<RoleEntry, 3> role_directories{{
    {"main", ModuleRole::Main},
    {"classes", ModuleRole::Classes},
    {"_helpers", ModuleRole::Helpers},
}};

constexpr std::array<RoleEntry, 4> tooling_role_directories{{
    {"main", ModuleRole::Main},
    {"rules", ModuleRole::Rules},
    {"classes", ModuleRole::Classes},
    {"_helpers", ModuleRole::Helpers},
}};

// Wider than the directory tables: `types`, `models`, `constants` and `exceptions` directories
// give no role in module_role, yet they end the search in is_under_main_directory. For
// `constants/main/run.py` module_role yields Main while is_under_main_directory returns false.
constexpr std::array<std::string_view, 7> role_directory_names{"main",     "types",     "models",    "classes",
                                                               "_helpers", "constants", "exceptions"};

std::span<const std::string> directory_components(std::span<const std::string> path_components) {
    // An empty list is returned as it is, because size() - 1 would wrap around and first() would
    // be called out of range.
    return path_components.empty() ? path_components : path_components.first(path_components.size() - 1);
}

std::optional<ModuleRole> role_named(std::string_view name, std::span<const RoleEntry> table) {
    for (const auto& [entry, role] : table) {
        if (entry == name) return role;
    }
    return std::nullopt;
}

}  // namespace

std::string_view module_role_name(ModuleRole role) { return support::wire_name(module_role_names, role); }

std::optional<ModuleRole> parse_module_role(std::string_view name) {
    return support::parse_wire_name(module_role_names, name);
}

std::optional<ModuleRole> module_role(std::span<const std::string> path_components, configuration::RootKind root_kind) {
    if (path_components.empty()) return std::nullopt;
    // The file name outranks the directories, so `main/types.py` is Types and not Main.
    if (auto role = role_named(path_components.back(), role_files)) return role;
    std::span<const RoleEntry> table = root_kind == configuration::RootKind::Tooling
                                           ? std::span<const RoleEntry>(tooling_role_directories)
                                           : std::span<const RoleEntry>(role_directories);
    for (const std::string& directory : directory_components(path_components)) {
        if (auto role = role_named(directory, table)) return role;
    }
    return std::nullopt;
}

bool is_under_main_directory(std::span<const std::string> path_components) {
    for (const std::string& directory : directory_components(path_components)) {
        if (std::ranges::find(role_directory_names, directory) != role_directory_names.end()) {
            return directory == "main";
        }
    }
    return false;
}

}  // namespace quorv::python_rules
