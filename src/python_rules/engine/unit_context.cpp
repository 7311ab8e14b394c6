/*
 * Derives a unit's rule context in two layers: the fields its whole target has in common, then
 * those of the unit itself, written over a copy of the first layer. The path fields come before
 * the ownership and role fields, which are computed from them. Thresholds, options and repository
 * answers stay at their defaults here.
 */
#include "python_rules/engine/unit_context.hpp"

#include <optional>

#include "python_rules/engine/unit_roles.hpp"
#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace {

std::string path_text(const std::filesystem::path& path) { return support::unicode::to_valid_utf8(path.string()); }

// Trailing separators and "." do not count; a path ending in ".." or made of
// a root alone has none.
std::optional<std::string> last_normal_component(const std::filesystem::path& path) {
    // For "tools/scripts/./" the components are "tools", "scripts", "." and an empty one, so
    // "scripts" is kept. `relative_path` has already removed the root, which leaves nothing to
    // visit for "/".
    std::optional<std::filesystem::path> last;
    for (const std::filesystem::path& component : path.relative_path()) {
        if (component.empty() || component == ".") continue;
        last = component;
    }
    // Just the final component counts here: "../tools" still gives "tools", while "tools/.." has
    // no name.
    if (!last || *last == "..") return std::nullopt;
    return path_text(*last);
}

// Stops at 0, because an unsigned subtraction would wrap around to a huge index when `part` is the
// larger one.
std::size_t floored_difference(std::size_t whole, std::size_t part) { return whole > part ? whole - part : 0; }

std::vector<SourceRootEntry> configured_source_roots(const configuration::Configuration& configuration) {
    std::vector<SourceRootEntry> roots;
    // The three loops fix the order that `source_roots` promises: runtime, test, tooling.
    for (const std::string& path : configuration.roots) roots.push_back({configuration::RootKind::Runtime, path});
    for (const std::string& path : configuration.tests) roots.push_back({configuration::RootKind::Test, path});
    for (const std::string& path : configuration.tooling) roots.push_back({configuration::RootKind::Tooling, path});
    return roots;
}

std::vector<std::string> tooling_names(const configuration::Configuration& configuration) {
    std::vector<std::string> names;
    for (const std::string& tooling : configuration.tooling) {
        // An entry without a name of its own, such as "." or "..", is left out, so this list can
        // be shorter than the configured one and must not be indexed in parallel with it.
        if (auto name = last_normal_component(tooling)) names.push_back(std::move(*name));
    }
    return names;
}

std::vector<std::string> runtime_roots(const NativeJobEnvironment& environment) {
    std::vector<std::string> roots;
    roots.reserve(environment.ownership_roots.size());
    for (const std::string& root : environment.ownership_roots) {
        // `operator/` lets an absolute right side replace the left one, so an absolute ownership
        // root is not placed below the target root.
        roots.push_back(path_text(environment.target_root / root));
    }
    return roots;
}

void fill_ownership_fields(NativeRuleContext& context, const NativeJobEnvironment& environment,
                           const NativeUnitSource& unit) {
    // Leaves all three optionals empty together, so a reader that finds one of them set can rely
    // on the others.
    if (context.root_kind != configuration::RootKind::Runtime || !unit.ownership_root) return;
    // With components "src", "app", "billing", "models.py" and ownership parts "billing",
    // "models.py", the depth is 4 - 2 = 2, the position of "billing". If the relative parts are
    // "app", "billing", "models.py", the domain index is 3 - 2 = 1, the same component counted
    // from the source root.
    context.unit_depth = floored_difference(context.path_components.size(), unit.ownership_relative_parts.size());
    context.domain_index = floored_difference(unit.relative_parts.size(), unit.ownership_relative_parts.size());
    context.root_directory = path_text(environment.target_root / *unit.ownership_root);
}

void fill_role_fields(NativeRuleContext& context) {
    context.role_name = module_role(context.path_components, context.root_kind);
    context.under_main_directory = is_under_main_directory(context.path_components);
    // `back()` is read only after the directory test has succeeded.
    context.main_module_file = context.under_main_directory && context.path_components.back() != "__init__.py";
}

}  // namespace

NativeRuleContext target_rule_context(const NativeJobEnvironment& environment) {
    const configuration::Configuration& configuration = environment.configuration;
    NativeRuleContext context;
    context.runtime_roots = runtime_roots(environment);
    context.source_roots = configured_source_roots(configuration);
    context.target_root = path_text(environment.target_root);
    context.tooling_names = tooling_names(configuration);
    context.test_scopes = configuration.test_scopes;
    context.naming_contracts = configuration.contracts;
    context.dead_code = environment.dead_code;
    return context;
}

NativeRuleContext build_native_rule_context(const NativeJobEnvironment& environment, const NativeUnitSource& unit) {
    return build_native_rule_context(target_rule_context(environment), environment, unit);
}

NativeRuleContext build_native_rule_context(const NativeRuleContext& target, const NativeJobEnvironment& environment,
                                            const NativeUnitSource& unit) {
    // Works on a copy, because `target` is const and serves the other units of the target as well.
    NativeRuleContext context = target;
    context.root_kind = unit.scope;
    context.unit_path = unit.path;
    context.repository_path = unit.repository_path;
    context.path_components = path_components(unit);
    context.relative_parts = unit.relative_parts;
    context.source_root_name = last_normal_component(unit.resolved_root).value_or(unit.scope_root);
    // The fallback is evaluated even when a name was found, so `path_components` must be set by
    // now and must not be empty.
    context.file_name = last_normal_component(unit.absolute_path).value_or(context.path_components.back());
    fill_ownership_fields(context, environment, unit);
    fill_role_fields(context);
    return context;
}

}  // namespace quorv::python_rules
