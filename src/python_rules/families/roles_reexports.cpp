/*
 * Intersects a module's `__all__` names with its runtime imports, using a set of views into the
 * declarations, which are only read during the call.
 */
#include "python_rules/families/roles_reexports.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "python/tables/module_declarations.hpp"

namespace quorv::python_rules {

std::vector<std::string> reexported_runtime_names(const python::ModuleDeclarations& declarations) {
    const std::unordered_set<std::string_view> imported(declarations.runtime_import_names.begin(),
                                                        declarations.runtime_import_names.end());
    std::vector<std::string> names;
    for (const std::string& name : declarations.all_names) {
        if (imported.contains(name)) names.push_back(name);
    }
    // Sorting must come first, because std::unique drops only adjacent repeats.
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace quorv::python_rules
