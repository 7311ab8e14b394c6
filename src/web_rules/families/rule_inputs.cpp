/*
 * Prepares the inputs that the rule checks read, so that roles, parsed facts and line counts are
 * worked out in one place. For a single module, the fact sets are picked out of its analysis
 * variant, then flattened into pointer lists and running sums. For the project, modules are sorted
 * into three nested lists: evaluated, parsed and structural. These lists hold addresses, not
 * copies, so the modules and their facts must stay alive and unmoved while an input is in use.
 */
#include <algorithm>

#include "model/analyzer.hpp"
#include "web_rules/families/family_table.hpp"
#include "web_rules/families/project_tables.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

std::string_view last_component(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::uint64_t line_count_of(std::string_view text) {
    const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    // A last line without a newline still counts: "a\nb" gives 1 + 1 = 2, "a\n" gives 1, and empty
    // text gives 0.
    return feeds + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

bool is_declaration_name(std::string_view name) {
    return name.ends_with(".d.ts") || name.ends_with(".d.mts") || name.ends_with(".d.cts");
}

template <class Fact>
void append_all(std::vector<const Fact*>& into, const std::vector<Fact>& facts) {
    // Takes addresses inside the source vector, so growing or replacing that vector afterwards
    // would leave them dangling.
    for (const Fact& fact : facts) into.push_back(&fact);
}

}  // namespace

std::vector<const web::WebModuleFacts*> module_facts(const WebModule& module) {
    std::vector<const web::WebModuleFacts*> facts;
    if (const auto* own = std::get_if<const web::WebModuleFacts*>(&module.analysis)) {
        facts.push_back(*own);
    } else if (const auto* component = std::get_if<const web::svelte::SvelteComponent*>(&module.analysis)) {
        // A component yields one entry per script, in script order. An analysis that holds neither
        // alternative yields an empty list, and loops over the facts then do nothing.
        for (const web::svelte::SvelteScript& script : (*component)->scripts) facts.push_back(&script.facts);
    }
    return facts;
}

ModuleRuleInput prepare_module_rule_input(const WebModule& module, const WebPolicyContext& context,
                                          const ModuleIndex& module_index) {
    const configuration::Configuration& configuration = context.configuration;
    ModuleRuleInput input{
        .module = module, .context = context, .module_index = module_index, .file_name = last_component(module.path)};
    input.stem = strip_web_extension(input.file_name);
    input.role = module_role(module, configuration);
    input.tail = tail_segments(module.library_segments);
    input.facts = module_facts(module);
    if (const auto* component = std::get_if<const web::svelte::SvelteComponent*>(&module.analysis))
        input.component = *component;
    // The scripts of a component are merged here, so the lists no longer tell which script a fact
    // came from; a check that needs to know must go through input.component.
    for (const web::WebModuleFacts* facts : input.facts) {
        append_all(input.functions, facts->functions);
        append_all(input.classes, facts->classes);
        append_all(input.models, facts->models);
        append_all(input.bindings, facts->bindings);
        append_all(input.re_exports, facts->re_exports);
        input.runtime_declarations += facts->runtime_declaration_count;
        input.function_declarations += facts->function_declaration_count;
    }
    const std::string_view name = input.file_name;
    // "cart.svelte.ts" sets both this flag and the next, while "Cart.svelte" sets just the next
    // one.
    input.state_module_file = name.size() > 9 && (name.ends_with(".svelte.ts") || name.ends_with(".svelte.js"));
    input.svelte_aware_file = name.ends_with(".svelte") || name.find(".svelte.") != std::string_view::npos;
    input.route_file = is_route_file(module.path, configuration.roots);
    input.line_count = line_count_of(module.text);
    return input;
}

ProjectRuleInput prepare_project_rule_input(const WebPolicyContext& context) {
    ProjectRuleInput input{.context = context, .tables = std::make_shared<ProjectTables>(context)};
    const bool svelte = model::analyzer_descriptor(context.configuration.analyzer).components;
    for (const WebModule& module : context.modules) {
        // Direct modules always pass. Support modules pass only if the analyzer has components,
        // and even then a declaration file such as "types.d.ts" is left out.
        const bool evaluated =
            module.purpose == ModulePurpose::Direct ||
            (svelte && module.purpose == ModulePurpose::Support && !is_declaration_name(last_component(module.path)));
        if (!evaluated) continue;
        input.purpose_evaluated.push_back(&module);
        const bool parsed = std::holds_alternative<const web::WebModuleFacts*>(module.analysis) ||
                            std::holds_alternative<const web::svelte::SvelteComponent*>(module.analysis);
        if (!parsed) continue;
        input.parsed.push_back(&module);
        // Test and tooling modules remain in the two wider lists but are kept out of this one.
        if (module.root_role != configuration::RootKind::Test && module.root_role != configuration::RootKind::Tooling)
            input.structural.push_back(&module);
    }
    return input;
}

}  // namespace quorv::web_rules
