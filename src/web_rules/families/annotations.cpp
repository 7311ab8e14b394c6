/*
 * Reports exported functions whose parameters or return type lack annotations, and local bindings
 * whose type does not follow from their value. Two independent passes append to the same findings,
 * signatures first and bindings second. The signature pass joins the parsed function facts with a
 * plain text scan of the module, because a function held in an exported constant may get its types
 * from the constant and not from itself. The binding pass uses the parsed facts alone.
 */
#include <algorithm>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

constexpr std::string_view export_const = "export const ";

// Bytes from 0x80 up count as part of a name, so a UTF-8 letter outside ASCII continues an
// identifier. The cast is needed because plain char may be signed.
bool is_identifier_byte(char byte) {
    return byte == '_' || byte == '$' || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z') || static_cast<unsigned char>(byte) >= 0x80;
}

// Where "export const " stands in the text, found once for all functions.
std::vector<std::size_t> export_const_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = text.find(export_const); at != std::string_view::npos; at = text.find(export_const, at + 1))
        offsets.push_back(at);
    return offsets;
}

// `export const name: Handler = (...) => ...` takes its types from the
// variable's annotation; `export const nameOther: T` says nothing of name.
bool typed_by_declaration(std::string_view text, std::span<const std::size_t> offsets, std::string_view name) {
    // The byte after the name must not continue it: for `load`, the text `loader: T` starts with
    // the name but is passed over because of the `e`. The size test comes first, so a name that
    // ends the text is not read past.
    const auto start = std::find_if(offsets.begin(), offsets.end(), [&](std::size_t at) {
        const std::string_view rest = text.substr(at + export_const.size());
        return rest.starts_with(name) && (rest.size() == name.size() || !is_identifier_byte(rest[name.size()]));
    });
    if (start == offsets.end()) return false;
    // Only the text before the first `=` is searched for a colon. `export const f = (a: string) =>
    // a` leaves `export const f `, which has none, so f is still checked. `export const f: (a: A)
    // => B = g` is cut at the arrow, after the colon was seen.
    const std::size_t assign = text.find('=', *start);
    const std::string_view head =
        text.substr(*start, assign == std::string_view::npos ? std::string_view::npos : assign - *start);
    return head.find(':') != std::string_view::npos;
}

bool type_is_evident(const web::WebLocalBindingFact& binding) {
    return binding.scalar_initializer || binding.annotated || binding.satisfies_initializer ||
           binding.typed_call_initializer;
}

void check_public_signatures(const ModuleRuleInput& input, Findings& findings) {
    const bool parameters = is_selected(input.context, "QWA001");
    const bool returns = is_selected(input.context, "QWA002");
    const std::string_view text = input.module.text;
    const std::vector<std::size_t> offsets = export_const_offsets(text);
    for (const web::WebFunctionFact* function : input.functions) {
        // An annotated constant exempts its function from both rules at once.
        if (!function->exported || typed_by_declaration(text, offsets, function->name)) continue;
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
