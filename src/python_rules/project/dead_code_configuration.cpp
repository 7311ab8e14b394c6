/*
 * Turns a loaded configuration into the settings value of the dead-code analysis; the overload
 * that takes a target root reads the entry points and leaves the assembling to the other.
 */
#include "python_rules/project/dead_code_configuration.hpp"

namespace quorv::python_rules {
namespace fs = std::filesystem;

python::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                  const fs::path& repository_root, const fs::path& target_root) {
    // Tested here as well as in the overload below, so that a disabled analysis does not cost a
    // read of pyproject.toml.
    if (!configuration.dead_code.enabled) return {};
    return build_dead_code_settings(configuration, repository_root, read_pyproject_entry_points(target_root));
}

python::DeadCodeSettings build_dead_code_settings(const configuration::Configuration& configuration,
                                                  const fs::path& repository_root,
                                                  const std::vector<PyprojectEntryPoint>& entry_points) {
    python::DeadCodeSettings settings;
    if (!configuration.dead_code.enabled) return settings;
    settings.enabled = true;
    settings.roots = configuration.dead_code.roots;
    for (const PyprojectEntryPoint& entry : entry_points)
        settings.entry_points.push_back({entry.group, entry.reference});
    // Every label but "pyproject" selects quorv.toml. The path is only composed, not checked for
    // existence.
    const std::string_view file = configuration.source_label == "pyproject" ? "pyproject.toml" : "quorv.toml";
    settings.config_path = (repository_root / file).string();
    return settings;
}

}  // namespace quorv::python_rules
