/*
 * Runs the dead-code analysis over the whole set of modules and turns its report into findings.
 * Production modules are selected, converted one for one into the analyser's input and analysed
 * together with the entry points and the configured root patterns. Stale roots come first in the
 * result, then unreachable nodes, and each kind is kept only if its code was requested. A node
 * refers to its module by index, so the selected and the converted lists have to keep the same
 * length and order.
 */
#include "python_rules/families/dead_code_rule.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "python_rules/engine/unit_path_parts.hpp"

namespace quorv::python_rules {
namespace {

constexpr std::string_view unreachable_remediation =
    "Investigate the production entry mechanism before deleting code. Export an intentional public API or "
    "configure a reasoned root for dynamic dispatch.";
constexpr std::string_view stale_root_remediation =
    "Remove or correct the stale configured root; matching does not depend on current reachability.";

constexpr std::array<std::string_view, 3> dead_code_codes{"QFL106", "QFL107", "QFL108"};

bool has_code(std::span<const std::string> codes, std::string_view code) {
    return std::ranges::find(codes, code) != codes.end();
}

// The slash in the suffix keeps a file such as `my__init__.py` from counting as a package.
bool is_package_path(std::string_view path) { return path == "__init__.py" || path.ends_with("/__init__.py"); }

NativeFinding stale_root_finding(std::size_t root, const std::string& config_path) {
    // `root` counts from zero and the message from one, so index 0 reads as entry 1. The finding
    // points at the start of the configuration file, not at a Python source.
    NativeFinding finding = new_native_finding(
        "QFL107", 1, 0, fmt::format("dead_code.roots entry {} matches no existing production declaration", root + 1));
    finding.remediation = std::string(stale_root_remediation);
    finding.path = config_path;
    return finding;
}

NativeFinding unreachable_finding(std::string_view code, const python::GraphNode& node,
                                  const python::DeadCodeModule& module, const PythonModuleHandle& handle) {
    // An empty node name stands for the module itself and drops the dot: `pkg.mod` alone, or
    // `pkg.mod.run` for a node named `run`.
    const std::string_view separator = node.name.empty() ? "" : ".";
    NativeFinding finding =
        new_native_finding(code, node.line, node.column,
                           fmt::format("unreachable {} {}{}{}", node.kind, module.name, separator, node.name));
    finding.remediation = std::string(unreachable_remediation);
    finding.path = handle.path;
    return finding;
}

}  // namespace

// The pointers refer into the caller's `modules`, which must outlive the result.
std::vector<const PythonModuleHandle*> select_production_modules(std::span<const PythonModuleHandle> modules) {
    std::vector<const PythonModuleHandle*> production;
    for (const PythonModuleHandle& module : modules) {
        // A module without facts did not parse; there is nothing to analyse.
        if (module.root_kind != configuration::RootKind::Test && module.path.ends_with(".py") && module.facts)
            production.push_back(&module);
    }
    return production;
}

std::vector<python::DeadCodeModule> build_dead_code_modules(std::span<const PythonModuleHandle* const> modules) {
    std::vector<python::DeadCodeModule> built;
    built.reserve(modules.size());
    for (const PythonModuleHandle* module : modules) {
        const bool is_package = is_package_path(module->path);
        // The third value is true only for a top-level package: an `__init__.py` whose module path
        // has a single part.
        built.push_back({join_parts(module->module_parts, "."), module->facts,
                         is_package && module->module_parts.size() == 1, is_package});
    }
    return built;
}

std::vector<python::DeadCodeRootPatterns> collect_root_patterns(std::span<const python::DeadCodeRoot> roots) {
    std::vector<python::DeadCodeRootPatterns> patterns;
    patterns.reserve(roots.size());
    for (const python::DeadCodeRoot& root : roots) patterns.emplace_back(root.modules, root.symbols);
    return patterns;
}

NativeFindings run_dead_code_rule(std::span<const std::string> codes, const python::DeadCodeSettings& settings,
                                  std::span<const PythonModuleHandle> modules) {
    if (!settings.enabled || codes.empty()) return {};
    // Ends before any module is selected, since the analysis covers the whole set and would be
    // wasted if none of its codes was asked for.
    if (std::ranges::none_of(dead_code_codes, [&](std::string_view code) { return has_code(codes, code); })) return {};
    const std::vector<const PythonModuleHandle*> production = select_production_modules(modules);
    const std::vector<python::DeadCodeModule> analysed = build_dead_code_modules(production);
    const python::DeadCodeReport report =
        python::dead_code_analysis(analysed, settings.entry_points, collect_root_patterns(settings.roots));

    NativeFindings findings;
    if (has_code(codes, "QFL107")) {
        for (std::size_t root : report.stale_roots) findings.push_back(stale_root_finding(root, settings.config_path));
    }
    for (const python::GraphNode& node : report.unreachable) {
        const std::string_view code = node.name.empty() ? "QFL108" : "QFL106";
        if (!has_code(codes, code)) continue;
        findings.push_back(unreachable_finding(code, node, analysed[node.module], *production[node.module]));
    }
    return findings;
}

}  // namespace quorv::python_rules
