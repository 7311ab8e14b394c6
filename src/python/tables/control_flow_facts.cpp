/*
 * Finds two kinds of control flow in a module: complex comprehensions anywhere in it, and
 * conditional constructs inside its top-level functions and classes. Both rest on
 * comprehension_of, which recognises a comprehension in either of its node forms. A comprehension
 * that is complex is kept out of the conditional positions, so the two lists do not report the
 * same one.
 */
#include "python/tables/control_flow_facts.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/children.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

bool is_comprehension_kind(NodeKind kind) {
    return kind == NodeKind::ListComp || kind == NodeKind::SetComp || kind == NodeKind::DictComp ||
           kind == NodeKind::GeneratorExp;
}

// The comprehension expression of a node, or null. A generator written as the
// sole argument of a call is its own node kind but the same expression.
const Expr* comprehension_of(SyntaxNodeRef node) {
    // The kind must be tested before the cast, since nodes of other kinds do not point to an Expr.
    if (node.kind() != SyntaxKind::Expression && node.kind() != SyntaxKind::CallGenerator) return nullptr;
    const auto* expression = static_cast<const Expr*>(node.node());
    return is_comprehension_kind(expression->kind) ? expression : nullptr;
}

NodeList<Comprehension> generators_of(const Expr& comprehension) {
    switch (comprehension.kind) {
        case NodeKind::ListComp: return static_cast<const ListComp&>(comprehension).generators;
        case NodeKind::SetComp: return static_cast<const SetComp&>(comprehension).generators;
        case NodeKind::DictComp: return static_cast<const DictComp&>(comprehension).generators;
        case NodeKind::GeneratorExp: return static_cast<const GeneratorExp&>(comprehension).generators;
        default: return {};
    }
}

// Breadth-first below `node`, stopping at the first comprehension.
bool contains_comprehension(SyntaxNodeRef node) {
    // The list serves as the queue: it grows while the index moves through it. It starts with the
    // children, so `node` itself does not count as a comprehension found inside it.
    std::vector<SyntaxNodeRef> queue;
    syntax_children(queue, node);
    for (std::size_t next = 0; next < queue.size(); ++next) {
        if (comprehension_of(queue[next]) != nullptr) return true;
        syntax_children(queue, queue[next]);
    }
    return false;
}

// One `if` on any of the `for` clauses is enough.
bool is_filtered(const Expr& comprehension) {
    return std::ranges::any_of(generators_of(comprehension),
                               [](const Comprehension* clause) { return !clause->ifs.empty(); });
}

bool is_conditional(SyntaxNodeRef node) {
    // An elif or else part counts in addition to the `if` statement it belongs to.
    if (node.kind() == SyntaxKind::ElifElseChain) return true;
    if (node.kind() == SyntaxKind::Statement) return node.as<If>() != nullptr || node.as<Match>() != nullptr;
    if (node.kind() == SyntaxKind::Expression && node.as<IfExp>() != nullptr) return true;
    const Expr* comprehension = comprehension_of(node);
    // A comprehension counts only when it has a filter and is not complex: `[x for x in a if x]`
    // does, `[x for x in a]` does not, and `[x for x in a for y in b if y]` is left to the complex
    // list.
    return comprehension != nullptr && is_filtered(*comprehension) && !is_complex_comprehension(node);
}

// Any statement other than a function or class gives an empty body, so callers simply find nothing
// to search.
NodeList<Stmt> definition_body(const Stmt& statement) {
    if (const auto* function = node_cast<FunctionDef>(&statement)) return function->body;
    if (const auto* definition = node_cast<ClassDef>(&statement)) return definition->body;
    return {};
}

}  // namespace

bool is_complex_comprehension(SyntaxNodeRef node) {
    const Expr* comprehension = comprehension_of(node);
    if (comprehension == nullptr) return false;
    // Two ways to be complex: several `for` clauses, as in `[x for x in a for y in b]`, or another
    // comprehension at any depth, as in `[[y for y in row] for row in rows]`. The cheap count
    // comes first and saves the search.
    if (generators_of(*comprehension).size() > 1) return true;
    return contains_comprehension(node);
}

// Only direct statements of the module are taken; a function defined under a module-level `if` is
// not.
std::vector<const Stmt*> top_level_definition_statements(NodeList<Stmt> body) {
    std::vector<const Stmt*> definitions;
    for (const Stmt* statement : body) {
        if (statement->kind == NodeKind::FunctionDef || statement->kind == NodeKind::ClassDef)
            definitions.push_back(statement);
    }
    return definitions;
}

std::vector<SourcePosition> collect_conditional_positions(const std::vector<const Stmt*>& definitions,
                                                          const LineIndex& line_index, std::string_view source) {
    // The set sorts the positions and merges equal ones. In `[i for i in a if i] if b else c` the
    // conditional expression and the filtered list start at the same place and give a single
    // entry.
    std::set<SourcePosition> positions;
    for (const Stmt* definition : definitions) {
        // Only the body is searched, so conditionals in decorators, default values or base classes
        // of the definition itself are not counted. Functions and classes nested in the body are
        // covered by the search below it.
        for (const Stmt* statement : definition_body(*definition)) {
            for (SyntaxNodeRef node : breadth_first_nodes(SyntaxNodeRef::statement(*statement))) {
                if (is_conditional(node)) positions.insert(start_position_or_default(node, line_index, source));
            }
        }
    }
    return {positions.begin(), positions.end()};
}

ControlFlowFacts extract_control_flow_facts(NodeList<Stmt> body, const LineIndex& line_index, std::string_view source) {
    // Must stay in scope while `nodes` is in use, because `nodes` refers into the tree.
    const auto tree = shared_module_tree(body);
    const std::vector<SyntaxNodeRef>& nodes = tree->nodes;
    ControlFlowFacts facts;
    constexpr std::array<NodeKind, 4> kKinds = {NodeKind::ListComp, NodeKind::SetComp, NodeKind::DictComp,
                                                NodeKind::GeneratorExp};
    // The kind is the outer loop, so the result is grouped: list comprehensions first, then set,
    // dict and generator ones, each group in the order of the tree's nodes. Swapping the loops
    // would change the order of the list.
    for (NodeKind kind : kKinds) {
        for (SyntaxNodeRef node : nodes) {
            const Expr* comprehension = comprehension_of(node);
            if (comprehension != nullptr && comprehension->kind == kind && is_complex_comprehension(node)) {
                facts.complex_comprehensions.push_back(start_position_or_default(node, line_index, source));
            }
        }
    }
    facts.conditional_positions =
        collect_conditional_positions(top_level_definition_statements(body), line_index, source);
    return facts;
}

const ControlFlowFacts& control_flow_facts(const PythonModuleFacts& facts) {
    return facts.table<ControlFlowFacts>(
        [&] { return extract_control_flow_facts(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
