/*
 * Measures each function by one pass over the flattened syntax tree of the module. What a node
 * contributes is worked out once and then added to every function around it by following links
 * from each function to the next one outward. Sets collect names during the pass, and only their
 * sizes reach the finished records. Two numberings are in play: indices into the tree's node list
 * and positions in the function list, with a map leading from the first to the second.
 */
#include "python/tables/function_metrics.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Clamps before narrowing, because a plain cast would wrap a count of 2^32 round to 0.
std::uint32_t saturated(std::size_t count) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

bool is_receiver(std::string_view name) { return name == "self" || name == "cls"; }

// Running totals for one function. The sets make a name called or assigned several times count
// once; `bound` holds views, so the text they point to must outlive the counting.
struct FunctionCounts {
    std::size_t statements = 0;
    std::set<std::string> calls;
    std::set<std::string_view> bound;
};

// What one node adds to every function that encloses it.
struct NodeContribution {
    bool statement_like = false;
    std::optional<std::string> call;
    std::vector<std::string_view> bound;

    bool empty() const { return !statement_like && !call && bound.empty(); }
};

// An elif/else node is not of statement kind but is counted like one. Calls are looked for only in
// expression nodes and bound names only in statement nodes, so one node never supplies both.
NodeContribution contribution_of(SyntaxNodeRef node) {
    NodeContribution contribution;
    contribution.statement_like = node.kind() == SyntaxKind::Statement || node.kind() == SyntaxKind::ElifElseChain;
    if (node.kind() == SyntaxKind::Expression) {
        if (const auto* call = node.as<Call>()) contribution.call = call_name(call->func);
    }
    if (node.kind() == SyntaxKind::Statement) contribution.bound = assigned_names(*node.as<Stmt>());
    return contribution;
}

std::uint32_t count_arguments(const FunctionDef& function) { return saturated(function_scope_names(function).size()); }

// `node` must be a function definition, since the cast result is dereferenced without a test.
FunctionMetrics metrics_of(SyntaxNodeRef node, const FunctionCounts& counts, const LineIndex& line_index,
                           std::string_view source) {
    const auto& function = *node.as<FunctionDef>();
    SourcePosition start = start_position_or_default(node, line_index, source);
    FunctionMetrics metrics;
    metrics.name = std::string(function.name.text);
    metrics.line = start.line;
    metrics.column = start.column;
    metrics.statements = saturated(counts.statements);
    metrics.distinct_calls = saturated(counts.calls.size());
    metrics.locals = saturated(counts.bound.size());
    metrics.arguments = count_arguments(function);
    metrics.positional_arguments = count_positional_parameters(function);
    metrics.is_dunder = is_dunder_name(metrics.name);
    return metrics;
}

}  // namespace

std::optional<std::string> call_name(const Expr* callee) {
    std::vector<std::string_view> attributes;
    const Expr* current = callee;
    // Walks from the last attribute inwards, so the parts are collected backwards: `os.path.join`
    // pushes "join", then "path", and stops at the name `os`. The loop further down reverses them
    // again.
    while (const auto* attribute = node_cast<Attribute>(current)) {
        attributes.push_back(attribute->attr.text);
        current = attribute->value;
    }
    std::string name;
    if (const auto* base = node_cast<Name>(current)) {
        name = std::string(base->id);
    } else if (attributes.empty()) {
        // Neither a base name nor an attribute was found, as in `handlers[0]()`, so there is
        // nothing to count the call under.
        return std::nullopt;
    }
    for (auto part = attributes.rbegin(); part != attributes.rend(); ++part) {
        // The name is still empty when the chain starts at something other than a name; without
        // this test `f().strip` would become ".strip".
        if (!name.empty()) name += '.';
        name += *part;
    }
    return name;
}

std::uint32_t count_positional_parameters(const FunctionDef& function) {
    if (function.parameters == nullptr) return 0;
    std::size_t count = 0;
    // The comparison adds 0 or 1. Receiver names are left out wherever they stand, not just in
    // first place: `def f(self, a, /, b)` gives 2.
    for (const Parameter* parameter : function.parameters->posonly) count += !is_receiver(parameter->name.text);
    for (const Parameter* parameter : function.parameters->args) count += !is_receiver(parameter->name.text);
    return saturated(count);
}

bool is_dunder_name(std::string_view name) {
    // The two pairs of underscores may overlap, so "__" and "___" qualify as well.
    return name.size() >= 2 && name.starts_with("__") && name.ends_with("__");
}

FunctionMetricsTable extract_function_metrics(NodeList<Stmt> body, const LineIndex& line_index,
                                              std::string_view source) {
    // `tree` is a reference into what `shared` holds, so `shared` has to stay in scope for the
    // rest of the function.
    const auto shared = shared_module_tree(body);
    const NodeTree& tree = *shared;
    std::vector<std::size_t> functions = function_definition_indices(tree.nodes);
    std::unordered_map<std::size_t, std::size_t> position_of;
    for (std::size_t position = 0; position < functions.size(); ++position) position_of[functions[position]] = position;

    // Gives each node its closest enclosing function, if it has one. A function is not its own
    // ancestor, which is what lets the outward walk below come to an end.
    const auto enclosing = nearest_ancestors(tree, [&](std::size_t index) { return position_of.contains(index); });

    std::vector<FunctionCounts> counts(functions.size());
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        NodeContribution contribution = contribution_of(tree.nodes[index]);
        if (contribution.empty()) continue;
        // Climbs from the innermost function outwards. A statement in `inner`, itself defined in
        // `outer`, is added to both; the `def inner` statement is added to `outer` but not to
        // `inner`. Module-level nodes have no enclosing function, so the loop body does not run
        // for them.
        for (auto ancestor = enclosing[index]; ancestor; ancestor = enclosing[*ancestor]) {
            FunctionCounts& function = counts[position_of.at(*ancestor)];
            function.statements += contribution.statement_like ? 1 : 0;
            if (contribution.call) function.calls.insert(*contribution.call);
            function.bound.insert(contribution.bound.begin(), contribution.bound.end());
        }
    }

    FunctionMetricsTable table;
    table.functions.reserve(functions.size());
    for (std::size_t position = 0; position < functions.size(); ++position) {
        table.functions.push_back(metrics_of(tree.nodes[functions[position]], counts[position], line_index, source));
    }
    // The module body's statements are the module node's children, at the
    // front of the breadth-first listing.
    for (std::size_t index = 1; index < tree.nodes.size() && tree.parents[index] == std::size_t{0}; ++index) {
        // Statements other than function definitions have no position and are skipped. The stored
        // value is a position in `functions`, which lists synchronous definitions first: for
        // `async def a` followed by `def b` the result is 1, 0.
        auto found = position_of.find(index);
        if (found != position_of.end()) table.top_level.push_back(found->second);
    }
    return table;
}

const FunctionMetricsTable& function_metrics(const PythonModuleFacts& facts) {
    return facts.table<FunctionMetricsTable>(
        [&] { return extract_function_metrics(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
