/*
 * Collects the positions of several Python constructs: multi-line docstrings, asserts, raises of
 * certain built-in exceptions, handlers that swallow `Exception`, and string or number literals
 * used in comparisons. The passes share one flattened tree, and each appends to its own lists in a
 * common result, so they do not depend on each other's order. Nothing is sorted afterwards: each
 * list keeps the order in which its pass met the nodes. Comparisons are walked once per literal
 * mode, and nested displays are first flattened into their leaves.
 */
#include "python/tables/hygiene_facts.hpp"

#include <algorithm>
#include <array>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Matched by exact name; a built-in exception not listed here, such as OSError, is not reported.
constexpr std::array<std::string_view, 7> kRawBuiltinExceptions = {
    "KeyError", "Exception", "TypeError", "ValueError", "RuntimeError", "AssertionError", "NotImplementedError"};

// A docstring is a string literal standing alone as the first statement. A non-null result also
// tells the caller that the body is not empty, so it may use `front()`.
const StringLiteral* docstring_of(NodeList<Stmt> body) {
    if (body.empty()) return nullptr;
    const auto* statement = node_cast<ExprStmt>(body.front());
    return statement == nullptr ? nullptr : node_cast<StringLiteral>(statement->value);
}

// Either sign is enough. Adjacent literals joined across lines span several lines although their
// value may hold no newline.
bool is_multiline_docstring(const Stmt& statement, const StringLiteral& docstring, const LineIndex& line_index) {
    return line_index.position(statement.start()).line < line_index.position(statement.end()).line ||
           docstring.value.find('\n') != std::string_view::npos;
}

// The module body, then synchronous functions, asynchronous functions and
// classes in breadth-first order.
std::vector<NodeList<Stmt>> docstring_bodies(NodeList<Stmt> body, const std::vector<SyntaxNodeRef>& nodes) {
    std::vector<NodeList<Stmt>> bodies{body};
    for (std::size_t index : function_definition_indices(nodes)) bodies.push_back(nodes[index].as<FunctionDef>()->body);
    // A separate pass, so that classes come after all functions.
    for (SyntaxNodeRef node : nodes) {
        if (const auto* definition = node.as<ClassDef>()) bodies.push_back(definition->body);
    }
    return bodies;
}

void collect_multiline_docstrings(HygieneFacts& facts, NodeList<Stmt> body, const std::vector<SyntaxNodeRef>& nodes,
                                  const NodePositions& positions) {
    for (NodeList<Stmt> statements : docstring_bodies(body, nodes)) {
        const StringLiteral* docstring = docstring_of(statements);
        if (docstring != nullptr && is_multiline_docstring(*statements.front(), *docstring, positions.line_index())) {
            facts.multiline_docstrings.push_back(positions.of(*statements.front()));
        }
    }
}

bool is_raw_builtin_raise(const Raise& raise) {
    // A bare `raise` re-raises the current exception and names none.
    if (raise.exc == nullptr) return false;
    std::optional<std::string_view> name = raised_name(raise.exc);
    return name && std::ranges::find(kRawBuiltinExceptions, *name) != kRawBuiltinExceptions.end();
}

// The accepted answers are `None`, `False`, `{}` and `()`. A bare `return` carries no value and
// does not count, nor does an empty list.
bool is_probe_answer(const Expr* value) {
    if (value == nullptr) return false;
    if (value->kind == NodeKind::NoneLiteral) return true;
    if (const auto* boolean = node_cast<BooleanLiteral>(value)) return !boolean->value;
    if (const auto* dict = node_cast<Dict>(value)) return dict->keys.empty() && dict->values.empty();
    if (const auto* tuple = node_cast<Tuple>(value)) return tuple->elts.empty();
    return false;
}

// `except Exception:` whose only statement is `continue` or returns an empty answer.
bool is_swallowed_probe(const ExceptHandler& handler) {
    const auto* type = node_cast<Name>(handler.type);
    // The type must be the plain name: a bare `except:`, a tuple of types or `builtins.Exception`
    // does not match, and neither does a handler that binds the exception with `as`. The size test
    // also guards the `front()` call that follows.
    if (!handler.name.empty() || type == nullptr || type->id != "Exception" || handler.body.size() != 1) return false;
    const Stmt* statement = handler.body.front();
    if (statement->kind == NodeKind::Continue) return true;
    const auto* answer = node_cast<Return>(statement);
    return answer != nullptr && is_probe_answer(answer->value);
}

void collect_statement_facts(HygieneFacts& facts, const std::vector<SyntaxNodeRef>& nodes,
                             const NodePositions& positions) {
    for (SyntaxNodeRef node : nodes) {
        if (const auto* raise = node.as<Raise>(); raise != nullptr && is_raw_builtin_raise(*raise)) {
            facts.raw_builtin_raises.push_back(positions.of(node));
        } else if (node.as<Assert>() != nullptr) {
            facts.asserts.push_back(positions.of(node));
        } else if (const auto* handler = node.as<ExceptHandler>(); handler != nullptr && is_swallowed_probe(*handler)) {
            facts.swallowed_exception_probes.push_back(positions.of(node));
        }
    }
}

// A unary operation is a leaf so that `-5` stays in one piece and its sign can be weighed together
// with its operand.
bool is_literal_leaf(NodeKind kind) {
    switch (kind) {
        case NodeKind::UnaryOp:
        case NodeKind::StringLiteral:
        case NodeKind::BytesLiteral:
        case NodeKind::NumberLiteral:
        case NodeKind::BooleanLiteral:
        case NodeKind::NoneLiteral:
        case NodeKind::EllipsisLiteral: return true;
        default: return false;
    }
}

// Other expressions, dict displays included, have no elements here and so add no leaves.
NodeList<Expr> display_elements(const Expr& expression) {
    if (const auto* set = node_cast<Set>(&expression)) return set->elts;
    if (const auto* list = node_cast<List>(&expression)) return list->elts;
    if (const auto* tuple = node_cast<Tuple>(&expression)) return tuple->elts;
    return {};
}

// Sees through `frozenset({...})` to the collection inside. Only the bare name with a single
// positional argument qualifies; anything else gives null.
const Expr* frozenset_argument(const Expr& expression) {
    const auto* call = node_cast<Call>(&expression);
    const auto* callee = call == nullptr ? nullptr : node_cast<Name>(call->func);
    if (callee == nullptr || callee->id != "frozenset" || call->args.size() != 1 || !call->keywords.empty())
        return nullptr;
    return call->args.front();
}

// Flattens left to right: `(1, (2, "a"))` yields 1, 2 and "a". Names and other calls yield
// nothing, and the depth limit bounds the recursion, so elements nested deeper than it are
// dropped.
void append_leaves(std::vector<const Expr*>& leaves, const Expr* expression, std::size_t depth) {
    if (expression == nullptr || depth > kMaxWalkDepth) return;
    if (is_literal_leaf(expression->kind)) {
        leaves.push_back(expression);
    } else if (const Expr* argument = frozenset_argument(*expression)) {
        append_leaves(leaves, argument, depth + 1);
    } else {
        for (const Expr* element : display_elements(*expression)) append_leaves(leaves, element, depth + 1);
    }
}

// Recognises `__name__ == "__main__"` in that order only; the reversed form and chained
// comparisons do not match. The size test keeps `comparators[0]` within range.
bool is_main_guard(const Compare& compare) {
    const auto* left = node_cast<Name>(compare.left);
    const auto* right = compare.comparators.size() == 1 ? node_cast<StringLiteral>(compare.comparators[0]) : nullptr;
    return compare.ops.size() == 1 && compare.ops[0] == CmpOperator::Eq && left != nullptr && left->id == "__name__" &&
           right != nullptr && right->value == "__main__";
}

// 0 and 1, their negations, 0.0, 1.0 and -1.0, and imaginary zeros.
bool is_canonical_number(const NumberLiteral& number, bool negated) {
    switch (number.number_kind) {
        // The sign does not matter for integers: -1 arrives here as the operand 1 and is accepted,
        // while 2 and -2 are both refused.
        case NumberKind::Int: return number.int_value == "0" || number.int_value == "1";
        case NumberKind::Float: {
            double value = negated ? -number.float_value : number.float_value;
            return value == 0.0 || value == 1.0 || value == -1.0;
        }
        case NumberKind::Complex: return number.float_value == 0.0;
    }
    // Reached only if the kind is none of the enumerators handled above.
    return false;
}

// A literal is tested as it stands, and under a minus sign its operand is tested: `x == 1` passes
// unreported, `x == -5` is magic. Leaves under another unary operator, such as `~5`, are not.
bool is_magic_number(const Expr& leaf) {
    if (const auto* number = node_cast<NumberLiteral>(&leaf)) return !is_canonical_number(*number, false);
    const auto* unary = node_cast<UnaryOp>(&leaf);
    if (unary == nullptr || unary->op != UnaryOperator::USub) return false;
    const auto* operand = node_cast<NumberLiteral>(unary->operand);
    return operand != nullptr && !is_canonical_number(*operand, true);
}

}  // namespace

// Peels calls and attributes until a name is left, so the result is the leftmost name:
// `ValueError("x").with_traceback(tb)` gives ValueError, and `errors.KeyError()` gives errors. Any
// other expression on the way ends the search with no name.
std::optional<std::string_view> raised_name(const Expr* expression) {
    while (expression != nullptr) {
        if (const auto* call = node_cast<Call>(expression)) {
            expression = call->func;
        } else if (const auto* attribute = node_cast<Attribute>(expression)) {
            expression = attribute->value;
        } else if (const auto* name = node_cast<Name>(expression)) {
            return name->id;
        } else {
            break;
        }
    }
    return std::nullopt;
}

std::vector<const Expr*> comparison_leaves(const Expr* expression) {
    std::vector<const Expr*> leaves;
    append_leaves(leaves, expression, 0);
    return leaves;
}

// Handles one mode per call and appends to the list belonging to that mode.
void collect_comparison_literals(const std::vector<SyntaxNodeRef>& nodes, ComparisonLiteralMode mode,
                                 HygieneFacts& facts, const LineIndex& line_index, std::string_view source) {
    NodePositions positions(line_index, source);
    for (SyntaxNodeRef node : nodes) {
        const auto* compare = node.kind() == SyntaxKind::Expression ? node.as<Compare>() : nullptr;
        if (compare == nullptr) continue;
        // Number mode needs no such exception, since the guard contains no number.
        if (mode == ComparisonLiteralMode::String && is_main_guard(*compare)) continue;
        // The left side counts like the rest. For `0 < x < 10` the operands are 0, x and 10: x has
        // no leaves, 0 is canonical, and number mode records only 10.
        std::vector<const Expr*> operands{compare->left};
        operands.insert(operands.end(), compare->comparators.begin(), compare->comparators.end());
        for (const Expr* operand : operands) {
            for (const Expr* leaf : comparison_leaves(operand)) {
                if (mode == ComparisonLiteralMode::String && leaf->kind == NodeKind::StringLiteral) {
                    facts.string_comparisons.push_back(positions.of(*leaf));
                } else if (mode == ComparisonLiteralMode::Number && is_magic_number(*leaf)) {
                    facts.magic_number_comparisons.push_back(positions.of(*leaf));
                }
            }
        }
    }
}

HygieneFacts extract_hygiene_facts(NodeList<Stmt> body, const LineIndex& line_index, std::string_view source) {
    NodePositions positions(line_index, source);
    const auto tree = shared_module_tree(body);
    const std::vector<SyntaxNodeRef>& nodes = tree->nodes;
    HygieneFacts facts;
    collect_multiline_docstrings(facts, body, nodes, positions);
    collect_statement_facts(facts, nodes, positions);
    collect_comparison_literals(nodes, ComparisonLiteralMode::String, facts, line_index, source);
    collect_comparison_literals(nodes, ComparisonLiteralMode::Number, facts, line_index, source);
    return facts;
}

const HygieneFacts& hygiene_facts(const PythonModuleFacts& facts) {
    return facts.table<HygieneFacts>(
        [&] { return extract_hygiene_facts(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
