/*
 * Reads names off syntax nodes without resolving them: the dotted spelling of a name chain, the
 * parameters of a function, and the positions of function definitions in a node list. The sets
 * hold views that borrow the nodes' text, so they must not outlive the parsed module.
 */
#include "python/navigation/names.hpp"

#include <algorithm>

namespace quorv::python {

using namespace syntax;

// Iterative: attribute chains are not bounded by the parser's nesting limit.
std::string dotted_name(const Expr* expression) {
    // Filled from the outermost attribute inwards, so a.b.c collects c, b, a and the loop below
    // joins them in reverse. Nothing collected, as for a bare literal, gives an empty string.
    std::vector<std::string_view> parts;
    const Expr* current = expression;
    while (current != nullptr) {
        if (const auto* call = node_cast<Call>(current)) {
            current = call->func;
        } else if (const auto* attribute = node_cast<Attribute>(current)) {
            parts.push_back(attribute->attr.text);
            current = attribute->value;
        } else if (const auto* name = node_cast<Name>(current)) {
            parts.push_back(name->id);
            break;
        } else {
            break;
        }
    }
    std::string dotted;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!dotted.empty()) dotted += '.';
        dotted += *part;
    }
    return dotted;
}

std::vector<std::size_t> function_definition_indices(const std::vector<SyntaxNodeRef>& nodes) {
    std::vector<std::size_t> synchronous;
    std::vector<std::size_t> asynchronous;
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        if (nodes[index].kind() != SyntaxKind::Statement) continue;
        const auto* function = nodes[index].as<FunctionDef>();
        if (function == nullptr) continue;
        (function->is_async ? asynchronous : synchronous).push_back(index);
    }
    // Each group was filled in list order, so appending keeps that order within both: sync 0 and 3
    // with async 1 give 0, 3, 1.
    synchronous.insert(synchronous.end(), asynchronous.begin(), asynchronous.end());
    return synchronous;
}

std::set<std::string_view> parameter_names(const Parameters* parameters) {
    std::set<std::string_view> names;
    if (parameters == nullptr) return names;
    auto add = [&](const Parameter* parameter) {
        // The starred parameters are null when a function does not declare them.
        if (parameter != nullptr) names.insert(parameter->name.text);
    };
    std::ranges::for_each(parameters->posonly, add);
    std::ranges::for_each(parameters->args, add);
    add(parameters->vararg);
    std::ranges::for_each(parameters->kwonly, add);
    add(parameters->kwarg);
    return names;
}

std::set<std::string_view> function_scope_names(const FunctionDef& function) {
    std::set<std::string_view> names = parameter_names(function.parameters);
    // Removed by name, not by position, so a parameter called self goes even in a plain function.
    names.erase("self");
    names.erase("cls");
    return names;
}

}  // namespace quorv::python
