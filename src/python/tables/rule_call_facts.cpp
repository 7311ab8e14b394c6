/*
 * Walks a module's breadth-first node tree and turns each call expression into a RuleCallFact.
 * extract_rule_calls builds the ancestor links once through call_ancestry and hands them with the
 * tree to describe_call, which combines the callee's description, the literal arguments and the
 * call's surroundings. The links are indexed by node position, so a CallAncestry has meaning just
 * for the tree it was built from. Body, line index and source must likewise belong to the same
 * module, or positions and literal text would not match.
 */
#include "python/tables/rule_call_facts.hpp"

#include <algorithm>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/spans.hpp"
#include "python/tables/function_metrics.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Peels nested subscripts in a loop: rows[0][1] ends at rows, while a.b[0] ends at the attribute
// a.b.
const Expr* unwrap_subscripts(const Expr* expression) {
    while (const auto* subscript = node_cast<Subscript>(expression)) expression = subscript->value;
    return expression;
}

// An attribute's name, a bare name's identifier, through subscripts.
std::optional<std::string> last_name_of(const Expr& expression) {
    const Expr* current = unwrap_subscripts(&expression);
    if (const auto* attribute = node_cast<Attribute>(current)) return std::string(attribute->attr.text);
    if (const auto* name = node_cast<Name>(current)) return std::string(name->id);
    return std::nullopt;
}

// A name, or the attributes above a value joined by dots; the attributes
// above a value without a dotted name are kept on their own.
std::optional<std::string> callee_dotted_name(const Expr& callee) { return call_name(&callee); }

// Looks at the outermost node alone. handlers[0](x) is therefore "subscript", although
// last_name_of reads through the subscript and still gives handlers.
std::string callee_kind(const Expr& callee) {
    switch (callee.kind) {
        case NodeKind::Attribute: return "attribute";
        case NodeKind::Subscript: return "subscript";
        case NodeKind::Name: return "name";
        default: return "other";
    }
}

// Follows the shared class-or-function links outwards and keeps the definitions of the requested
// type, so the result runs from nearest to farthest. For a call in method m of class C the chain
// is m, C: asking for ClassDef gives C, asking for FunctionDef gives m.
template <class Definition>
std::vector<EnclosingDefinition> enclosing_of(const NodeTree& tree, const CallAncestry& ancestry, std::size_t node,
                                              const LineIndex& line_index, std::string_view source) {
    std::vector<EnclosingDefinition> definitions;
    for (auto ancestor = ancestry.definitions[node]; ancestor; ancestor = ancestry.definitions[*ancestor]) {
        const SyntaxNodeRef ref = tree.nodes[*ancestor];
        const auto* definition = ref.as<Definition>();
        // A definition of the other type is passed over rather than ending the walk, because a
        // wanted one may stand further out.
        if (definition == nullptr) continue;
        const SourcePosition start = start_position_or_default(ref, line_index, source);
        definitions.push_back({std::string(definition->name.text), start.line, start.column});
    }
    return definitions;
}

// Only the direct parent counts. In f(g()) standing as a statement, f is the whole statement,
// while g has the outer call as its parent and its value is used.
bool parent_is_expression_statement(const NodeTree& tree, std::size_t node) {
    const std::optional<std::size_t> parent = tree.parents[node];
    return parent && tree.nodes[*parent].kind() == SyntaxKind::Statement &&
           tree.nodes[*parent].as<ExprStmt>() != nullptr;
}

// In super().run() this holds for the inner call super(); the outer call has an attribute as its
// callee.
bool is_super_name(const Expr& callee) {
    const auto* name = node_cast<Name>(&callee);
    return name != nullptr && name->id == "super";
}

template <class... Kinds>
bool is_statement_of(const NodeTree& tree, std::size_t index) {
    const SyntaxNodeRef ref = tree.nodes[index];
    return ref.kind() == SyntaxKind::Statement && ((ref.as<Kinds>() != nullptr) || ...);
}

RuleCallFact describe_call(const NodeTree& tree, const CallAncestry& ancestry, std::size_t node, const Call& call,
                           const LineIndex& line_index, std::string_view source) {
    RuleCallFact fact;
    if (call.func != nullptr) {
        fact.callee = describe_callee(*call.func);
        fact.is_super_call = is_super_name(*call.func);
    } else {
        // Without a callee node the optional names and the parts stay empty, so "other" is the one
        // thing recorded about it.
        fact.callee.kind = "other";
    }
    fact.callee_name = fact.callee.dotted_name;
    fact.enclosing_classes = enclosing_classes(tree, ancestry, node, line_index, source);
    fact.enclosing_functions = enclosing_functions(tree, ancestry, node, line_index, source);
    // Both lists are nearest first, so front() is the innermost of its type. The two owners are
    // found independently: for a call directly in the body of a class C defined inside function f,
    // the owners are C and f.
    if (!fact.enclosing_classes.empty()) fact.owner_class = fact.enclosing_classes.front();
    if (!fact.enclosing_functions.empty()) fact.owner_function = fact.enclosing_functions.front();
    fact.in_loop = is_inside_loop(ancestry, node);
    const SourcePosition start = start_position_or_default(tree.nodes[node], line_index, source);
    fact.line = start.line;
    fact.column = start.column;
    fact.is_statement = parent_is_expression_statement(tree, node);
    fact.literal_arguments = collect_literal_arguments(call, source);
    return fact;
}

}  // namespace

CalleeFact describe_callee(const Expr& callee) {
    CalleeFact fact;
    fact.kind = callee_kind(callee);
    fact.dotted_name = callee_dotted_name(callee);
    fact.last_name = last_name_of(callee);
    // The test is on the callee itself, not on what lies under its subscripts, so
    // self.handlers[0]() has no receiver name.
    if (const auto* attribute = node_cast<Attribute>(&callee); attribute != nullptr && attribute->value != nullptr) {
        fact.receiver_name = last_name_of(*attribute->value);
    }
    fact.parts = expression_name_parts(callee);
    return fact;
}

std::vector<std::string> expression_name_parts(const Expr& expression) {
    std::vector<std::string> parts;
    const Expr* current = unwrap_subscripts(&expression);
    // Collects from the outside in: self.handlers[0].run gives run, handlers, and then self from
    // the final name, which is why the list is reversed before it is returned.
    while (const auto* attribute = node_cast<Attribute>(current)) {
        parts.emplace_back(attribute->attr.text);
        current = unwrap_subscripts(attribute->value);
    }
    const auto* name = node_cast<Name>(current);
    // A chain that does not end in a bare name yields nothing at all; the attributes gathered so
    // far are dropped, since they would look like a complete path.
    if (name == nullptr) return {};
    parts.emplace_back(name->id);
    std::ranges::reverse(parts);
    return parts;
}

std::vector<LiteralArgument> collect_literal_arguments(const Call& call, std::string_view source) {
    std::vector<LiteralArgument> literals;
    // The index advances over arguments that are not literals too, so f(x, "a") reports its string
    // at index 1.
    for (std::size_t index = 0; index < call.args.size(); ++index) {
        if (call.args[index] == nullptr) continue;
        if (auto literal = literal_of_expression(source, index, *call.args[index]))
            literals.push_back(std::move(*literal));
    }
    return literals;
}

// Both link lists come from plain tree ancestry. Loop links do not stop at function boundaries, so
// a call in a function defined inside a for statement still counts as inside that loop.
CallAncestry call_ancestry(const NodeTree& tree) {
    return {
        nearest_ancestors(tree, [&](std::size_t index) { return is_statement_of<ClassDef, FunctionDef>(tree, index); }),
        nearest_ancestors(tree, [&](std::size_t index) { return is_statement_of<For, While>(tree, index); })};
}

std::vector<EnclosingDefinition> enclosing_classes(const NodeTree& tree, const CallAncestry& ancestry, std::size_t node,
                                                   const LineIndex& line_index, std::string_view source) {
    return enclosing_of<ClassDef>(tree, ancestry, node, line_index, source);
}

std::vector<EnclosingDefinition> enclosing_functions(const NodeTree& tree, const CallAncestry& ancestry,
                                                     std::size_t node, const LineIndex& line_index,
                                                     std::string_view source) {
    return enclosing_of<FunctionDef>(tree, ancestry, node, line_index, source);
}

// Comprehensions are not loops here.
bool is_inside_loop(const CallAncestry& ancestry, std::size_t node) { return ancestry.loops[node].has_value(); }

std::vector<RuleCallFact> extract_rule_calls(NodeList<Stmt> body, const LineIndex& line_index,
                                             std::string_view source) {
    // The shared pointer must outlive the reference below it, since it keeps the tree alive during
    // the extraction.
    const auto shared = shared_module_tree(body);
    const NodeTree& tree = *shared;
    const CallAncestry ancestry = call_ancestry(tree);
    std::vector<RuleCallFact> calls;
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        if (tree.nodes[index].kind() != SyntaxKind::Expression) continue;
        if (const auto* call = tree.nodes[index].as<Call>()) {
            calls.push_back(describe_call(tree, ancestry, index, *call, line_index, source));
        }
    }
    return calls;
}

const std::vector<RuleCallFact>& rule_call_facts(const PythonModuleFacts& facts) {
    return facts.table<std::vector<RuleCallFact>>(
        [&] { return extract_rule_calls(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
