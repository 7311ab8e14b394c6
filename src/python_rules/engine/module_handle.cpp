/*
 * Builds module handles in two steps, taking each handle by value and returning the changed one.
 */
#include "python_rules/engine/module_handle.hpp"

#include <utility>

namespace quorv::python_rules {

PythonModuleHandle new_python_module_handle(std::string path, configuration::RootKind root_kind,
                                            std::vector<std::string> module_parts, ModuleFactsHandle facts) {
    PythonModuleHandle handle;
    handle.depth = 1;
    // Copied before `module_parts` is moved from below; an empty list leaves `root_path` absent.
    if (!module_parts.empty()) handle.root_path = module_parts.front();
    handle.path = std::move(path);
    handle.root_kind = root_kind;
    handle.module_parts = std::move(module_parts);
    handle.facts = std::move(facts);
    return handle;
}

PythonModuleHandle update_python_module_handle(PythonModuleHandle handle, bool has_depth, std::size_t depth,
                                               std::optional<std::string> root_path) {
    // Without `has_depth` the `depth` argument is ignored, which keeps "no depth" distinct from a
    // depth of 0.
    handle.depth = has_depth ? std::optional<std::size_t>(depth) : std::nullopt;
    handle.root_path = std::move(root_path);
    return handle;
}

}  // namespace quorv::python_rules
