#pragma once

// One module of the analysed Python project, as the per-target driver lists
// them for the project-level rules.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configuration/root_kind.hpp"

namespace quorv::python {
class PythonModuleFacts;
}

namespace quorv::python_rules {

using ModuleFactsHandle = std::shared_ptr<const python::PythonModuleFacts>;

struct PythonModuleHandle {
    // Depth below the ownership root the module lies under.
    std::optional<std::size_t> depth;
    // Target-relative, "/" separators.
    std::string path;
    configuration::RootKind root_kind = configuration::RootKind::Runtime;
    // The dotted module name's components; a package's `__init__.py` has
    // the package's.
    std::vector<std::string> module_parts;
    std::optional<std::string> root_path;
    ModuleFactsHandle facts;
};

// `depth` 1 and `root_path` the first module part are provisional: the
// driver always follows with `update_python_module_handle`.
PythonModuleHandle new_python_module_handle(std::string path, configuration::RootKind root_kind,
                                            std::vector<std::string> module_parts, ModuleFactsHandle facts);

PythonModuleHandle update_python_module_handle(PythonModuleHandle handle, bool has_depth, std::size_t depth,
                                               std::optional<std::string> root_path);

}  // namespace quorv::python_rules
