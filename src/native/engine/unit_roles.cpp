/*
 * Reads a unit's role from its path components. Both public functions scan the directories from
 * the outermost inwards and stop at the first match, but they match against different lists, so
 * they can disagree on one path. For "types/main/a.py" module_role_name passes over "types" and
 * answers "main", while is_under_main_directory stops at "types" and answers false.
 */
#include "native/engine/unit_roles.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quorv::native {
namespace {

using RoleEntry = std::pair<std::string_view, std::string_view>;

constexpr std::array<std::string_view, 4> role_file_names{"types.py", "models.py", "constants.py", "exceptions.py"};

constexpr std::array<RoleEntry, 3> role_directories{{
    {"main", "main"},
    {"classes", "classes"},
    {"_helpers", "helpers"},
}};

constexpr std::array<RoleEntry, 4> tooling_role_directories{{
    {"main", "main"},
    {"rules", "rules"},
    {"classes", "classes"},
    {"_helpers", "helpers"},
}};

// Holds the directory forms of the role file names too, which the two tables above leave out; each
// of them ends the search in is_under_main_directory.
constexpr std::array<std::string_view, 7> role_directory_names{"main",    "types",     "models",    "classes",
                                                               "_helpers", "constants", "exceptions"};

// Drops the file name. The empty case is kept apart because size() - 1 would wrap around.
std::span<const std::string> directory_components(std::span<const std::string> path_components) {
    return path_components.empty() ? path_components : path_components.first(path_components.size() - 1);
}

std::optional<std::string_view> role_of_directory(std::string_view directory, std::span<const RoleEntry> table) {
    for (const auto& [name, role] : table) {
        if (name == directory) return role;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> module_role_name(std::span<const std::string> path_components,
                                            configuration::RootKind root_kind) {
    if (path_components.empty()) return std::nullopt;
    std::string_view file_name = path_components.back();
    // The file name wins over the directories: "main/types.py" gives "types", with the three
    // characters of ".py" cut off.
    if (std::ranges::find(role_file_names, file_name) != role_file_names.end()) {
        return std::string(file_name.substr(0, file_name.size() - 3));
    }
    // The root kind can change the answer: "rules/main/a.py" gives "rules" under a tooling root
    // and "main" under any other.
    std::span<const RoleEntry> table = root_kind == configuration::RootKind::Tooling ? std::span<const RoleEntry>(tooling_role_directories)
                                                              : std::span<const RoleEntry>(role_directories);
    for (const std::string& directory : directory_components(path_components)) {
        if (auto role = role_of_directory(directory, table)) return std::string(*role);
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

}  // namespace quorv::native
