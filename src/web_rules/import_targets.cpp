/*
 * Finds the module behind an import specifier by two lookups, the importing module's resolved
 * imports and then the module index.
 */
#include "web_rules/import_targets.hpp"

#include <algorithm>

namespace quorv::web_rules {

const WebModule* import_target(const WebModule& module, std::string_view specifier, const ModuleIndex& module_index) {
    const auto entry = std::find_if(module.resolved_imports.begin(), module.resolved_imports.end(),
                                    [&](const ResolvedImport& resolved) { return resolved.specifier == specifier; });
    // Only the first entry with this specifier counts, even when a later duplicate is resolved.
    if (entry == module.resolved_imports.end() || !entry->resolved) return nullptr;
    const auto found = module_index.find(*entry->resolved);
    return found == module_index.end() ? nullptr : found->second;
}

}  // namespace quorv::web_rules
