/*
 * Finds the parameters a function changes in place, by attribute or item assignment or by calling
 * a mutating method on them. extract_state_mutations first collects the scope names of each
 * function, then credits every mutation to the enclosing functions that know its root name, and
 * then marks names that also occur in return values. The last step adds to lists the mutation pass
 * has created, so the order of the two passes matters. Names travel as borrowed views and become
 * strings when the StateMutation records are built.
 */
#include "python/tables/state_mutations.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"
#include "python/navigation/spans.hpp"
#include "python/tables/function_metrics.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Matching is by name alone, without knowing the receiver's type. The table of state resolution
// asks the same question through is_mutating_method_name, so a change here alters both tables, and
// the array size has to follow the number of entries.
constexpr std::array<std::string_view, 9> mutating_method_names{"add",    "pop",    "clear",  "append",    "extend",
                                                                "insert", "remove", "update", "setdefault"};

// Root names of an assignment-like statement's targets: rebinding a bare
// name is no mutation.
void add_target_roots(std::vector<std::string_view>& roots, const Expr* target) {
    if (node_cast<Name>(target) != nullptr) return;
    if (std::optional<std::string_view> root = root_name(target)) roots.push_back(*root);
}

// Returns the names a single node mutates, or nothing. items.append(1) gives items, and a.x = b[0]
// = c = 1 gives a and b, since c is merely rebound. A call can give one root, a chained assignment
// several.
std::vector<std::string_view> mutation_roots(SyntaxNodeRef node) {
    std::vector<std::string_view> roots;
    if (node.kind() == SyntaxKind::Expression) {
        const auto* call = node.as<Call>();
        const auto* method = call == nullptr ? nullptr : node_cast<Attribute>(call->func);
        if (method != nullptr && is_mutating_method_name(method->attr.text)) {
            if (std::optional<std::string_view> root = root_name(method->value)) roots.push_back(*root);
        }
        return roots;
    }
    if (node.kind() != SyntaxKind::Statement) return roots;
    if (const auto* assignment = node.as<Assign>()) {
        for (const Expr* target : assignment->targets) add_target_roots(roots, target);
    } else if (const auto* augmented = node.as<AugAssign>()) {
        add_target_roots(roots, augmented->target);
    } else if (const auto* annotated = node.as<AnnAssign>()) {
        add_target_roots(roots, annotated->target);
    }
    return roots;
}

// What is gathered for one function. entries keeps the order of discovery, names guards against a
// second entry for the same name, and returned holds all names read in return values, whether
// mutated or not.
struct MutationList {
    std::vector<std::pair<std::string_view, std::size_t>> entries;  // (name, node index)
    std::unordered_set<std::string_view> names;
    std::unordered_set<std::string_view> returned;
};

// The leading dot is part of the match: value.setter qualifies, while a decorator named plain
// setter does not.
bool is_property_setter(const FunctionDef& function) {
    for (const Expr* decorator : function.decorators) {
        std::string name = dotted_name(decorator);
        if (name.size() >= 7 && name.ends_with(".setter")) return true;
    }
    return false;
}

// `enclosing` links each node to its nearest enclosing function.
void collect_returned_names(const NodeTree& tree, std::span<const std::optional<std::size_t>> enclosing,
                            std::unordered_map<std::size_t, MutationList>& lists) {
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        const auto* statement =
            tree.nodes[index].kind() == SyntaxKind::Statement ? tree.nodes[index].as<Return>() : nullptr;
        if (statement == nullptr || statement->value == nullptr) continue;
        std::vector<std::string_view> names;
        // Takes names at any depth of the value, so return sorted(items), n collects sorted, items
        // and n.
        for (SyntaxNodeRef node : breadth_first_nodes(SyntaxNodeRef::expression(*statement->value))) {
            if (const auto* name = node.as<Name>()) names.push_back(name->id);
        }
        // A return in a nested function also reaches the functions around it. Functions without a
        // list have no recorded mutation and are skipped instead of getting an empty list.
        for (auto ancestor = enclosing[index]; ancestor; ancestor = enclosing[*ancestor]) {
            auto list = lists.find(*ancestor);
            if (list != lists.end()) list->second.returned.insert(names.begin(), names.end());
        }
    }
}

}  // namespace

bool is_mutating_method_name(std::string_view name) {
    return std::ranges::find(mutating_method_names, name) != mutating_method_names.end();
}

// Iterative: attribute chains are not bounded by the parser's nesting limit.
std::optional<std::string_view> root_name(const Expr* expression) {
    const Expr* current = expression;
    while (current != nullptr) {
        if (const auto* attribute = node_cast<Attribute>(current)) {
            current = attribute->value;
        } else if (const auto* subscript = node_cast<Subscript>(current)) {
            current = subscript->value;
        } else if (const auto* name = node_cast<Name>(current)) {
            return name->id;
        } else {
            // The chain ends in something without a name of its own, such as the call in
            // make().items.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<StateMutation> extract_state_mutations(NodeList<Stmt> body, const LineIndex& line_index,
                                                   std::string_view source) {
    const auto shared = shared_module_tree(body);
    const NodeTree& tree = *shared;
    // This list also fixes the output order in the last loop, because the unordered maps used in
    // between have no dependable order.
    std::vector<std::size_t> functions = function_definition_indices(tree.nodes);
    std::unordered_map<std::size_t, std::set<std::string_view>> scopes;
    for (std::size_t index : functions) scopes[index] = function_scope_names(*tree.nodes[index].as<FunctionDef>());

    // The keys of scopes are exactly the function nodes, so each ancestor reached through these
    // links has an entry there, and the lookup in the loop below needs no check against end().
    const auto enclosing = nearest_ancestors(tree, [&](std::size_t index) { return scopes.contains(index); });

    std::unordered_map<std::size_t, MutationList> lists;
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        std::vector<std::string_view> roots = mutation_roots(tree.nodes[index]);
        if (roots.empty()) continue;
        for (auto ancestor = enclosing[index]; ancestor; ancestor = enclosing[*ancestor]) {
            auto scope = scopes.find(*ancestor);
            auto root =
                std::ranges::find_if(roots, [&](std::string_view name) { return scope->second.contains(name); });
            // Not a name of this function, but a function further out may have it, so the walk
            // goes on outwards.
            if (root == roots.end()) continue;
            MutationList& list = lists[*ancestor];
            if (list.names.insert(*root).second) list.entries.emplace_back(*root, index);
        }
    }
    collect_returned_names(tree, enclosing, lists);

    std::vector<StateMutation> mutations;
    for (std::size_t index : functions) {
        auto list = lists.find(index);
        if (list == lists.end()) continue;
        const auto& function = *tree.nodes[index].as<FunctionDef>();
        const bool setter = is_property_setter(function);
        const bool dunder = is_dunder_name(function.name.text);
        // Here the names become owned strings, so the records no longer depend on the views.
        for (const auto& [name, node] : list->second.entries) {
            SourcePosition start = start_position_or_default(tree.nodes[node], line_index, source);
            mutations.push_back({std::string(function.name.text), std::string(name), start.line, start.column,
                                 list->second.returned.contains(name), dunder, setter});
        }
    }
    return mutations;
}

const std::vector<StateMutation>& state_mutations(const PythonModuleFacts& facts) {
    return facts.table<std::vector<StateMutation>>(
        [&] { return extract_state_mutations(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
