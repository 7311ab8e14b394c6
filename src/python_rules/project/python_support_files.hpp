#pragma once

// The module table of a Python target that the project-level rules read:
// its production and tooling sources plus the stub files beneath its roots
// and tooling paths, and the modules its pyproject.toml names as entry
// points.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "analysis/ownership_roots.hpp"
#include "analysis/source_file.hpp"
#include "configuration/configuration.hpp"
#include "python_rules/engine/module_handle.hpp"
#include "support/result.hpp"

namespace quorv::python_rules {

struct PythonSupportFiles {
    std::vector<python_rules::PythonModuleHandle> modules;
};

// Every source must hold its Python facts already.
support::Result<PythonSupportFiles> discover_python_support_files(
    const std::filesystem::path& target_root, const configuration::Configuration& configuration,
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots, std::span<const analysis::SourceFile> sources);

// The parent of the configured root a file was found under, or the target
// root when it has none: where dotted module names start.
std::filesystem::path module_base(const std::filesystem::path& root, const std::filesystem::path& target_root);

// The dotted module name of a source: its path below its module base with
// ".py" and "/__init__" trimmed.
std::string source_module_name(const analysis::SourceFile& source, const std::filesystem::path& target_root);

}  // namespace quorv::python_rules
