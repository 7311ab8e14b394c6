/*
 * Checks how a module uses Svelte runes and how much state code it holds. Four independent checks
 * run in turn: budgets for state modules, runes created at module scope, the length of a
 * component's instance script, and runes in files that are not Svelte-aware. Each check decides
 * for itself whether it applies, except the state module budgets, which the entry point guards.
 * Some counts come from parsed call facts, others from scans of the module text.
 */
#include <algorithm>

#include <fmt/format.h>

#include "support/unicode.hpp"
#include "web_rules/families/family_table.hpp"
#include "web_rules/families/svelte_text_scans.hpp"

namespace quorv::web_rules {
namespace {

constexpr std::string_view rune_names[] = {"$state", "$derived", "$effect", "$props", "$bindable", "$inspect"};

std::uint64_t count_state_calls(const ModuleRuleInput& input) {
    std::uint64_t count = 0;
    // The dot in the prefix matters: "$state" and "$state.raw" are counted, "$stateful" is not.
    for (const web::WebModuleFacts* facts : input.facts)
        for (const web::WebCallFact& call : facts->calls)
            if (call.name == "$state" || call.name.starts_with("$state.")) ++count;
    return count;
}

void check_state_module_budgets(const ModuleRuleInput& input, Findings& findings) {
    const WebModule& module = input.module;
    const WebPolicyContext& context = input.context;
    check_module_limit(module, context, findings, "QWS101", "max_state_lines", input.line_count, "state module has",
                       "lines");
    check_module_limit(module, context, findings, "QWS107", "max_state_cells", count_state_calls(input),
                       "state module has", "mutable cells");
    // This count and the next are taken from the raw text, whereas the cells above come from
    // parsed calls, so the figures need not agree for the same source.
    check_module_limit(module, context, findings, "QWS108", "max_total_runes", count_rune_calls(module.text),
                       "state module has", "runes");
    check_module_limit(module, context, findings, "QWS109", "max_state_functions", count_named_functions(module.text),
                       "state module has", "functions");
}

// Bindings of a component's module script, or of a Svelte-aware script
// module, initialised by a rune: state shared by every instance.
void check_module_scope_runes(const ModuleRuleInput& input, Findings& findings) {
    if (!is_selected(input.context, "QWS102")) return;
    std::vector<const web::WebBindingFact*> bindings;
    // input.bindings mixes the bindings of all scripts, so a component has to be walked script by
    // script to leave out those that are created per instance.
    if (input.component) {
        for (const web::svelte::SvelteScript& script : input.component->scripts)
            if (script.context == web::svelte::ScriptContext::Module)
                for (const web::WebBindingFact& binding : script.facts.bindings) bindings.push_back(&binding);
    } else if (input.svelte_aware_file) {
        // A script module has no instance scope, so all of its bindings are candidates.
        bindings = input.bindings;
    }
    for (const web::WebBindingFact* binding : bindings) {
        // The initializer call is optional; a binding without one is skipped before the name is
        // read.
        if (!binding->initializer_call || !is_rune_name(*binding->initializer_call)) continue;
        push_located_finding(findings, "QWS102", input.module,
                             binding->initializer_call_location.value_or(binding->location),
                             fmt::format("module scope creates mutable rune '{}'", *binding->initializer_call));
    }
}

// Requires input.component to be set, which check_script_budget() tests before calling.
std::uint64_t instance_script_lines(const ModuleRuleInput& input) {
    const auto& scripts = input.component->scripts;
    const auto instance = std::find_if(scripts.begin(), scripts.end(), [](const web::svelte::SvelteScript& script) {
        return script.context == web::svelte::ScriptContext::Instance;
    });
    if (instance == scripts.end()) return 0;
    const std::string_view text = input.module.text;
    const std::uint64_t start = instance->location.start;
    const std::uint64_t end = instance->location.end;
    // The offsets index module.text. Checking their order and the end bound keeps the subtraction
    // from wrapping and substr from running past the text; a bad span counts as 0 lines.
    if (end < start || end > text.size()) return 0;
    // Trimming drops the line breaks next to the script tags: "\nlet a;\nlet b;\n" becomes "let
    // a;\nlet b;", which has one newline and so counts as 2 lines.
    const std::string_view content = support::unicode::trim_white_space(text.substr(start, end - start));
    if (content.empty()) return 0;
    return 1 + static_cast<std::uint64_t>(std::count(content.begin(), content.end(), '\n'));
}

void check_script_budget(const ModuleRuleInput& input, Findings& findings) {
    if (!input.component) return;
    const std::uint64_t lines = instance_script_lines(input);
    // A component is held to one of the two budgets, never both, depending on whether it is a
    // route file.
    if (input.route_file)
        check_line_limit(input.module, input.context, findings, "QWS103", "max_route_script_lines", lines,
                         "route script has");
    else
        check_line_limit(input.module, input.context, findings, "QWS104", "max_component_script_lines", lines,
                         "component script has");
}

void check_runes_outside_svelte_files(const ModuleRuleInput& input, Findings& findings) {
    if (!is_selected(input.context, "QWV101") || input.svelte_aware_file) return;
    for (const web::WebModuleFacts* facts : input.facts) {
        for (const web::WebCallFact& call : facts->calls) {
            if (!is_rune_name(call.name)) continue;
            push_located_finding(findings, "QWV101", input.module, call.location,
                                 "rune syntax appears outside a Svelte-aware file");
            // Leaves the whole function, not just the inner loop, so a module gets at most one
            // such finding however many runes it calls.
            return;
        }
    }
}

}  // namespace

bool is_rune_name(std::string_view name) {
    return std::any_of(std::begin(rune_names), std::end(rune_names), [name](std::string_view rune) {
        // Accepts a rune or a member of it: "$derived.by" matches through "$derived", while
        // "$derivedValue" fails because the next character is not a dot. The size test comes
        // before the index to keep it in range.
        return name == rune || (name.starts_with(rune) && name.size() > rune.size() && name[rune.size()] == '.');
    });
}

// State modules stay small, runes live per instance, and component scripts
// stay within their line budgets.
void check_state_budgets(const ModuleRuleInput& input, Findings& findings) {
    if (input.state_module_file) check_state_module_budgets(input, findings);
    check_module_scope_runes(input, findings);
    check_script_budget(input, findings);
    check_runes_outside_svelte_files(input, findings);
}

}  // namespace quorv::web_rules
