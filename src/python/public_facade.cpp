/*
 * Decides whether a Python module does nothing but present names from its own package. The names
 * in `__all__` are read first and handed to a FacadeTest, whose constructor records import
 * bindings, local definitions and the exports that internal imports already supply. It then judges
 * the top-level statements in order; an accepted alias, subclass or wrapper marks its name as
 * satisfied. The module passes only when no statement is refused and every exported name ends up
 * satisfied.
 */
#include "python/public_facade.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/names.hpp"
#include "python/tables/import_facts.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Singles out the imports that accept_function treats specially when they are used as decorators.
enum class BindingKind { ContextManager, Overload, Other };

// What an import gave a local name: internal is true when it came from a relative import or from
// the package itself.
struct FacadeBinding {
    bool internal = false;
    BindingKind kind = BindingKind::Other;
};

using Bindings = std::unordered_map<std::string, FacadeBinding>;
using NameSet = std::unordered_set<std::string_view>;

bool is_name(const Expr* expression, std::string_view id) {
    const auto* name = node_cast<Name>(expression);
    return name != nullptr && name->id == id;
}

// One matching target is enough, so `x = __all__ = [...]` counts. An augmented `__all__ += [...]`
// does not, and accepts later refuses that statement.
bool statement_assigns_all(const Stmt& statement) {
    if (const auto* assignment = node_cast<Assign>(&statement)) {
        return std::ranges::any_of(assignment->targets, [](const Expr* target) { return is_name(target, "__all__"); });
    }
    if (const auto* assignment = node_cast<AnnAssign>(&statement)) return is_name(assignment->target, "__all__");
    return false;
}

const Expr* assigned_value(const Stmt& statement) {
    if (const auto* assignment = node_cast<Assign>(&statement)) return assignment->value;
    if (const auto* assignment = node_cast<AnnAssign>(&statement)) return assignment->value;
    return nullptr;
}

// The names of the one `__all__` list or tuple of distinct string literals,
// or nothing.
std::optional<NameSet> exported_names(NodeList<Stmt> body) {
    const Stmt* declaration = nullptr;
    for (const Stmt* statement : body) {
        if (!statement_assigns_all(*statement)) continue;
        // With two assignments the exported set would depend on which one ran last, so neither is
        // used.
        if (declaration != nullptr) return std::nullopt;
        declaration = statement;
    }
    if (declaration == nullptr) return std::nullopt;
    const Expr* value = assigned_value(*declaration);
    NodeList<Expr> elements;
    if (const auto* list = node_cast<List>(value)) {
        elements = list->elts;
    } else if (const auto* tuple = node_cast<Tuple>(value)) {
        elements = tuple->elts;
    } else {
        return std::nullopt;
    }
    // An empty set would satisfy the final check over exported names without any name being
    // supplied.
    if (elements.empty()) return std::nullopt;
    NameSet names;
    for (const Expr* element : elements) {
        const auto* text = node_cast<StringLiteral>(element);
        // The insert reports false for a name already present, so `["run", "run"]` gives nothing,
        // as does any element that is not a string literal.
        if (text == nullptr || !names.insert(text->value).second) return std::nullopt;
    }
    return names;
}

// Matches the package or something below it: for "pkg", both "pkg" and "pkg.core" match, but
// "pkgcore" fails because the character after the prefix is not a dot. The size test comes first
// so that this index is in range.
bool names_package(std::string_view text, std::string_view package) {
    return text == package ||
           (text.size() > package.size() && text.starts_with(package) && text[package.size()] == '.');
}

// Looks at the imported name, not the alias, so `from typing import overload as o` is still an
// overload under the local name o.
BindingKind binding_kind(const ModuleImport& import, std::string_view name) {
    if (import.module == "contextlib" && (name == "contextmanager" || name == "asynccontextmanager")) {
        return BindingKind::ContextManager;
    }
    if (import.module == "typing" && name == "overload") return BindingKind::Overload;
    return BindingKind::Other;
}

Bindings collect_bindings(NodeList<Stmt> body, std::string_view package) {
    Bindings bindings;
    for (const ModuleImport& import : collect_module_imports(body).runtime) {
        // These imports switch compiler features; their names are not treated as bindings.
        if (import.is_from && import.module == "__future__") continue;
        // A relative import is internal even without a module name, as in `from . import core`.
        bool statement_internal =
            import.is_from && (import.level > 0 || (import.module && names_package(*import.module, package)));
        for (const ImportClause& clause : import.names) {
            std::string local;
            if (clause.alias) {
                local = *clause.alias;
            } else if (!import.is_from) {
                // `import pkg.core` binds only `pkg`. Without a dot, find returns npos and substr
                // keeps the whole name.
                local = clause.name.substr(0, clause.name.find('.'));
            } else {
                local = clause.name;
            }
            // All names of a from-import share one origin, but `import os, pkg.core` mixes
            // origins, so each clause is judged by its own name.
            bool internal = import.is_from ? statement_internal : names_package(clause.name, package);
            // A later import of the same local name replaces the earlier one, as it does when
            // Python runs the module.
            bindings.insert_or_assign(std::move(local), FacadeBinding{internal, binding_kind(import, clause.name)});
        }
    }
    return bindings;
}

// Searches the whole subtree, so a call nested in a subscript such as `list[make()]` is found. An
// absent expression has no call.
bool contains_call(const Expr* expression) {
    if (expression == nullptr) return false;
    return std::ranges::any_of(breadth_first_nodes(SyntaxNodeRef::expression(*expression)),
                               [](SyntaxNodeRef node) { return node.as<Call>() != nullptr; });
}

// Accepts values passed on without computing anything: `x`, `a.b`, `[1, x]` and `*args` qualify,
// while `x + 1`, `a[0]` and `f().b` do not. Recursion past the depth limit answers false, so an
// overly deep argument is refused.
bool is_simple_argument(const Expr* expression, std::size_t depth = 0) {
    if (expression == nullptr || depth > kMaxWalkDepth) return false;
    switch (expression->kind) {
        case NodeKind::StringLiteral:
        case NodeKind::BytesLiteral:
        case NodeKind::NumberLiteral:
        case NodeKind::BooleanLiteral:
        case NodeKind::NoneLiteral:
        case NodeKind::Name: return true;
        case NodeKind::Attribute:
            return is_simple_argument(static_cast<const Attribute*>(expression)->value, depth + 1);
        case NodeKind::Starred: return is_simple_argument(static_cast<const Starred*>(expression)->value, depth + 1);
        case NodeKind::List:
            return std::ranges::all_of(static_cast<const List*>(expression)->elts,
                                       [&](const Expr* element) { return is_simple_argument(element, depth + 1); });
        case NodeKind::Tuple:
            return std::ranges::all_of(static_cast<const Tuple*>(expression)->elts,
                                       [&](const Expr* element) { return is_simple_argument(element, depth + 1); });
        default: return false;
    }
}

bool has_simple_arguments(const Call& call) {
    // `**kwargs` is a keyword whose value is the name kwargs, so it passes the same test as
    // `key=value`.
    return std::ranges::all_of(call.args, [](const Expr* argument) { return is_simple_argument(argument); }) &&
           std::ranges::all_of(call.keywords,
                               [](const Keyword* keyword) { return is_simple_argument(keyword->value); });
}

// These build a new mutable object when evaluated, so as a parameter default one object would be
// shared between calls.
bool is_display(const Expr* expression) {
    return node_cast<List>(expression) != nullptr || node_cast<Dict>(expression) != nullptr ||
           node_cast<Set>(expression) != nullptr;
}

// Defaults are evaluated when the def statement runs, and annotations may be too, so a call in
// either is work done outside the wrapper's body. `def f(x=[])` has effects by this test, `def
// f(x=())` does not.
bool signature_has_effects(const FunctionDef& function) {
    if (contains_call(function.returns)) return true;
    const Parameters* parameters = function.parameters;
    if (parameters == nullptr) return false;
    auto annotated = [](const Parameter* parameter) {
        return parameter != nullptr && contains_call(parameter->annotation);
    };
    auto defaulted = [&](const Parameter* parameter) {
        return annotated(parameter) || contains_call(parameter->default_value) || is_display(parameter->default_value);
    };
    // Starred parameters cannot have defaults in Python, so only their annotations are checked.
    return std::ranges::any_of(parameters->posonly, defaulted) || std::ranges::any_of(parameters->args, defaulted) ||
           std::ranges::any_of(parameters->kwonly, defaulted) || annotated(parameters->vararg) ||
           annotated(parameters->kwarg);
}

// A call, or an await of one.
const Call* called(const Expr* expression) {
    if (const auto* awaited = node_cast<Await>(expression)) expression = awaited->value;
    return node_cast<Call>(expression);
}

// Tells whether the called name is a parameter or a definition of this module. In `def run(core):
// return core.go()` the root `core` is the argument, not an import. False says only that no such
// target was found; is_forwarding_call still has to prove the root internal.
bool calls_local_target(const FunctionDef& function, const Expr* expression, const NameSet& defined) {
    const Call* call = called(expression);
    if (call == nullptr) return false;
    std::optional<std::string_view> root = attribute_root_name(call->func);
    if (!root) return false;
    return defined.contains(*root) || parameter_names(function.parameters).contains(*root);
}

// A body that is only a docstring becomes empty, which accepts_class allows and accepts_function
// refuses.
NodeList<Stmt> without_docstring(NodeList<Stmt> body) {
    if (body.empty()) return body;
    const auto* first = node_cast<ExprStmt>(body.front());
    if (first != nullptr && node_cast<StringLiteral>(first->value) != nullptr) return body.subspan(1);
    return body;
}

bool is_ellipsis_statement(const Stmt* statement) {
    const auto* expression = node_cast<ExprStmt>(statement);
    return expression != nullptr && node_cast<EllipsisLiteral>(expression->value) != nullptr;
}

// Holds the evidence for one module. The constructor and holds must be given the same body, and
// satisfied_ grows during the walk, so an instance serves a single test. The view sets borrow text
// from the parsed module, which must outlive it.
class FacadeTest {
public:
    FacadeTest(NodeList<Stmt> body, std::string_view package, NameSet exported)
        : exported_(std::move(exported)), bindings_(collect_bindings(body, package)) {
        for (const Stmt* statement : body) {
            // Collected before any statement is judged, so a wrapper that calls a function defined
            // further down is still recognised as calling a local one.
            if (const auto* function = node_cast<FunctionDef>(statement)) defined_.insert(function->name.text);
            if (const auto* definition = node_cast<ClassDef>(statement)) defined_.insert(definition->name.text);
        }
        for (const auto& [name, binding] : bindings_) {
            // `from .core import run` supplies `run` by itself, with no further statement needed.
            // Names that are not exported may enter too; they are never asked for.
            if (binding.internal) satisfied_.insert(name);
        }
    }

    bool holds(NodeList<Stmt> body) {
        // Must finish before the check below, because accepting statements is what adds aliases,
        // subclasses and wrappers to satisfied_.
        if (!std::ranges::all_of(body, [&](const Stmt* statement) { return accepts(*statement); })) return false;
        return std::ranges::all_of(exported_,
                                   [&](std::string_view name) { return satisfied_.contains(std::string(name)); });
    }

private:
    bool accepts(const Stmt& statement) {
        switch (statement.kind) {
            case NodeKind::Import:
            // Accepted whatever they import, since the constructor has already recorded what they
            // bind.
            case NodeKind::ImportFrom: return true;
            case NodeKind::ExprStmt:
                return node_cast<StringLiteral>(static_cast<const ExprStmt&>(statement).value) != nullptr;
            case NodeKind::Assign: return accepts_assignment(static_cast<const Assign&>(statement));
            case NodeKind::AnnAssign: return accepts_annotated(static_cast<const AnnAssign&>(statement));
            case NodeKind::ClassDef: return accepts_class(static_cast<const ClassDef&>(statement));
            case NodeKind::FunctionDef: return accepts_function(static_cast<const FunctionDef&>(statement));
            // Control flow and any other kind of statement disqualify the module.
            default: return false;
        }
    }

    bool is_exported(const Expr* target) const {
        const auto* name = node_cast<Name>(target);
        return name != nullptr && exported_.contains(name->id);
    }

    const FacadeBinding* binding_of(std::string_view name) const {
        auto found = bindings_.find(std::string(name));
        return found == bindings_.end() ? nullptr : &found->second;
    }

    // Takes a bare name only: `run = _run` can pass, but `run = core.run` cannot. Base classes and
    // calls use has_internal_root, which also reads attribute chains.
    bool is_internal_name(const Expr* value) const {
        const auto* name = node_cast<Name>(value);
        if (name == nullptr) return false;
        const FacadeBinding* binding = binding_of(name->id);
        return binding != nullptr && binding->internal;
    }

    // The binding of the innermost value of an attribute chain.
    const FacadeBinding* binding_of_root_name(const Expr* expression) const {
        while (const auto* attribute = node_cast<Attribute>(expression)) expression = attribute->value;
        // For `core.api.run` the loop has stopped at `core`, the only part an import binds. A
        // chain that begins with a call or subscript has no root name and gives null.
        const auto* name = node_cast<Name>(expression);
        return name == nullptr ? nullptr : binding_of(name->id);
    }

    bool has_internal_root(const Expr* expression) const {
        const FacadeBinding* binding = binding_of_root_name(expression);
        return binding != nullptr && binding->internal;
    }

    // Recognises decorators written as a bare imported name. `@contextlib.contextmanager` is an
    // attribute, gives nothing here, and so makes accepts_function refuse the function.
    std::optional<BindingKind> decorator_binding_kind(const Expr* decorator) const {
        const auto* name = node_cast<Name>(decorator);
        if (name == nullptr) return std::nullopt;
        const FacadeBinding* binding = binding_of(name->id);
        if (binding == nullptr) return std::nullopt;
        return binding->kind;
    }

    void satisfy(std::string_view name) { satisfied_.insert(std::string(name)); }

    bool accepts_assignment(const Assign& assignment) {
        // The contents of `__all__` were validated before this object was built, so they need no
        // second look.
        if (statement_assigns_all(assignment)) return true;
        // Exactly one exported target is allowed; `a = b = _run` is refused even when both names
        // are exported.
        if (assignment.targets.size() != 1 || !is_exported(assignment.targets[0])) return false;
        if (!is_internal_name(assignment.value)) return false;
        satisfy(node_cast<Name>(assignment.targets[0])->id);
        return true;
    }

    bool accepts_annotated(const AnnAssign& assignment) {
        // Comes first so that a call in the annotation disqualifies an `__all__` declaration as
        // well.
        if (contains_call(assignment.annotation)) return false;
        if (statement_assigns_all(assignment)) return true;
        // `run: Callable` without a value binds nothing, so it cannot supply an export.
        if (assignment.value == nullptr || !is_exported(assignment.target)) return false;
        if (!is_internal_name(assignment.value)) return false;
        satisfy(node_cast<Name>(assignment.target)->id);
        return true;
    }

    // Accepts an exported class that merely renames an internal one, such as `class
    // Error(core.Error): pass`. Decorators, a second base or keywords such as a metaclass could
    // add behaviour and are refused.
    bool accepts_class(const ClassDef& definition) {
        if (!exported_.contains(definition.name.text)) return false;
        if (!definition.decorators.empty() || definition.bases.size() != 1 || !definition.keywords.empty())
            return false;
        NodeList<Stmt> body = without_docstring(definition.body);
        // Holds for an empty list too, so a class with just a docstring passes. A single method or
        // attribute fails it.
        if (!std::ranges::all_of(body, [](const Stmt* statement) { return statement->kind == NodeKind::Pass; })) {
            return false;
        }
        if (!has_internal_root(definition.bases[0])) return false;
        satisfy(definition.name.text);
        return true;
    }

    bool accepts_function(const FunctionDef& function) {
        if (!exported_.contains(function.name.text) || signature_has_effects(function)) return false;
        NodeList<Stmt> body = without_docstring(function.body);
        std::optional<BindingKind> decorator;
        if (function.decorators.size() == 1) decorator = decorator_binding_kind(function.decorators[0]);
        // An overload stub is allowed but does not satisfy its name; another statement or an
        // internal import must still supply it.
        if (decorator == BindingKind::Overload && body.size() == 1 && is_ellipsis_statement(body[0])) return true;
        // When the body does not fit, control falls through and the decorator itself causes
        // refusal below.
        if (decorator == BindingKind::ContextManager && is_context_manager_wrapper(function, body)) {
            satisfy(function.name.text);
            return true;
        }
        if (!function.decorators.empty() || body.size() != 1) return false;
        // A null result, as from a bare `return`, is refused by is_plain_wrapper.
        if (!is_plain_wrapper(function, wrapped_expression(*body[0]))) return false;
        satisfy(function.name.text);
        return true;
    }

    // The expression of `f(...)`, `_ = f(...)` or `return f(...)`.
    static const Expr* wrapped_expression(const Stmt& statement) {
        if (const auto* expression = node_cast<ExprStmt>(&statement)) return expression->value;
        if (const auto* assignment = node_cast<Assign>(&statement)) {
            // Only the throwaway name `_` may receive the result; any other target yields null.
            return assignment->targets.size() == 1 && is_name(assignment->targets[0], "_") ? assignment->value
                                                                                           : nullptr;
        }
        if (const auto* result = node_cast<Return>(&statement)) return result->value;
        return nullptr;
    }

    bool is_forwarding_call(const FunctionDef& function, const Expr* expression) const {
        const Call* call = called(expression);
        // Checked before the import bindings, since a parameter or local definition with an
        // import's name would otherwise pass for that import.
        if (call == nullptr || calls_local_target(function, expression, defined_)) return false;
        return has_simple_arguments(*call) && has_internal_root(call->func);
    }

    bool is_plain_wrapper(const FunctionDef& function, const Expr* expression) const {
        return expression != nullptr && is_forwarding_call(function, expression);
    }

    // `with core.transaction() as t: yield t`, or without a target and a value.
    bool is_context_manager_wrapper(const FunctionDef& function, NodeList<Stmt> body) const {
        // Exactly one with statement, holding one item and one statement, so no extra work fits
        // around the yield.
        if (body.size() != 1) return false;
        const auto* with = node_cast<With>(body[0]);
        if (with == nullptr || with->items.size() != 1 || with->body.size() != 1) return false;
        const WithItem& item = *with->items[0];
        if (!is_forwarding_call(function, item.context_expr)) return false;
        const auto* statement = node_cast<ExprStmt>(with->body[0]);
        const auto* yielded = statement == nullptr ? nullptr : node_cast<Yield>(statement->value);
        if (yielded == nullptr) return false;
        // Without a target, the yield must be bare. Otherwise both must be the same plain name:
        // `as t: yield t` passes, `as t: yield u` and `as t: yield` do not.
        if (item.optional_vars == nullptr && yielded->value == nullptr) return true;
        const auto* target = node_cast<Name>(item.optional_vars);
        const auto* value = node_cast<Name>(yielded->value);
        return target != nullptr && value != nullptr && target->id == value->id;
    }

    NameSet exported_;
    Bindings bindings_;
    NameSet defined_;
    // Owns its strings and only gains names; holds compares it with exported_ at the end.
    std::unordered_set<std::string> satisfied_;
};

}  // namespace

// Without a usable `__all__` the answer is no, whatever the module's statements are.
bool module_binds_public_name(const PythonModuleFacts& facts, std::string_view package) {
    std::optional<NameSet> exported = exported_names(facts.body());
    if (!exported) return false;
    FacadeTest test(facts.body(), package, std::move(*exported));
    return test.holds(facts.body());
}

}  // namespace quorv::python
