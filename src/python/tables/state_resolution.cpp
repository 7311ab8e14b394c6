/*
 * Finds the places where a function or lambda changes state that lives outside it, and records
 * their source ranges. ResolutionWalk prepares ancestor links over the shared node tree; run then
 * gathers candidate nodes by kind and passes each to resolve. That finds the owning scope, takes
 * the root name of each target or receiver, and compares it with comprehension variables, global
 * and nonlocal declarations, local names and outer names, in that order. Scope bindings are
 * computed on demand and cached per tree node, so many candidates in one function share the work.
 */
#include "python/tables/state_resolution.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"
#include "python/syntax/visitor.hpp"
#include "python/tables/state_mutations.hpp"

namespace quorv::python {
namespace {

using namespace syntax;
using NameSet = std::unordered_set<std::string_view>;

// The six candidate kinds, in the order their passes run.
enum CandidatePass : std::size_t { kAssign, kAnnotated, kAugmented, kNamed, kDelete, kCall, kPassCount };

// The values index the candidate array, and the same order decides the order of the records: all
// plain assignments come before all annotated ones, and so on, with tree order inside each group.
// kPassCount must stay last because it sizes the array.
std::optional<CandidatePass> candidate_pass(SyntaxNodeRef node) {
    const Node* raw = node.node();
    if (raw == nullptr) return std::nullopt;
    if (node.kind() == SyntaxKind::Statement) {
        switch (raw->kind) {
            case NodeKind::Assign: return kAssign;
            case NodeKind::AnnAssign: return kAnnotated;
            case NodeKind::AugAssign: return kAugmented;
            case NodeKind::Delete: return kDelete;
            default: return std::nullopt;
        }
    }
    if (node.kind() != SyntaxKind::Expression) return std::nullopt;
    if (raw->kind == NodeKind::NamedExpr) return kNamed;
    // A call is a candidate only with an attribute callee that names a mutating method. resolve
    // relies on this when it casts the callee without testing it.
    const auto* call = node.as<Call>();
    if (call != nullptr && is_mutating_method_call(call->func)) return kCall;
    return std::nullopt;
}

// Generator expressions can also appear under the CallGenerator kind, so both kinds are let
// through before the node kind decides.
bool is_comprehension(SyntaxNodeRef node) {
    if (node.kind() != SyntaxKind::Expression && node.kind() != SyntaxKind::CallGenerator) return false;
    switch (node.node()->kind) {
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::DictComp:
        case NodeKind::GeneratorExp: return true;
        default: return false;
    }
}

bool is_class_definition(SyntaxNodeRef node) {
    return node.kind() == SyntaxKind::Statement && node.as<ClassDef>() != nullptr;
}

// Classes are left out on purpose: in Python, names bound in a class body are not visible inside
// its methods, so a class must not contribute to the enclosing names.
bool is_scope_owner(SyntaxNodeRef node) {
    return (node.kind() == SyntaxKind::Statement && node.as<FunctionDef>() != nullptr) ||
           (node.kind() == SyntaxKind::Expression && node.as<Lambda>() != nullptr);
}

NodeList<Comprehension> clauses_of(SyntaxNodeRef node) {
    const Node* raw = node.node();
    if (const auto* list = node_cast<ListComp>(raw)) return list->generators;
    if (const auto* set = node_cast<SetComp>(raw)) return set->generators;
    if (const auto* dict = node_cast<DictComp>(raw)) return dict->generators;
    if (const auto* generator = node_cast<GeneratorExp>(raw)) return generator->generators;
    return {};
}

void add_import_bindings(NameSet& locals, const Node& node) {
    if (const auto* plain = node_cast<Import>(&node)) {
        for (const Alias* alias : plain->names) {
            // Without an alias, import a.b.c binds just a, whereas import a.b.c as d binds d. A
            // name without a dot is kept whole, because find then returns npos.
            std::string_view name = alias->asname.empty() ? alias->name.text : alias->asname.text;
            if (alias->asname.empty()) name = name.substr(0, name.find('.'));
            locals.insert(name);
        }
    } else if (const auto* from = node_cast<ImportFrom>(&node)) {
        for (const Alias* alias : from->names) {
            // A star import does not say which names it binds, so nothing can be added for it.
            if (alias->name.text == "*") continue;
            locals.insert(alias->asname.empty() ? alias->name.text : alias->asname.text);
        }
    }
}

// What one scope binds; the walk stops at definitions, lambdas and
// comprehensions, whose names are their own.
class BindingWalk : public Visitor<BindingWalk> {
public:
    BindingWalk(ScopeBindings& bindings, bool imports_bind) : bindings_(bindings), imports_bind_(imports_bind) {}

    // Returning false keeps the walk out of a node's children. A definition thus adds its own name
    // to the current scope while the names bound in its body stay out.
    bool enter(const Node& node) {
        switch (node.kind) {
            case NodeKind::FunctionDef:
                bindings_.locals.insert(static_cast<const FunctionDef&>(node).name.text);
                return false;
            case NodeKind::ClassDef:
                bindings_.locals.insert(static_cast<const ClassDef&>(node).name.text);
                return false;
            case NodeKind::Lambda:
            case NodeKind::ListComp:
            case NodeKind::SetComp:
            case NodeKind::DictComp:
            case NodeKind::GeneratorExp: return false;
            case NodeKind::Import:
            case NodeKind::ImportFrom:
                // Module scope is collected with imports_bind off. An imported module is then no
                // module state here: after a top-level import cfg, a function calling
                // cfg.items.append(1) gives no record unless cfg is bound another way or declared
                // global.
                if (imports_bind_) add_import_bindings(bindings_.locals, node);
                return false;
            case NodeKind::Global:
                for (const Identifier& name : static_cast<const Global&>(node).names)
                    bindings_.globals.insert(name.text);
                return false;
            case NodeKind::Nonlocal:
                for (const Identifier& name : static_cast<const Nonlocal&>(node).names)
                    bindings_.nonlocals.insert(name.text);
                return false;
            case NodeKind::Name: {
                const auto& name = static_cast<const Name&>(node);
                // Any context other than Load binds, which covers assignment and deletion alike.
                // In a.b = 1 the name a is only read, so it does not become local; otherwise a
                // function that changes an outer object would hide that object from resolve.
                if (name.ctx != ExprContext::Load) bindings_.locals.insert(name.id);
                return false;
            }
            case NodeKind::ExceptHandler: {
                const auto& handler = static_cast<const ExceptHandler&>(node);
                // The name after "as" is an identifier, not a Name node, so the walk would not
                // meet it by itself. The children are still visited, because the handler's body
                // can bind more names.
                if (!handler.name.empty()) bindings_.locals.insert(handler.name.text);
                return true;
            }
            default: return true;
        }
    }

private:
    ScopeBindings& bindings_;
    bool imports_bind_;
};

bool is_bare_name(const Expr* expression) { return node_cast<Name>(expression) != nullptr; }

struct RecordedRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

class ResolutionWalk {
public:
    ResolutionWalk(NodeList<Stmt> body, const LineIndex& line_index)
        : shared_tree_(shared_module_tree(body)),
          tree_(*shared_tree_),
          line_index_(line_index),
          module_names_(scope_bindings(body, false).locals) {
        auto scope_owner = [&](std::size_t index) { return is_scope_owner(tree_.nodes[index]); };
        auto stop = [&](std::size_t index) { return scope_owner(index) || is_class_definition(tree_.nodes[index]); };
        scope_links_ = nearest_ancestors(tree_, scope_owner);
        comprehension_links_ = nearest_ancestors(
            tree_, [&](std::size_t index) { return stop(index) || is_comprehension(tree_.nodes[index]); });
        // Nodes arrive breadth first, so a parent's entry is complete before its children read it.
        // In def f() with an if holding a.x = 1, the if gets the pair (f, if) and the assignment
        // beneath inherits it. The root has no parent and keeps an empty entry.
        stops_.resize(tree_.nodes.size());
        for (std::size_t index = 1; index < tree_.nodes.size(); ++index) {
            const std::optional<std::size_t> parent = tree_.parents[index];
            if (parent) stops_[index] = stop(*parent) ? Stop{parent, index} : stops_[*parent];
        }
    }

    std::vector<StateResolution> run() {
        std::array<std::vector<std::size_t>, kPassCount> candidates = collect_candidates();
        std::vector<StateResolution> records;
        for (const std::vector<std::size_t>& pass : candidates) {
            for (std::size_t index : pass) {
                if (std::optional<RecordedRange> range = resolve(index)) records.push_back(to_record(*range));
            }
        }
        return records;
    }

private:
    bool has_declarations() const {
        return std::ranges::any_of(tree_.nodes, [](SyntaxNodeRef node) {
            return node.kind() == SyntaxKind::Statement &&
                   (node.as<Global>() != nullptr || node.as<Nonlocal>() != nullptr);
        });
    }

    // Without global or nonlocal statements a rebinding of bare names cannot
    // touch outer state, so it is dropped before any scope work.
    std::array<std::vector<std::size_t>, kPassCount> collect_candidates() const {
        const bool declarations = has_declarations();
        std::array<std::vector<std::size_t>, kPassCount> candidates;
        for (std::size_t index = 0; index < tree_.nodes.size(); ++index) {
            std::optional<CandidatePass> pass = candidate_pass(tree_.nodes[index]);
            if (!pass) continue;
            // Calls are exempt because mutation_targets gives them an empty list, and all_of is
            // true for an empty list; without the exemption every mutating call would be dropped
            // here.
            if (!declarations && *pass != kCall &&
                std::ranges::all_of(mutation_targets(tree_.nodes[index]), is_bare_name)) {
                continue;
            }
            candidates[*pass].push_back(index);
        }
        return candidates;
    }

    // Returns a reference into the cache. References to unordered_map elements survive later
    // insertions, which resolve depends on: it holds the owner's bindings while enclosing_names
    // adds those of outer scopes.
    const ScopeBindings& scope_info(std::size_t index) {
        auto found = scopes_.find(index);
        if (found != scopes_.end()) return found->second;
        ScopeBindings bindings;
        SyntaxNodeRef node = tree_.nodes[index];
        if (const auto* function = node.as<FunctionDef>()) {
            bindings = function_bindings(*function);
        } else if (const auto* lambda = node.as<Lambda>()) {
            // A lambda's body is a single expression, so its parameters are the names taken as its
            // locals.
            for (std::string_view name : parameter_names(lambda->parameters)) bindings.locals.insert(name);
        }
        return scopes_.emplace(index, std::move(bindings)).first->second;
    }

    // Unites the locals of all functions and lambdas around the owner, without the owner's own. If
    // f binds items and contains g, the set for g holds items and g, so items.append(1) in g
    // resolves to outer state.
    const NameSet& enclosing_names(std::size_t owner) {
        auto found = enclosing_.find(owner);
        if (found != enclosing_.end()) return found->second;
        NameSet names;
        for (auto ancestor = scope_links_[owner]; ancestor; ancestor = scope_links_[*ancestor]) {
            const NameSet& locals = scope_info(*ancestor).locals;
            names.insert(locals.begin(), locals.end());
        }
        return enclosing_.emplace(owner, std::move(names)).first->second;
    }

    // The innermost function or lambda whose body holds the candidate; nothing
    // at module level, in class bodies and outside definition bodies.
    std::optional<std::size_t> owner_of(std::size_t index) const {
        // below tells through which child of the definition the candidate was reached, and that
        // decides whether it is in the body.
        const auto [ancestor, below] = stops_[index];
        if (!ancestor) return std::nullopt;
        SyntaxNodeRef node = tree_.nodes[*ancestor];
        if (is_class_definition(node)) return std::nullopt;
        if (const auto* lambda = node.as<Lambda>()) {
            // A lambda's parameter defaults are evaluated outside its scope, so only a candidate
            // under the body expression belongs to it.
            if (tree_.nodes[below].node() != lambda->body) return std::nullopt;
        } else if (tree_.nodes[below].kind() != SyntaxKind::Statement) {
            // A function's only statement children are its body statements.
            return std::nullopt;
        }
        return ancestor;
    }

    // Collects the variables of the comprehensions between the candidate and its owner. In
    // [x.append(1) for x in rows] the name x belongs to the comprehension, so the call must not be
    // matched with an outer x.
    NameSet comprehension_names(std::size_t index, std::size_t owner) const {
        NameSet names;
        // No class or other scope owner stands between the node and its owner.
        for (auto ancestor = comprehension_links_[index]; ancestor && *ancestor != owner;
             ancestor = comprehension_links_[*ancestor]) {
            if (!is_comprehension(tree_.nodes[*ancestor])) continue;
            for (const Comprehension* clause : clauses_of(tree_.nodes[*ancestor])) {
                if (clause->target == nullptr) continue;
                for (SyntaxNodeRef node : breadth_first_nodes(SyntaxNodeRef::expression(*clause->target))) {
                    if (const auto* name = node.as<Name>()) names.insert(name->id);
                }
            }
        }
        return names;
    }

    // Gives at most one range per candidate: the first target that reaches outer state, or the
    // entire call for a mutating method. For cfg["a"] = 1 with cfg bound at module level, the
    // range covers cfg["a"], not the statement.
    std::optional<RecordedRange> resolve(std::size_t index) {
        std::optional<std::size_t> owner = owner_of(index);
        if (!owner) return std::nullopt;
        const ScopeBindings& scope = scope_info(*owner);
        const NameSet& enclosing = enclosing_names(*owner);
        const NameSet comprehended = comprehension_names(index, *owner);
        auto declared = [&](std::string_view name) {
            return scope.globals.contains(name) || scope.nonlocals.contains(name);
        };
        auto outer = [&](std::string_view name) { return module_names_.contains(name) || enclosing.contains(name); };

        SyntaxNodeRef node = tree_.nodes[index];
        for (const Expr* target : mutation_targets(node)) {
            std::optional<std::string_view> name = root_name(target);
            if (!name || comprehended.contains(*name)) continue;
            // A declaration settles the matter even for a bare name: after global n, the
            // assignment n = 1 rebinds the module's n.
            if (declared(*name)) return RecordedRange{target->start(), target->end()};
            // Without a declaration, assigning a bare name binds it locally and leaves the outer
            // variable alone. A local root likewise hides an outer variable of the same name.
            if (is_bare_name(target) || scope.locals.contains(*name)) continue;
            if (outer(*name)) return RecordedRange{target->start(), target->end()};
        }
        // A call has no targets, so the loop above does nothing for it; the remaining kinds are
        // finished at this point.
        const auto* call = node.kind() == SyntaxKind::Expression ? node.as<Call>() : nullptr;
        if (call == nullptr) return std::nullopt;
        // A receiver without a root name (self.items().append(x)) binds nothing
        // this table can resolve.
        std::optional<std::string_view> name = root_name(static_cast<const Attribute*>(call->func)->value);
        if (!name || comprehended.contains(*name)) return std::nullopt;
        if (declared(*name)) return RecordedRange{call->start(), call->end()};
        // For items = [] followed by items.append(1) in the same function, the list is the
        // function's own, even if the module also has an items.
        if (scope.locals.contains(*name)) return std::nullopt;
        if (outer(*name)) return RecordedRange{call->start(), call->end()};
        return std::nullopt;
    }

    // The record carries both line positions and raw offsets; the initializer order, start triple
    // before end triple, must match the fields of StateResolution.
    StateResolution to_record(RecordedRange range) const {
        LinePosition start = line_index_.position(range.start);
        LinePosition end = line_index_.position(range.end);
        return {start.line, start.column, range.start, end.line, end.column, range.end};
    }

    // The nearest class definition or scope owner above a node, and the
    // node's ancestor (or the node) directly below it.
    struct Stop {
        std::optional<std::size_t> ancestor;
        std::size_t below = 0;
    };

    // Must be declared before tree_, since members are initialized in declaration order and tree_
    // refers to the object this pointer keeps alive.
    std::shared_ptr<const NodeTree> shared_tree_;
    const NodeTree& tree_;
    std::vector<std::optional<std::size_t>> scope_links_;
    std::vector<std::optional<std::size_t>> comprehension_links_;
    std::vector<Stop> stops_;
    const LineIndex& line_index_;
    NameSet module_names_;
    std::unordered_map<std::size_t, ScopeBindings> scopes_;
    std::unordered_map<std::size_t, NameSet> enclosing_;
};

}  // namespace

ScopeBindings scope_bindings(NodeList<Stmt> statements, bool imports_bind) {
    ScopeBindings bindings;
    BindingWalk(bindings, imports_bind).walk(statements);
    return bindings;
}

// The erasures have to come last. With global x and x = 1 in the body, the walk enters x both as a
// global and as a local; left among the locals, it would look to nested functions like a variable
// of this one.
ScopeBindings function_bindings(const FunctionDef& function) {
    ScopeBindings body = scope_bindings(function.body, true);
    for (std::string_view name : parameter_names(function.parameters)) body.locals.insert(name);
    for (std::string_view name : body.globals) body.locals.erase(name);
    for (std::string_view name : body.nonlocals) body.locals.erase(name);
    return body;
}

// Targets are returned as written, one per = sign: a = b.c = 0 gives a and b.c. Other nodes, calls
// included, give an empty list.
std::vector<const Expr*> mutation_targets(SyntaxNodeRef node) {
    const Node* raw = node.node();
    if (raw == nullptr) return {};
    switch (raw->kind) {
        case NodeKind::Assign: {
            NodeList<Expr> targets = static_cast<const Assign*>(raw)->targets;
            return {targets.begin(), targets.end()};
        }
        case NodeKind::AnnAssign: return {static_cast<const AnnAssign*>(raw)->target};
        case NodeKind::AugAssign: return {static_cast<const AugAssign*>(raw)->target};
        case NodeKind::NamedExpr: return {static_cast<const NamedExpr*>(raw)->target};
        case NodeKind::Delete: {
            NodeList<Expr> targets = static_cast<const Delete*>(raw)->targets;
            return {targets.begin(), targets.end()};
        }
        default: return {};
    }
}

// A bare append(x) does not count, because there is no receiver whose state could change.
bool is_mutating_method_call(const Expr* callee) {
    const auto* attribute = node_cast<Attribute>(callee);
    return attribute != nullptr && is_mutating_method_name(attribute->attr.text);
}

// The walk and its caches last for this one call. The records hold just numbers, so they do not
// depend on the tree afterwards.
std::vector<StateResolution> extract_state_resolution(NodeList<Stmt> body, const LineIndex& line_index) {
    return ResolutionWalk(body, line_index).run();
}

const std::vector<StateResolution>& state_resolution(const PythonModuleFacts& facts) {
    return facts.table<std::vector<StateResolution>>(
        [&] { return extract_state_resolution(facts.body(), facts.line_index()); });
}

}  // namespace quorv::python
