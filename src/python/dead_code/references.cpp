/*
 * Walks one module's syntax tree and records, as edges between graph nodes, what its declarations
 * refer to. collect_module_references starts a ReferenceWalker at the module body;
 * ReferenceVisitor hands statements and expressions to the walk functions, which call back into
 * walk_statement and walk_expression for the parts. The walker's owner is the source of new edges,
 * its scopes hold local bindings, and header_only limits a walk to what runs at definition time. A
 * construct that changes owner or header_only, or opens a scope, undoes that before its next
 * sibling is walked.
 */
#include "python/dead_code/references.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "python/dead_code/resolution.hpp"
#include "python/syntax/visitor.hpp"
#include "python/syntax/walk.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

struct Registration {
    std::string_view type;
    std::span<const std::string_view> attributes;
};

constexpr std::array<std::string_view, 12> kFastApiAttributes = {
    "get",     "put",      "post",      "head",      "patch",      "delete",
    "options", "on_event", "websocket", "api_route", "middleware", "exception_handler"};
constexpr std::array<std::string_view, 9> kFlaskAttributes = {
    "get", "put", "post", "route", "patch", "delete", "errorhandler", "after_request", "before_request"};
constexpr std::array<std::string_view, 3> kCliAttributes = {"group", "command", "callback"};

// Decorator methods of application objects that register the decorated
// function with the object.
constexpr std::array<Registration, 6> kRegistrations = {{
    {"fastapi.FastAPI", kFastApiAttributes},
    {"fastapi.APIRouter", kFastApiAttributes},
    {"flask.Flask", kFlaskAttributes},
    {"flask.Blueprint", kFlaskAttributes},
    {"typer.Typer", kCliAttributes},
    {"click.Group", kCliAttributes},
}};

// Type and attribute must match within one row: "typer.Typer" with "command" is true, while
// "typer.Typer" with "get" is false although the FastAPI rows list it.
bool registers(std::string_view type, std::string_view attribute) {
    return std::ranges::any_of(kRegistrations, [&](const Registration& registration) {
        return registration.type == type &&
               std::ranges::find(registration.attributes, attribute) != registration.attributes.end();
    });
}

// Restores a walker field when the construct that changed it is done.
template <class T>
class Restore {
public:
    explicit Restore(T& field) : field_(field), saved_(field) {}
    ~Restore() { field_ = std::move(saved_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& field_;
    T saved_;
};

// Functions and classes defined in a function body (not inside nested
// definitions), every name the body stores, and its global and nonlocal
// names.
struct LocalDeclarationCollector {
    std::vector<std::pair<std::string_view, std::uint32_t>> declarations;
    Scope bindings;
    std::vector<std::string_view> outer_names;
};

// Handles one node popped from the stack and queues its children. A nested function or class
// contributes its own name and is not entered, because what its body stores is not local to the
// function being scanned.
void collect_node(LocalDeclarationCollector& collector, const Node& node, std::vector<const Node*>& pending) {
    if (const auto* definition = node_cast<FunctionDef>(&node)) {
        collector.declarations.emplace_back(definition->name.text, definition->start());
        collector.bindings.insert_or_assign(definition->name.text, std::nullopt);
        return;
    }
    if (const auto* definition = node_cast<ClassDef>(&node)) {
        collector.declarations.emplace_back(definition->name.text, definition->start());
        collector.bindings.insert_or_assign(definition->name.text, std::nullopt);
        return;
    }
    if (const auto* names = node_cast<Global>(&node)) {
        for (const Identifier& name : names->names) collector.outer_names.push_back(name.text);
    }
    if (const auto* names = node_cast<Nonlocal>(&node)) {
        for (const Identifier& name : names->names) collector.outer_names.push_back(name.text);
    }
    // Store and Del both make a name local to a Python function, so both are recorded. The empty
    // binding says that the name is local while its value is unknown, which keeps it apart from an
    // outer name of the same spelling.
    if (const auto* name = node_cast<Name>(&node); name != nullptr && name->ctx != ExprContext::Load) {
        collector.bindings.insert_or_assign(name->id, std::nullopt);
    }
    // The stack pops from the back, so reversing just the newly added children makes them come out
    // in the order append_children gave. function_body_scope depends on the order of declarations:
    // a later definition replaces an earlier one of the same name.
    const std::size_t first = pending.size();
    append_children(node, pending);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

LocalDeclarationCollector collect_local_declarations(NodeList<Stmt> body) {
    LocalDeclarationCollector collector;
    std::vector<const Node*> pending(body.rbegin(), body.rend());
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        collect_node(collector, *node, pending);
    }
    return collector;
}

// Binds the names a target stores to, with no known value. A target such as a, (b, *c) is taken
// apart and binds a, b and c; attribute and subscript targets bind nothing, since they introduce
// no name.
void bind_store_names(Scope& scope, const Expr* target) {
    if (target == nullptr) return;
    if (const auto* name = node_cast<Name>(target)) {
        if (name->ctx == ExprContext::Store) scope.insert_or_assign(name->id, std::nullopt);
        return;
    }
    if (const auto* starred = node_cast<Starred>(target)) return bind_store_names(scope, starred->value);
    if (const auto* tuple = node_cast<Tuple>(target)) {
        for (const Expr* element : tuple->elts) bind_store_names(scope, element);
    }
    if (const auto* list = node_cast<List>(target)) {
        for (const Expr* element : list->elts) bind_store_names(scope, element);
    }
}

const DeadCodeModule& walked_module(const ReferenceWalker& walker) { return walker.builder->modules[walker.module]; }

void add_edge(ReferenceWalker& walker, std::size_t from, std::size_t to) { walker.found->edges.emplace_back(from, to); }

void add_edges_to_value(ReferenceWalker& walker, const SymbolValue& value) {
    add_value_edges(*walker.builder, walker.found->edges, walker.owner, value, walker.known);
}

// Unlike add_edges_to_value, this drops references to the declaration being defined. Without that,
// a class whose method annotation names the class itself would get an edge from its module and
// look used merely by existing.
void record_reference(ReferenceWalker& walker, const SymbolValue& value) {
    for (std::size_t node : nodes_of_value(*walker.builder, value, walker.known)) {
        if (walker.defining == node) continue;
        add_edge(walker, walker.owner, node);
    }
}

// Node numbers come in two ranges: those from kWalkLocalNodes upward index found->locals after
// subtracting it, and smaller ones index the builder's nodes, which this walk cannot extend
// because the builder is const here.
const GraphNode& node_at(const ReferenceWalker& walker, std::size_t node) {
    if (node >= kWalkLocalNodes) return walker.found->locals[node - kWalkLocalNodes];
    return walker.builder->nodes[node];
}

// The node of a definition nested in a function body, keyed by where it
// starts so that two definitions of one name stay two nodes.
std::size_t add_local_node(ReferenceWalker& walker, std::uint32_t offset) {
    ModuleReferences& found = *walker.found;
    std::string key = fmt::format("<locals>:{}", offset);
    if (auto known = found.local_index.find(key); known != found.local_index.end()) {
        return kWalkLocalNodes + known->second;
    }
    const std::size_t node = kWalkLocalNodes + found.locals.size();
    const LinePosition position = walked_module(walker).facts->line_index().position(offset);
    // The key serves as a placeholder name until function_body_scope overwrites it. It is copied
    // here because the next line still needs it.
    found.locals.push_back(GraphNode{key, "local", walker.module, position.line, position.column});
    found.local_index.emplace(std::move(key), found.locals.size() - 1);
    add_edge(walker, node, walker.builder->node_index.at(NodeKey{walker.module, std::string()}));
    return node;
}

void walk_statements(ReferenceWalker& walker, NodeList<Stmt> body) {
    for (const Stmt* statement : body) walk_statement(walker, *statement);
}

void walk_expressions(ReferenceWalker& walker, NodeList<Expr> expressions) {
    for (const Expr* expression : expressions) walk_expression(walker, expression);
}

// The iterable is walked before the target is bound, so in [x for x in x] the last x does not
// resolve to the loop variable. Later generators share the scope and do see earlier targets.
void walk_comprehension_generator(ReferenceWalker& walker, const Comprehension& generator) {
    walk_expression(walker, generator.iter);
    bind_store_names(walker.scopes.back(), generator.target);
    walk_expressions(walker, generator.ifs);
}

void walk_generators(ReferenceWalker& walker, NodeList<Comprehension> generators) {
    for (const Comprehension* generator : generators) walk_comprehension_generator(walker, *generator);
}

// The children of a comprehension, in their own scope.
template <class Walk>
void in_comprehension_scope(ReferenceWalker& walker, Walk&& walk) {
    walker.scopes.emplace_back();
    walk();
    walker.scopes.pop_back();
}

// Comprehension targets are bound in the comprehension's own scope before
// its element is walked.
void walk_comprehension(ReferenceWalker& walker, const Expr& expression) {
    in_comprehension_scope(walker, [&] {
        switch (expression.kind) {
            case NodeKind::ListComp: {
                const auto& node = static_cast<const ListComp&>(expression);
                walk_generators(walker, node.generators);
                walk_expression(walker, node.elt);
                return;
            }
            case NodeKind::SetComp: {
                const auto& node = static_cast<const SetComp&>(expression);
                walk_generators(walker, node.generators);
                walk_expression(walker, node.elt);
                return;
            }
            case NodeKind::GeneratorExp: {
                const auto& node = static_cast<const GeneratorExp&>(expression);
                walk_generators(walker, node.generators);
                walk_expression(walker, node.elt);
                return;
            }
            case NodeKind::DictComp: {
                const auto& node = static_cast<const DictComp&>(expression);
                walk_generators(walker, node.generators);
                walk_expression(walker, node.key);
                walk_expression(walker, node.value);
                return;
            }
            default: return;
        }
    });
}

Scope parameter_scope(const Parameters* parameters) {
    Scope scope;
    if (parameters == nullptr) return scope;
    auto bind = [&](const Parameter* parameter) {
        if (parameter != nullptr) scope.insert_or_assign(parameter->name.text, std::nullopt);
    };
    for (const Parameter* parameter : parameters->posonly) bind(parameter);
    for (const Parameter* parameter : parameters->args) bind(parameter);
    bind(parameters->vararg);
    for (const Parameter* parameter : parameters->kwonly) bind(parameter);
    bind(parameters->kwarg);
    return scope;
}

// Defaults are evaluated where the lambda is written, but its body runs only on a call, so a
// header-only walk stops after the parameters. For f = lambda: g() at module level, the reference
// to g is therefore recorded for the constant f and not for the module.
void walk_lambda(ReferenceWalker& walker, const Lambda& lambda) {
    walk_parameters(walker, lambda.parameters);
    if (walker.header_only) return;
    Restore class_scope(walker.class_scope);
    walker.class_scope.reset();
    walker.scopes.push_back(parameter_scope(lambda.parameters));
    walk_expression(walker, lambda.body);
    walker.scopes.pop_back();
}

// `atexit.register` keeps a function alive with its module; an application
// object's decorator methods keep it alive with the object.
void record_decorator_registration(ReferenceWalker& walker, const Expr* decorator, std::size_t enclosing,
                                   std::size_t node) {
    // For @app.get("/x") the call is stripped and app.get is evaluated; a bare @atexit.register is
    // evaluated as it stands.
    const Expr* called = decorator;
    if (const auto* call = node_cast<Call>(decorator)) called = call->func;
    std::optional<SymbolValue> value = evaluate_expression(walker, called);
    if (!value) return;
    if (symbol_dotted_name(*value) == "atexit.register") add_edge(walker, enclosing, node);
    if (value->kind != SymbolValue::Kind::Attribute) return;
    // The base is the object the method was taken from. With app known as a fastapi.FastAPI,
    // @app.get("/x") on read adds an edge from app to read, so reaching app reaches the handler.
    const std::vector<std::size_t> objects = nodes_of_value(*walker.builder, *value->base, walker.known);
    if (objects.empty()) return;
    const auto& node_types = walker.builder->node_types;
    auto type = node_types.find(objects.front());
    if (type != node_types.end() && registers(type->second, value->name)) add_edge(walker, objects.front(), node);
}

// Gives the text before <locals> in a nested definition's name. A method's body is recorded for
// its class node, so the method name has to be added: helper inside run of class C becomes
// C.run.<locals>.helper, while inside a plain function f it becomes f.<locals>.helper.
std::string local_owner_text(const GraphNode& declaration, std::string_view function_name) {
    if (declaration.kind == "class") return fmt::format("{}.{}", declaration.name, function_name);
    return declaration.name;
}

// Builds the scope a function body starts with, before its statements are walked. Python decides
// locality for the whole body at once, so a name assigned on the last line is already local on the
// first.
Scope function_body_scope(ReferenceWalker& walker, const FunctionDef& function, std::size_t node) {
    LocalDeclarationCollector collector = collect_local_declarations(function.body);
    // Names declared global or nonlocal belong to an outer scope even when stored here, so the
    // bindings collected for them are dropped. The find also covers a name that is declared but
    // not stored.
    for (std::string_view name : collector.outer_names) {
        if (auto found = collector.bindings.find(name); found != collector.bindings.end())
            collector.bindings.erase(found);
    }
    // Taken as a string before the loop, since add_local_node appends to found->locals and can
    // move the node that node_at refers to.
    const std::string owner_text = local_owner_text(node_at(walker, node), function.name.text);
    for (const auto& [name, offset] : collector.declarations) {
        const std::size_t local = add_local_node(walker, offset);
        walker.found->locals[local - kWalkLocalNodes].name = fmt::format("{}.<locals>.{}", owner_text, name);
        collector.bindings.insert_or_assign(name, SymbolValue::of_node(local));
    }
    for (auto& [name, binding] : parameter_scope(function.parameters)) {
        collector.bindings.insert_or_assign(name, std::nullopt);
    }
    return std::move(collector.bindings);
}

// Walks a function in two stages. Decorators, defaults and annotations are recorded for the
// enclosing owner, as they belong to the def statement; the body is recorded for the function's
// own node. A method without a node falls back to the owner, so its body's references count for
// the class.
void walk_function(ReferenceWalker& walker, const FunctionDef& function) {
    const std::size_t enclosing = walker.owner;
    const std::size_t node = declaration_node_for(walker, function.name.text);
    {
        // The outermost definition wins: while a class header is being walked, defining already
        // holds the class and its methods leave it alone. The block ends before the body, so the
        // body is walked with the earlier value.
        Restore defining(walker.defining);
        if (!walker.defining) walker.defining = node;
        for (const Expr* decorator : function.decorators) {
            record_decorator_registration(walker, decorator, enclosing, node);
            walk_expression(walker, decorator);
        }
        walk_parameters(walker, function.parameters);
        walk_annotation(walker, function.returns);
    }
    if (walker.header_only) return;
    Restore owner(walker.owner);
    walker.owner = node;
    walker.scopes.push_back(function_body_scope(walker, function, node));
    // Python does not let a function body see the names of the class around it as plain names, so
    // the class scope is switched off while the body is walked, as in walk_lambda.
    Restore class_scope(walker.class_scope);
    walker.class_scope.reset();
    walk_statements(walker, function.body);
    walker.scopes.pop_back();
}

// The index is taken before the push, so position is the slot the class scope is about to occupy.
// Unlike a function's scope it starts empty and gains names as assignments and imports are walked,
// because a class body looks names up while it runs.
void walk_class_body(ReferenceWalker& walker, const ClassDef& definition) {
    Restore class_scope(walker.class_scope);
    const std::size_t position = walker.scopes.size();
    walker.class_scope = position;
    walker.class_scopes.insert(position);
    walker.scopes.emplace_back();
    walk_statements(walker, definition.body);
    walker.scopes.pop_back();
    walker.class_scopes.erase(position);
}

// The header and the body run with the enclosing scope; the body runs again
// as the class's own, so that reaching the class reaches what it names.
void walk_class(ReferenceWalker& walker, const ClassDef& definition) {
    const std::size_t node = declaration_node_for(walker, definition.name.text);
    const bool outer_header_only = walker.header_only;
    {
        Restore defining(walker.defining);
        if (!walker.defining) walker.defining = node;
        walk_expressions(walker, definition.decorators);
        walk_expressions(walker, definition.bases);
        for (const Keyword* keyword : definition.keywords) walk_expression(walker, keyword->value);
        Restore header_only(walker.header_only);
        // In this first pass the body's statements count for the enclosing owner while method
        // bodies are skipped, since executing a class statement defines its methods without
        // calling them.
        walker.header_only = true;
        walk_class_body(walker, definition);
    }
    // A class inside a header-only walk stops here; its own pass comes when the surrounding class
    // body is walked again in full.
    if (outer_header_only) return;
    Restore owner(walker.owner);
    walker.owner = node;
    walk_class_body(walker, definition);
}

// The value is walked and evaluated before a target is rebound, so x = x.y still reads the old x.
// Each plain name then takes the resolved value, so that later uses can be followed to it; an
// unresolved value replaces the old binding with an empty one.
void walk_body_assignment(ReferenceWalker& walker, const Assign& assignment) {
    walk_expression(walker, assignment.value);
    const std::optional<SymbolValue> value = evaluate_expression(walker, assignment.value);
    for (const Expr* target : assignment.targets) {
        if (const auto* name = node_cast<Name>(target)) {
            walker.scopes.back().insert_or_assign(name->id, value);
        } else {
            walk_expression(walker, target);
        }
    }
}

// A module-level value runs with the module and again as the constant's
// own, so that reaching the constant reaches what its value names.
void walk_module_assignment(ReferenceWalker& walker, const Assign& assignment) {
    // The value is walked afresh for every target, so in A = B = make() the constants A and B each
    // get their own edges to what the value names.
    for (const Expr* target : assignment.targets) {
        const auto* name = node_cast<Name>(target);
        if (name != nullptr && name->id == "__all__") {
            walker.header_only = true;
            walk_expression(walker, assignment.value);
            walker.header_only = false;
        } else if (name != nullptr) {
            const std::size_t constant = declaration_node_for(walker, name->id);
            walker.header_only = true;
            // While the module owns the value, a mention of the constant itself is skipped, so a
            // self-referring value does not make the module reach its own constant.
            walker.defining = constant;
            walk_expression(walker, assignment.value);
            walker.defining.reset();
            walker.header_only = false;
            // Restored at the end of this branch, so the next target's header walk is again
            // recorded for the module.
            Restore owner(walker.owner);
            walker.owner = constant;
            walk_expression(walker, assignment.value);
        } else {
            walker.header_only = true;
            walk_expression(walker, assignment.value);
            walk_assignment_target(walker, target);
            walker.header_only = false;
        }
    }
}

// Annotation and value go through the same two passes as a plain module assignment. A target that
// is not a plain name, such as obj.field: int, has no constant, so the current owner is kept for
// both passes.
void walk_module_annotated_assignment(ReferenceWalker& walker, const AnnAssign& assignment) {
    walk_assignment_target(walker, assignment.target);
    const auto* name = node_cast<Name>(assignment.target);
    const std::size_t constant = name != nullptr ? declaration_node_for(walker, name->id) : walker.owner;
    auto walk_header = [&] {
        walk_annotation(walker, assignment.annotation);
        walk_expression(walker, assignment.value);
    };
    walker.header_only = true;
    walker.defining = constant;
    walk_header();
    walker.defining.reset();
    walker.header_only = false;
    Restore owner(walker.owner);
    walker.owner = constant;
    walk_header();
}

void walk_import(ReferenceWalker& walker, const Import& import) {
    for (const Alias* alias : import.names)
        add_edges_to_value(walker, SymbolValue::of_module(std::string(alias->name.text)));
    rebind_local_import(walker, import);
}

// Imported declarations are reached where the code uses them; the modules
// named here are reached now.
void walk_import_from(ReferenceWalker& walker, const ImportFrom& import) {
    const GraphBuilder& builder = *walker.builder;
    const DeadCodeModule& own = walked_module(walker);
    std::optional<std::string_view> text;
    if (!import.module.empty()) text = import.module.text;
    const std::string source = absolute_import_module(own.name, own.is_package, import.level, text);
    add_edges_to_value(walker, SymbolValue::of_module(source));
    auto known = builder.module_index.find(source);
    for (const Alias* alias : import.names) {
        const std::string_view name = alias->name.text;
        if (known != builder.module_index.end()) {
            const Scope& scope = builder.module_scopes[known->second];
            if (auto bound = scope.find(name); bound != scope.end()) {
                // A name bound in the source module wins over a submodule of the same name,
                // because the continue below skips the submodule lookup.
                if (bound->second && bound->second->kind == SymbolValue::Kind::Module)
                    add_edges_to_value(walker, *bound->second);
                continue;
            }
        }
        // Tried when the source module is not in the index or does not bind the name. For from pkg
        // import util this is pkg.util, and nothing is added if the index has no such module.
        std::string submodule = fmt::format("{}.{}", source, name);
        if (builder.module_index.contains(submodule))
            add_edges_to_value(walker, SymbolValue::of_module(std::move(submodule)));
    }
    rebind_local_import(walker, import);
}

// The default walk covers every node the reference walk has no rule for;
// definitions, assignments, imports, lambdas and comprehensions walk their
// parts themselves.
class ReferenceVisitor : public Visitor<ReferenceVisitor> {
public:
    explicit ReferenceVisitor(ReferenceWalker& walker) : walker_(walker) {}

    bool enter(const Node& node) {
        if (is_statement(node.kind)) return enter_statement(static_cast<const Stmt&>(node));
        if (is_expression(node.kind)) return enter_expression(static_cast<const Expr&>(node));
        return true;
    }

private:
    bool enter_statement(const Stmt& statement) {
        // An open scope means the statement sits inside a function or class. At module level
        // assigned names can have nodes of their own, so assignments take the variants that also
        // make the constant an owner.
        const bool in_body = !walker_.scopes.empty();
        switch (statement.kind) {
            case NodeKind::FunctionDef:
                walk_function(walker_, static_cast<const FunctionDef&>(statement));
                return false;
            case NodeKind::ClassDef: walk_class(walker_, static_cast<const ClassDef&>(statement)); return false;
            case NodeKind::Assign:
                if (in_body) {
                    walk_body_assignment(walker_, static_cast<const Assign&>(statement));
                } else {
                    walk_module_assignment(walker_, static_cast<const Assign&>(statement));
                }
                return false;
            case NodeKind::AugAssign:
                // x += 1 reads x, but enter_expression skips names that are not in Load context,
                // so the read has to be recorded here before the default walk handles the rest.
                if (std::optional<SymbolValue> value =
                        evaluate_expression(walker_, static_cast<const AugAssign&>(statement).target)) {
                    add_edges_to_value(walker_, *value);
                }
                return true;
            case NodeKind::AnnAssign: {
                const auto& assignment = static_cast<const AnnAssign&>(statement);
                if (!in_body) {
                    walk_module_annotated_assignment(walker_, assignment);
                    return false;
                }
                walk_expression(walker_, assignment.target);
                walk_annotation(walker_, assignment.annotation);
                walk_expression(walker_, assignment.value);
                return false;
            }
            // Type parameters name nothing the graph holds.
            case NodeKind::TypeAlias: {
                const auto& alias = static_cast<const TypeAlias&>(statement);
                walk_expression(walker_, alias.name);
                walk_expression(walker_, alias.value);
                return false;
            }
            case NodeKind::Import: walk_import(walker_, static_cast<const Import&>(statement)); return false;
            case NodeKind::ImportFrom:
                walk_import_from(walker_, static_cast<const ImportFrom&>(statement));
                return false;
            default: return true;
        }
    }

    bool enter_expression(const Expr& expression) {
        if (const auto* name = node_cast<Name>(&expression); name != nullptr && name->ctx != ExprContext::Load)
            return false;
        if (const auto* lambda = node_cast<Lambda>(&expression)) {
            walk_lambda(walker_, *lambda);
            return false;
        }
        // The whole expression is tried first, and returning true then visits its parts, so for
        // a.b.c the values of a.b and a are recorded as well when they resolve.
        if (std::optional<SymbolValue> value = evaluate_expression(walker_, &expression))
            record_reference(walker_, *value);
        switch (expression.kind) {
            case NodeKind::ListComp:
            case NodeKind::SetComp:
            case NodeKind::GeneratorExp:
            case NodeKind::DictComp: walk_comprehension(walker_, expression); return false;
            default: return true;
        }
    }

    ReferenceWalker& walker_;
};

}  // namespace

void collect_module_references(const GraphBuilder& builder, std::size_t module, std::size_t module_node,
                               ModuleReferences& found, ValueNodes& known) {
    // The walk starts with no open scope and with the module node as owner, so top-level
    // statements take the module-level paths. Edges and local nodes are appended to found; the
    // builder is only read.
    ReferenceWalker walker;
    walker.builder = &builder;
    walker.found = &found;
    walker.known = &known;
    walker.module = module;
    walker.owner = module_node;
    walk_statements(walker, builder.modules[module].facts->body());
}

void walk_statement(ReferenceWalker& walker, const Stmt& statement) { ReferenceVisitor(walker).walk(&statement); }

void walk_expression(ReferenceWalker& walker, const Expr* expression) { ReferenceVisitor(walker).walk(expression); }

void walk_annotation(ReferenceWalker& walker, const Expr* expression) {
    const auto* literal = node_cast<StringLiteral>(expression);
    if (literal == nullptr) return walk_expression(walker, expression);
    // A quoted annotation such as "Config" is source text, parsed with the module's target version
    // so that its names are recorded like those of an unquoted one. Text that fails to parse adds
    // no edges.
    auto parsed = parse_python_expression(literal->value, walked_module(walker).facts->target_version());
    if (!parsed || !parsed->ok() || parsed->expression == nullptr) return;
    // An expression walk leaves the scopes as it found them (comprehension and
    // lambda scopes are popped again), so the walker itself serves as the copy.
    walk_expression(walker, parsed->expression);
}

void walk_parameters(ReferenceWalker& walker, const Parameters* parameters) {
    if (parameters == nullptr) return;
    for (const Parameter* parameter : parameters->posonly) walk_expression(walker, parameter->default_value);
    for (const Parameter* parameter : parameters->args) walk_expression(walker, parameter->default_value);
    for (const Parameter* parameter : parameters->kwonly) walk_expression(walker, parameter->default_value);
    auto annotate = [&](const Parameter* parameter) {
        if (parameter != nullptr) walk_annotation(walker, parameter->annotation);
    };
    for (const Parameter* parameter : parameters->posonly) annotate(parameter);
    for (const Parameter* parameter : parameters->args) annotate(parameter);
    annotate(parameters->vararg);
    for (const Parameter* parameter : parameters->kwonly) annotate(parameter);
    annotate(parameters->kwarg);
}

// Walks the parts of a target that are read when it is assigned to. obj.attr = v reads obj,
// table[key] = v reads table and key, and a plain name reads nothing; tuples, lists and starred
// targets are taken apart first.
void walk_assignment_target(ReferenceWalker& walker, const Expr* target) {
    if (target == nullptr) return;
    switch (target->kind) {
        case NodeKind::Attribute: walk_expression(walker, static_cast<const Attribute*>(target)->value); return;
        case NodeKind::Subscript: {
            const auto* subscript = static_cast<const Subscript*>(target);
            walk_expression(walker, subscript->value);
            walk_expression(walker, subscript->slice);
            return;
        }
        case NodeKind::Starred: walk_assignment_target(walker, static_cast<const Starred*>(target)->value); return;
        case NodeKind::List:
            for (const Expr* element : static_cast<const List*>(target)->elts) walk_assignment_target(walker, element);
            return;
        case NodeKind::Tuple:
            for (const Expr* element : static_cast<const Tuple*>(target)->elts) walk_assignment_target(walker, element);
            return;
        default: return;
    }
}

// Finds the node that stands for a definition or constant of this name, falling back to the
// current owner when there is none. Inside a scope only the innermost one is consulted: a nested
// def is bound there by function_body_scope, while walking a method does not bind it in the class
// scope, so it normally counts as part of its class.
std::size_t declaration_node_for(const ReferenceWalker& walker, std::string_view name) {
    const GraphBuilder& builder = *walker.builder;
    if (walker.scopes.empty()) {
        auto found = builder.node_index.find(NodeKey{walker.module, std::string(name)});
        return found == builder.node_index.end() ? walker.owner : found->second;
    }
    const Scope& innermost = walker.scopes.back();
    auto bound = innermost.find(name);
    if (bound == innermost.end() || !bound->second) return walker.owner;
    const std::vector<std::size_t> nodes = nodes_of_value(builder, *bound->second, walker.known);
    return nodes.empty() ? walker.owner : nodes.front();
}

// Only scopes opened by this walk can be rebound. At module level the call does nothing, since the
// builder that holds the module scopes is const here.
void rebind_local_import(ReferenceWalker& walker, const Stmt& statement) {
    if (walker.scopes.empty()) return;
    const DeadCodeModule& own = walked_module(walker);
    bind_import_statement(statement, own.name, own.is_package, walker.scopes.back());
}

}  // namespace quorv::python
