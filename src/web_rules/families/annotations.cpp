#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

// `export const name: Handler = (...) => ...` takes its types from the
// variable's annotation.
bool typed_by_declaration(std::string_view text, std::string_view name) {
    const std::size_t start = text.find(fmt::format("export const {}", name));
    if (start == std::string_view::npos) return false;
    const std::size_t assign = text.find('=', start);
    const std::string_view head =
        text.substr(start, assign == std::string_view::npos ? std::string_view::npos : assign - start);
    return head.find(':') != std::string_view::npos;
}

bool type_is_evident(const web::WebLocalBindingFact& binding) {
    return binding.scalar_initializer || binding.annotated || binding.satisfies_initializer ||
           binding.typed_call_initializer;
}

void check_public_signatures(const ModuleRuleInput& input, Findings& findings) {
    const bool parameters = is_selected(input.context, "QWA001");
    const bool returns = is_selected(input.context, "QWA002");
    for (const web::WebFunctionFact* function : input.functions) {
        if (!function->exported || typed_by_declaration(input.module.text, function->name)) continue;
        if (parameters && !function->parameters_annotated)
            push_located_finding(findings, "QWA001", input.module, function->location,
                                 fmt::format("public function '{}' has an unannotated parameter", function->name));
        if (returns && !function->return_type)
            push_located_finding(findings, "QWA002", input.module, function->location,
                                 fmt::format("public function '{}' has no declared return type", function->name));
    }
}

void check_local_bindings(const ModuleRuleInput& input, Findings& findings) {
    if (!is_selected(input.context, "QWA003") || is_ui_kit_path(input.module.path, input.context.configuration)) return;
    for (const web::WebModuleFacts* facts : input.facts) {
        for (const web::WebLocalBindingFact& binding : facts->local_bindings) {
            if (type_is_evident(binding)) continue;
            push_located_finding(
                findings, "QWA003", input.module, binding.location,
                fmt::format("local variable '{}' has no explicit type on first binding", binding.name));
        }
    }
}

}  // namespace

// Public functions state their parameter and return types, and local
// bindings whose type is not evident from their value declare it.
void check_annotations(const ModuleRuleInput& input, Findings& findings) {
    check_public_signatures(input, findings);
    check_local_bindings(input, findings);
}

}  // namespace quorv::web_rules
