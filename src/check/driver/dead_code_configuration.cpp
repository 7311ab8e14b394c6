/*
 * Turns a target's configuration into dead-code settings, reading the pyproject entry points only
 * when the feature is enabled.
 */
#include "check/driver/dead_code_configuration.hpp"

#include "check/driver/pyproject_entry_points.hpp"

namespace quorv::check {
namespace fs = std::filesystem;

facts::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                 const fs::path& repository_root, const fs::path& target_root) {
    facts::DeadCodeSettings settings;
    if (!configuration.dead_code.enabled) return settings;
    settings.enabled = true;
    settings.roots = configuration.dead_code.roots;
    for (PyprojectEntryPoint& entry : read_pyproject_entry_points(target_root))
        settings.entry_points.push_back({std::move(entry.group), std::move(entry.reference)});
    // Any label other than "pyproject" selects quorv.toml. The file is joined to the repository
    // root, while the entry points above come from the target root.
    const std::string_view file = configuration.source_label == "pyproject" ? "pyproject.toml" : "quorv.toml";
    settings.config_path = (repository_root / file).string();
    return settings;
}

}  // namespace quorv::check
