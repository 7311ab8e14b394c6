/*
 * Runs the selected rule families over a prepared target and gathers their findings in one sorted
 * list. run_web_policy calls the project families first, then builds the module index, the sorted
 * path list and the active rows once and shares them, read-only, with the workers that evaluate
 * single modules. evaluate_web_roles takes the same route through evaluate_module for one module,
 * but leaves the findings unsorted. The tables decide which families exist, the selected codes
 * whether a row runs, and the gate which modules it sees.
 */
#include "web_rules/web_policy.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "model/analyzer.hpp"
#include "support/parallel.hpp"
#include "web_rules/families/family_table.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

bool is_declaration_name(std::string_view path) {
    return path.ends_with(".d.ts") || path.ends_with(".d.mts") || path.ends_with(".d.cts");
}

// An unselected family costs one lookup per code.
bool any_selected(const WebPolicyContext& context, std::span<const std::string_view> codes) {
    // An empty code list selects nothing, so a row without codes does not run.
    return std::any_of(codes.begin(), codes.end(), [&](std::string_view code) { return is_selected(context, code); });
}

bool has_sveltekit_pack(const configuration::Configuration& configuration) {
    return std::find(configuration.rule_packs.begin(), configuration.rule_packs.end(), "sveltekit") !=
           configuration.rule_packs.end();
}

// Decides per module what active_module_rows cannot settle for the whole run, since the answer
// depends on the module's path or root role. SvelteAware needs both the configured pack and a root
// that is neither test nor tooling.
bool gate_admits(ModuleGate gate, const WebModule& module, const configuration::Configuration& configuration) {
    switch (gate) {
        case ModuleGate::Every: return true;
        case ModuleGate::OutsideUiKit: return !is_ui_kit_path(module.path, configuration);
        case ModuleGate::OutsideTests: return module.root_role != configuration::RootKind::Test;
        case ModuleGate::RuntimeRoots: return module.root_role == configuration::RootKind::Runtime;
        case ModuleGate::TestRoots: return module.root_role == configuration::RootKind::Test;
        case ModuleGate::SvelteAware:
            return has_sveltekit_pack(configuration) && module.root_role != configuration::RootKind::Test &&
                   module.root_role != configuration::RootKind::Tooling;
    }
    // Reached only for a value outside the enumerators; a new gate admits no module until it gets
    // its own case.
    return false;
}

void append(std::vector<WebPolicyFinding>& into, std::vector<WebPolicyFinding> more) {
    into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The mirrored test layout asks whether any module outside the test roots
// lies beneath a directory: a prefix search over these sorted paths.
std::vector<std::string_view> non_test_paths(const WebPolicyContext& context) {
    std::vector<std::string_view> paths;
    // Collecting and sorting are skipped unless the mirrored layout and its rule are both in
    // force, so an empty list can also mean that nobody needs it.
    if (context.configuration.test_layout != configuration::TestLayout::Mirrored || !is_selected(context, "QWT002"))
        return paths;
    for (const WebModule& module : context.modules)
        if (module.root_role != configuration::RootKind::Test) paths.push_back(module.path);
    // Sorting puts all paths with a common prefix side by side: a lower-bound search for "src/a/"
    // lands on the first path beneath that directory, if there is one.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The module rows that run at all in this run, found once: a row runs when it
// has a function and one of its codes is selected.
std::vector<const ModuleFamilyRow*> active_module_rows(const WebPolicyContext& context) {
    std::vector<const ModuleFamilyRow*> rows;
    // The loop binds by reference because the rows are kept as pointers; the table behind
    // module_families() must outlive them.
    for (const ModuleFamilyRow& row : module_families())
        if (row.run && any_selected(context, row.codes)) rows.push_back(&row);
    return rows;
}

std::vector<WebPolicyFinding> evaluate_module(const WebModule& module, const WebPolicyContext& context,
                                              const ModuleIndex& module_index,
                                              std::span<const std::string_view> sorted_non_test_paths,
                                              std::span<const ModuleFamilyRow* const> rows) {
    std::vector<WebPolicyFinding> findings;
    // A module that does not parse gets its syntax error and nothing else.
    if (const auto* error = std::get_if<ModuleSyntaxError>(&module.analysis)) {
        // No gate or code selection is consulted here. The message is copied into a string because
        // the analysis holds only a view of it.
        push_located_finding(findings, parse_error_code, module, error->line, error->column,
                             std::string(error->message));
        return findings;
    }
    ModuleRuleInput input = prepare_module_rule_input(module, context, module_index);
    // The list is shared by the whole run and is not passed to the preparation, so it must be set
    // before the first row runs.
    input.non_test_paths = sorted_non_test_paths;
    // Rows append to one vector in table order, which fixes the emission order within a module.
    for (const ModuleFamilyRow* row : rows) {
        if (gate_admits(row->gate, module, context.configuration)) row->run(input, findings);
    }
    return findings;
}

}  // namespace

// A support module runs for an analyzer with components unless it is a declaration file, and in
// any case when it failed to parse. So a support "types.d.ts" is skipped when it parses, yet still
// reports a syntax error. Excluded and generated modules stay silent even then.
bool is_evaluated_per_module(const WebModule& module, model::Analyzer analyzer) {
    switch (module.purpose) {
        case ModulePurpose::Direct: return true;
        case ModulePurpose::Support:
            return (model::analyzer_descriptor(analyzer).components && !is_declaration_name(module.path)) ||
                   std::holds_alternative<ModuleSyntaxError>(module.analysis);
        case ModulePurpose::Excluded:
        case ModulePurpose::Generated: return false;
    }
    return false;
}

// Rebuilds the path list and the rows on each call and does not ask is_evaluated_per_module; that
// choice is left to the caller.
std::vector<WebPolicyFinding> evaluate_web_roles(const WebModule& module, const WebPolicyContext& context,
                                                 const ModuleIndex& module_index) {
    return evaluate_module(module, context, module_index, non_test_paths(context), active_module_rows(context));
}

void sort_web_findings(std::vector<WebPolicyFinding>& findings) {
    // The message is not part of the key, so findings that differ only there keep their emission
    // order. Lines compare as numbers: absent, then 2, then 10.
    std::stable_sort(findings.begin(), findings.end(), [](const WebPolicyFinding& left, const WebPolicyFinding& right) {
        return std::tie(left.path, left.line, left.column, left.code) <
               std::tie(right.path, right.line, right.column, right.code);
    });
}

std::vector<WebPolicyFinding> run_web_policy(const WebPolicyContext& context) {
    std::vector<WebPolicyFinding> findings;
    const ProjectRuleInput project = prepare_project_rule_input(context);
    for (const ProjectFamilyRow& row : project_families()) {
        if (row.run && any_selected(context, row.codes)) row.run(project, findings);
    }
    ModuleIndex module_index;
    module_index.reserve(context.modules.size());
    // Covers modules that are not evaluated too, so rules can look them up. Binding by reference
    // matters: the index stores addresses of the context's own modules, and a loop copy would
    // leave them dangling.
    for (const WebModule& module : context.modules) module_index.insert_or_assign(module.path, &module);
    const model::Analyzer analyzer = context.configuration.analyzer;
    const std::vector<std::string_view> sorted_non_test_paths = non_test_paths(context);
    const std::vector<const ModuleFamilyRow*> rows = active_module_rows(context);
    std::vector<const WebModule*> evaluated;
    for (const WebModule& module : context.modules)
        if (is_evaluated_per_module(module, analyzer)) evaluated.push_back(&module);
    // Modules are independent: evaluate them on the worker pool, joined in module order.
    auto per_module =
        support::ordered_parallel_map(std::span<const WebModule* const>(evaluated), [&](const WebModule* module) {
            // Calls overlap in time, so a row's function may write only to the findings it is
            // given; everything captured here is read.
            return evaluate_module(*module, context, module_index, sorted_non_test_paths, rows);
        });
    // Joining in module order, not in order of completion, keeps findings with equal sort keys in
    // the same order from run to run.
    for (std::vector<WebPolicyFinding>& module_findings : per_module) append(findings, std::move(module_findings));
    sort_web_findings(findings);
    return findings;
}

}  // namespace quorv::web_rules
