/*
 * Looks up the module behind each import and reports imports that use the wrong form or reach code
 * the importer should not touch. ImportLayers walks the imports of all fact sets in the input, so
 * a module with several scripts is covered in one run. Checks on the form of the import and on the
 * root it reaches come first. The costlier comparison of owners runs only when one of its codes is
 * selected. The object keeps references to the input and the findings, so it is built and run
 * within one call.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/import_targets.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

// The slash is part of each ending, so './cart/index' counts as explicit while './reindex' does
// not.
constexpr std::array<std::string_view, 7> explicit_index_endings{"/index",     "/index.ts",  "/index.js", "/index.mjs",
                                                                 "/index.cjs", "/index.mts", "/index.cts"};

// A path without a slash is its own file name, and one that ends in a slash gives an empty view.
std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool names_index_explicitly(std::string_view specifier) {
    return std::any_of(explicit_index_endings.begin(), explicit_index_endings.end(),
                       [specifier](std::string_view ending) { return specifier.ends_with(ending); });
}

bool is_test_or_tooling(configuration::RootKind root_role) {
    return root_role == configuration::RootKind::Test || root_role == configuration::RootKind::Tooling;
}

class ImportLayers {
public:
    ImportLayers(const ModuleRuleInput& input, Findings& findings)
        : input_(input), findings_(findings), configuration_(input.context.configuration) {}

    void run() {
        for (const web::WebModuleFacts* facts : input_.facts) {
            for (const web::WebImportFact& fact : facts->imports) check_import(fact);
        }
    }

private:
    bool selected(std::string_view code) const { return is_selected(input_.context, code); }

    void finding(std::string_view code, const web::WebImportFact& fact, std::string message) {
        push_located_finding(findings_, code, input_.module, fact.location, std::move(message));
    }

    void check_import(const web::WebImportFact& fact) {
        const WebModule* target = import_target(input_.module, fact.specifier, input_.module_index);
        // Imports that resolve to no known module, and those landing on generated code, are exempt
        // from every check below. The lines that follow also rely on target being non-null.
        if (!target || target->purpose == ModulePurpose::Generated) return;
        const bool target_in_ui_kit = is_ui_kit_path(target->path, configuration_);
        if (selected("QWL103") && fact.namespace_ && !target_in_ui_kit)
            finding("QWL103", fact, fmt::format("namespace import from '{}'", fact.specifier));
        const std::string_view target_name = file_name_of(target->path);
        // './cart' resolving to 'cart/index.ts' is reported, while './cart/index' reaching the
        // same file is not, because the specifier spells the index out.
        if (selected("QWL102") && !target_in_ui_kit && target_name.size() > 5 && target_name.starts_with("index.") &&
            !names_index_explicitly(fact.specifier))
            finding("QWL102", fact, fmt::format("directory import resolves through '{}'", target->path));
        // Only the direction from runtime into test or tooling counts. Tests may import runtime
        // code, tooling or one another.
        if (selected("QWL105") && !is_test_or_tooling(input_.module.root_role) && is_test_or_tooling(target->root_role))
            finding("QWL105", fact, "runtime module imports test or tooling code");
        if (selected("QWL101") || selected("QWL108")) check_ownership_crossing(fact, *target, target_name);
    }

    // An owner's internal roles and private main entries are its own.
    void check_ownership_crossing(const web::WebImportFact& fact, const WebModule& target,
                                  std::string_view target_name) {
        // An empty role compares unequal to Main and makes internal_role false, so the role is
        // dereferenced further down only when it holds a value.
        const std::optional<WebRole> role = module_role(target, configuration_);
        const bool internal_role = role && web_role_name(*role).starts_with('_');
        const bool private_main = role == WebRole::Main && target_name.starts_with('_');
        if (!internal_role && !private_main) return;
        // Entering internals is fine within one owner. The comparison comes after the role test
        // because most of the work is unnecessary for a target that is not internal.
        if (module_ownership(input_.module, configuration_) == module_ownership(target, configuration_)) return;
        const std::string owner = module_owner(target, configuration_.tooling).value_or("unknown");
        if (selected("QWL101") && internal_role)
            finding("QWL101", fact, fmt::format("import enters internal role '{}/{}'", owner, web_role_name(*role)));
        if (selected("QWL108") && private_main)
            finding("QWL108", fact, fmt::format("import crosses into private main entry '{}/{}'", owner, target_name));
    }

    const ModuleRuleInput& input_;
    Findings& findings_;
    const configuration::Configuration& configuration_;
};

}  // namespace

// Each import is judged against the module it resolves to: how it names it,
// which root it reaches into and whose internals it enters.
void check_import_layers(const ModuleRuleInput& input, Findings& findings) { ImportLayers(input, findings).run(); }

}  // namespace quorv::web_rules
