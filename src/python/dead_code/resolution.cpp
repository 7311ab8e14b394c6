/*
 * Turns Python names and expressions into symbolic values, then follows those values to the graph
 * nodes and modules they stand for. Evaluation searches the scopes from the innermost outwards and
 * leaves imports unfollowed; resolution later chases imported names, attributes and alternatives
 * through module scopes, star imports and node values until only nodes and modules remain. A set
 * of visited values travels through the recursion and ends import cycles. Star exports and, on
 * request, resolved nodes are cached without being refreshed here, so the builder's data must be
 * filled in before the lookups that rely on it.
 */
#include "python/dead_code/resolution.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "python/dead_code/references.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

std::string submodule_name(std::string_view module, std::string_view name) {
    return fmt::format("{}.{}", module, name);
}

// `more` is taken by value so that its elements can be moved out; callers hand over temporaries.
void append_all(std::vector<SymbolValue>& into, std::vector<SymbolValue> more) {
    into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::optional<SymbolValue> evaluate_name(const ReferenceWalker& walker, std::string_view name) {
    // The test runs before the decrement, so two scopes are visited as 1 then 0, and an empty list
    // skips the loop without wrapping.
    for (std::size_t position = walker.scopes.size(); position-- > 0;) {
        // Methods and nested functions do not see the names of a class body.
        if (walker.class_scopes.contains(position) && walker.class_scope != position) continue;
        const Scope& scope = walker.scopes[position];
        // A local name bound without a known value ends the search too: it returns empty instead
        // of falling through to a module-level name that it shadows.
        if (auto found = scope.find(name); found != scope.end()) return found->second;
    }
    const GraphBuilder& builder = *walker.builder;
    const Scope& module_scope = builder.module_scopes[walker.module];
    if (auto found = module_scope.find(name); found != module_scope.end() && found->second) return found->second;
    // Left to the star imports, looked up when the value is resolved.
    if (!builder.star_imports[walker.module].empty()) {
        // The source is this module itself, not one of its star sources. `resolve_imported_name`
        // picks the exporting sources later.
        return SymbolValue::of_imported_name(builder.modules[walker.module].name, std::string(name));
    }
    return std::nullopt;
}

// Only `importlib.import_module` with a literal absolute name has a value;
// the argument is checked first because it is cheaper than the callee.
std::optional<SymbolValue> evaluate_call(const ReferenceWalker& walker, const Call& call) {
    if (call.args.empty()) return std::nullopt;
    const auto* literal = node_cast<StringLiteral>(call.args.front());
    if (literal == nullptr || literal->value.starts_with(".")) return std::nullopt;
    // The comparison is on dotted text, so `importlib.import_module` and a name bound by `from
    // importlib import import_module` both match, under an alias as well.
    std::optional<SymbolValue> callee = evaluate_expression(walker, call.func);
    if (!callee || symbol_dotted_name(*callee) != "importlib.import_module") return std::nullopt;
    return SymbolValue::of_module(std::string(literal->value));
}

// A module that is not in the index exports nothing, so star imports from outside the project add
// no candidates.
bool exports_name(const GraphBuilder& builder, std::string_view module, std::string_view name) {
    auto known = builder.module_index.find(module);
    return known != builder.module_index.end() && star_exported_names(builder, known->second).contains(name);
}

// The star sources of a module that export the name.
std::vector<SymbolValue> star_candidates(const GraphBuilder& builder, std::size_t module, std::string_view name) {
    std::vector<SymbolValue> candidates;
    for (const std::string& source : builder.star_imports[module]) {
        if (exports_name(builder, source, name))
            candidates.push_back(SymbolValue::of_imported_name(source, std::string(name)));
    }
    return candidates;
}

// A binding in the module's own scope wins outright; star sources and submodules are tried only
// for a name the scope lacks. A name bound without a value therefore resolves to nothing, even if
// a star source exports it.
std::vector<SymbolValue> resolve_imported_name(const GraphBuilder& builder, const SymbolValue& value,
                                               VisitedValues& visited) {
    auto known = builder.module_index.find(value.module);
    if (known == builder.module_index.end()) return {};
    const std::size_t module = known->second;
    std::vector<SymbolValue> pending;
    const Scope& scope = builder.module_scopes[module];
    if (auto bound = scope.find(value.name); bound != scope.end()) {
        if (bound->second) pending.push_back(*bound->second);
    } else {
        pending = star_candidates(builder, module, value.name);
        // For `from pkg import sub` where `pkg` does not bind `sub`, this tries the module
        // "pkg.sub" and keeps it only if it is indexed.
        std::string submodule = submodule_name(value.module, value.name);
        if (builder.module_index.contains(submodule)) pending.push_back(SymbolValue::of_module(std::move(submodule)));
    }
    std::vector<SymbolValue> result;
    // All candidates share one visited set, so two of them leading to the same value contribute it
    // once.
    for (const SymbolValue& next : pending) append_all(result, resolve_value(builder, next, visited));
    return result;
}

bool is_terminal(const SymbolValue& value) {
    return value.kind == SymbolValue::Kind::Node || value.kind == SymbolValue::Kind::Module;
}

// What resolving `value` with a copy of `visited` gives. A terminal value
// resolves to itself unless already visited, and then the copy would only
// have been thrown away, so none is made.
std::vector<SymbolValue> resolve_with_copy(const GraphBuilder& builder, const SymbolValue& value,
                                           const VisitedValues& visited) {
    if (is_terminal(value)) {
        if (visited.contains(value)) return {};
        return {value};
    }
    // The copy still holds every value on the path to this point, so a cycle within one branch
    // ends even though sibling branches do not see each other.
    VisitedValues copy = visited;
    return resolve_value(builder, value, copy);
}

// The base and each lookup derived from it start from the same visited set,
// so they do not block each other.
std::vector<SymbolValue> resolve_attribute(const GraphBuilder& builder, const SymbolValue& value,
                                           const VisitedValues& visited) {
    std::vector<SymbolValue> bases = resolve_with_copy(builder, *value.base, visited);
    std::vector<SymbolValue> result;
    for (SymbolValue& base : bases) {
        if (base.kind == SymbolValue::Kind::Node) {
            // Read the index before `base` is moved from on the next step.
            const std::size_t node = base.node;
            // The owning node is part of the result whether or not the attribute is found, so
            // naming `Thing.run` also reaches `Thing`.
            result.push_back(std::move(base));
            auto alias = builder.node_values.find(node);
            if (alias == builder.node_values.end()) continue;
            // A node with a recorded value passes the lookup on to it: if the value is module
            // "pkg", the attribute `f` also yields whatever `f` means in "pkg".
            append_all(result,
                       resolve_with_copy(builder, SymbolValue::of_attribute(alias->second, value.name), visited));
        } else if (base.kind == SymbolValue::Kind::Module) {
            // A module outside the project has no names to look up.
            if (!builder.module_index.contains(base.module)) continue;
            // An attribute of a module is looked up like a from-import of that name, so `a.b`
            // finds a binding in `a`, a star-imported name or the submodule "a.b" by the same
            // rules.
            append_all(
                result,
                resolve_with_copy(builder, SymbolValue::of_imported_name(std::move(base.module), value.name), visited));
        }
    }
    return result;
}

// Each target of a chained assignment is checked, so `x = __all__ = [...]` counts. A bare
// annotation such as `__all__: list[str]` assigns nothing and does not.
bool assigns_all(const Stmt& statement) {
    if (const auto* assignment = node_cast<Assign>(&statement)) {
        for (const Expr* target : assignment->targets) {
            const auto* name = node_cast<Name>(target);
            if (name != nullptr && name->id == "__all__") return true;
        }
        return false;
    }
    const auto* annotated = node_cast<AnnAssign>(&statement);
    if (annotated == nullptr || annotated->value == nullptr) return false;
    const auto* name = node_cast<Name>(annotated->target);
    return name != nullptr && name->id == "__all__";
}

bool is_public(std::string_view name) { return name.empty() || !name.starts_with("_"); }

// Every "."-separated part, empty ones included.
std::vector<std::string_view> split_dotted(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            // The tail is pushed even when empty, so the result has at least one part: "a..b"
            // gives "a", "" and "b", and "" gives a single empty part.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// Walks the star imports with an explicit stack and marks modules as visited, so modules that
// star-import each other end the walk. Visiting order does not matter because the names go into a
// set.
TextSet compute_star_exports(const GraphBuilder& builder, std::size_t start) {
    TextSet names;
    std::vector<bool> visited(builder.modules.size(), false);
    std::vector<std::size_t> stack{start};
    while (!stack.empty()) {
        const std::size_t module = stack.back();
        stack.pop_back();
        if (visited[module]) continue;
        visited[module] = true;
        const DeadCodeModule& source = builder.modules[module];
        const NodeList<Stmt> body = source.facts->body();
        // Only the statements of the body itself are tested; an assignment nested inside one of
        // them is not looked for.
        if (std::ranges::any_of(body, [](const Stmt* statement) { return assigns_all(*statement); })) {
            // `__all__` is the whole list for a direct star import; modules reached
            // through further star imports pass on only its public names.
            for (const std::string& name : all_names_of(source)) {
                if (module == start || is_public(name)) names.insert(name);
            }
            // Neither the module's scope nor its own star imports are consulted once `__all__` is
            // assigned.
            continue;
        }
        for (const auto& [name, binding] : builder.module_scopes[module]) {
            // The binding's value is ignored: a name counts as exported even when what it stands
            // for is unknown.
            if (is_public(name)) names.emplace(name);
        }
        for (const std::string& next : builder.star_imports[module]) {
            if (auto known = builder.module_index.find(next); known != builder.module_index.end()) {
                stack.push_back(known->second);
            }
        }
    }
    return names;
}

}  // namespace

// Builds a value without looking anything up beyond the first name. With `a` bound to module "a",
// `a.b.c` becomes attribute `c` of attribute `b` of that module, and whether `b` exists is settled
// by `resolve_value`.
std::optional<SymbolValue> evaluate_expression(const ReferenceWalker& walker, const Expr* expression) {
    if (const auto* name = node_cast<Name>(expression)) return evaluate_name(walker, name->id);
    if (const auto* attribute = node_cast<Attribute>(expression)) {
        std::optional<SymbolValue> base = evaluate_expression(walker, attribute->value);
        if (!base) return std::nullopt;
        return SymbolValue::of_attribute(std::move(*base), std::string(attribute->attr.text));
    }
    if (const auto* call = node_cast<Call>(expression)) return evaluate_call(walker, *call);
    return std::nullopt;
}

// Works on the text of the value alone, without following imports. A node or a set of alternatives
// has no single dotted name, and an attribute built on one has none either.
std::optional<std::string> symbol_dotted_name(const SymbolValue& value) {
    switch (value.kind) {
        case SymbolValue::Kind::Module: return value.module;
        case SymbolValue::Kind::ImportedName: return submodule_name(value.module, value.name);
        case SymbolValue::Kind::Attribute: {
            std::optional<std::string> base = symbol_dotted_name(*value.base);
            if (!base) return std::nullopt;
            return submodule_name(*base, value.name);
        }
        case SymbolValue::Kind::Node:
        case SymbolValue::Kind::OneOf: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<SymbolValue> resolve_value(const GraphBuilder& builder, const SymbolValue& value, VisitedValues& visited) {
    // A value met a second time adds nothing. If `a` imports `x` from `b` and `b` imports `x` from
    // `a`, the walk goes a.x, b.x, a.x and stops there with an empty result.
    if (!visited.insert(value).second) return {};
    switch (value.kind) {
        case SymbolValue::Kind::Node:
        case SymbolValue::Kind::Module: return {value};
        case SymbolValue::Kind::ImportedName: return resolve_imported_name(builder, value, visited);
        case SymbolValue::Kind::Attribute: return resolve_attribute(builder, value, visited);
        case SymbolValue::Kind::OneOf: {
            std::vector<SymbolValue> result;
            for (const SymbolValue& alternative : value.alternatives) {
                append_all(result, resolve_value(builder, alternative, visited));
            }
            return result;
        }
    }
    return {};
}

std::vector<std::size_t> nodes_of_value(const GraphBuilder& builder, const SymbolValue& value, ValueNodes* known) {
    // A node or a module is its own terminal value.
    if (is_terminal(value)) {
        std::optional<std::size_t> node = node_of_value(builder, value);
        return node ? std::vector<std::size_t>{*node} : std::vector<std::size_t>{};
    }
    if (known != nullptr) {
        // Terminal values returned earlier, so the cache holds only values that needed following.
        if (auto found = known->find(value); found != known->end()) return found->second;
    }
    // Starting from an empty set makes the result depend on the value and the builder alone, not
    // on the path that led here, which is what allows it to be cached.
    VisitedValues visited;
    std::vector<std::size_t> nodes;
    for (const SymbolValue& terminal : resolve_value(builder, value, visited)) {
        if (std::optional<std::size_t> node = node_of_value(builder, terminal)) nodes.push_back(*node);
    }
    // Empty results are stored as well, so a value that leads nowhere is not followed again.
    if (known != nullptr) known->emplace(value, nodes);
    return nodes;
}

// Repeated nodes are not filtered out, so the same edge can be appended more than once.
void add_value_edges(const GraphBuilder& builder, std::vector<std::pair<std::size_t, std::size_t>>& edges,
                     std::size_t source, const SymbolValue& value, ValueNodes* known) {
    for (std::size_t node : nodes_of_value(builder, value, known)) edges.emplace_back(source, node);
}

// Has to follow the same naming rules as `bind_import_statement`. The returned views are not
// copies and must not outlive the text they point at.
std::vector<std::string_view> import_bound_names(const Stmt& statement) {
    std::vector<std::string_view> names;
    if (const auto* import = node_cast<Import>(&statement)) {
        for (const Alias* alias : import->names) {
            if (!alias->asname.empty()) {
                names.push_back(alias->asname.text);
            } else {
                // `import a.b` binds only "a". Without a dot, `find` gives `npos` and the whole
                // name is kept.
                names.push_back(alias->name.text.substr(0, alias->name.text.find('.')));
            }
        }
    }
    if (const auto* import = node_cast<ImportFrom>(&statement)) {
        for (const Alias* alias : import->names)
            names.push_back(alias->asname.empty() ? alias->name.text : alias->asname.text);
    }
    return names;
}

void bind_import_statement(const Stmt& statement, std::string_view module_name, bool is_package, Scope& scope) {
    if (const auto* import = node_cast<Import>(&statement)) {
        for (const Alias* alias : import->names) {
            const std::string_view full = alias->name.text;
            if (!alias->asname.empty()) {
                // With an alias the name stands for the full path: `import a.b as c` binds `c` to
                // module "a.b".
                scope.insert_or_assign(alias->asname.text, SymbolValue::of_module(std::string(full)));
            } else {
                const std::string_view first = full.substr(0, full.find('.'));
                // Without an alias only the first part is bound, to the top module; the rest of
                // `a.b` is found later as an attribute of it.
                scope.insert_or_assign(first, SymbolValue::of_module(std::string(first)));
            }
        }
        return;
    }
    const auto* import = node_cast<ImportFrom>(&statement);
    if (import == nullptr) return;
    // Stays empty for `from . import x`. An empty string would not do, since splitting it yields
    // one empty part and would leave a trailing dot on the module name.
    std::optional<std::string_view> text;
    if (!import->module.empty()) text = import->module.text;
    const std::string source = absolute_import_module(module_name, is_package, import->level, text);
    for (const Alias* alias : import->names) {
        const std::string_view name = alias->name.text;
        const std::string_view bound = alias->asname.empty() ? name : alias->asname.text;
        // Binding such a name as an import from this same module would make it refer to itself and
        // resolve to nothing.
        if (source == module_name && bound == name) {
            // `from . import x` inside the package itself: the name stays what the
            // package bound it to, else it is the submodule.
            auto found = scope.find(bound);
            // A binding without a value does not count as bound here and is replaced by the
            // submodule.
            if (found != scope.end() && found->second) continue;
            scope.insert_or_assign(bound, SymbolValue::of_module(submodule_name(source, name)));
            continue;
        }
        scope.insert_or_assign(bound, SymbolValue::of_imported_name(source, std::string(name)));
    }
}

// Relative imports drop trailing parts of the importing module's name and append the given text.
// From module "a.b.c", level 1 with "d" gives "a.b.d"; from package "a.b" the same import also
// gives "a.b.d", since no part is dropped.
std::string absolute_import_module(std::string_view module_name, bool is_package, std::uint32_t level,
                                   std::optional<std::string_view> module_text) {
    // Returning here for absolute imports also keeps `level - 1` below from wrapping around at
    // zero.
    if (level == 0) return std::string(module_text.value_or(""));
    std::vector<std::string_view> parts = split_dotted(module_name);
    // A package's __init__ stands for the package itself.
    const std::size_t climb = is_package ? level - 1 : level;
    // Climbing past the top is clamped and leaves no parts, so the subtraction cannot underflow.
    parts.resize(parts.size() - std::min<std::size_t>(climb, parts.size()));
    if (module_text) {
        for (std::string_view part : split_dotted(*module_text)) parts.push_back(part);
    }
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result.push_back('.');
        result.append(parts[i]);
    }
    return result;
}

// The set is computed on first request and returned by reference into the builder's cache, so it
// is valid only while that entry stays in place. The computation does not call back into this
// function, so star-import cycles cannot reach a half-filled entry.
const TextSet& star_exported_names(const GraphBuilder& builder, std::size_t module) {
    std::optional<TextSet>& cached = builder.star_export_cache[module];
    if (!cached) cached = compute_star_exports(builder, module);
    return *cached;
}

}  // namespace quorv::python
