/*
 * Turns a list of Python modules into a graph of nodes, edges and entries for reachability
 * analysis. One GraphBuilder passes through fixed phases: index the module names, declare nodes
 * and scopes module by module, connect the modules in parallel, join the results, then add entries
 * and flatten the edges. Names are followed as symbolic values in a Scope, so an import can stand
 * for a module that is declared later. The parallel phase reads the shared builder and writes to
 * one result per module, which keeps node numbers independent of scheduling.
 */
#include "python/dead_code/graph.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>

#include <tbb/parallel_for.h>

#include "python/dead_code/references.hpp"
#include "python/dead_code/resolution.hpp"
#include "python/tables/module_declarations.hpp"
#include "support/unicode.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

constexpr std::array<std::string_view, 6> kApplicationTypes = {
    "flask.Flask", "flask.Blueprint", "fastapi.FastAPI", "fastapi.APIRouter", "typer.Typer", "click.Group"};

// The names the module itself reaches through: a reachable module keeps
// whatever these are bound to.
constexpr std::array<std::string_view, 3> kModuleHooks = {"__getattr__", "__dir__", "__path__"};

// The shifts of the seed make the result depend on order, so module "a" with name "b" normally
// hashes differently from module "b" with name "a".
void hash_combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Strips one call, so the decorators "@click.group()" and "@click.group" both yield the expression
// click.group.
const Expr* called_expression(const Expr* expression) {
    if (const auto* call = node_cast<Call>(expression)) return call->func;
    return expression;
}

// Compares by what a name is bound to and not by its spelling. A name that is unbound, or bound
// without a value, gives nullopt.
std::optional<std::string> dotted_symbol(const Expr* expression, const Scope& scope) {
    std::optional<SymbolValue> value = evaluate_symbol(expression, scope);
    if (!value) return std::nullopt;
    return symbol_dotted_name(*value);
}

std::optional<std::string_view> first_string_argument(const Call& call) {
    if (call.args.empty()) return std::nullopt;
    const auto* literal = node_cast<StringLiteral>(call.args.front());
    if (literal == nullptr) return std::nullopt;
    return literal->value;
}

// A later definition replaces the earlier binding, as it does when Python runs the module. The key
// is a view, so it must point into source text and not into a temporary string.
void bind_node(Scope& scope, std::string_view name, std::size_t node) {
    scope.insert_or_assign(name, SymbolValue::of_node(node));
}

void declare_function(GraphBuilder& builder, std::size_t module, Scope& scope, const FunctionDef& definition) {
    const std::size_t node =
        add_node(builder, module, std::string(definition.name.text), "function", definition.start());
    // Decorators are evaluated before the function's own name is bound, so a decorator that uses
    // the same name still sees the earlier binding.
    for (const Expr* decorator : definition.decorators) {
        // click.group turns the function into a click.Group object, so the node gets the same type
        // as a variable assigned from a click.Group call.
        if (dotted_symbol(called_expression(decorator), scope) == "click.group")
            builder.node_types[node] = "click.Group";
    }
    bind_node(scope, definition.name.text, node);
}

void declare_assignment(GraphBuilder& builder, std::size_t module, Scope& scope, const Assign& assignment) {
    for (const Expr* target : assignment.targets) {
        const auto* name = node_cast<Name>(target);
        // Plain names become nodes, while "a.b = 1" and "x, y = f()" declare nothing here.
        // "__all__" is skipped because its contents reach the graph through all_names_of.
        if (name == nullptr || name->id == "__all__") continue;
        const std::size_t node = add_node(builder, module, std::string(name->id), "constant", assignment.start());
        // The value is recorded before the target is bound, so in "x = x.y" the right side is
        // evaluated against the earlier x.
        record_assignment_value(builder, node, assignment.value, scope);
        bind_node(scope, name->id, node);
    }
}

void declare_annotated_assignment(GraphBuilder& builder, std::size_t module, Scope& scope,
                                  const AnnAssign& assignment) {
    const auto* name = node_cast<Name>(assignment.target);
    if (name == nullptr) return;
    const std::size_t node = add_node(builder, module, std::string(name->id), "constant", assignment.start());
    // A bare annotation such as "x: int" still gets a node and a binding; there is just no value
    // to follow.
    if (assignment.value != nullptr) record_assignment_value(builder, node, assignment.value, scope);
    bind_node(scope, name->id, node);
}

void declare_star_import(GraphBuilder& builder, std::size_t module, Scope& scope, const ImportFrom& statement) {
    for (const Alias* alias : statement.names) {
        if (alias->name.text != "*") continue;
        const DeadCodeModule& own = builder.modules[module];
        std::optional<std::string_view> text;
        // "from . import *" has no module text, so nullopt is passed and the level together with
        // the module's own name decides the source.
        if (!statement.module.empty()) text = statement.module.text;
        builder.star_imports[module].push_back(absolute_import_module(own.name, own.is_package, statement.level, text));
        // Star names are resolved through star_imports, so a "*" binding left by
        // bind_import_statement has to go. If it stayed, add_exported_names would take "*" as a
        // candidate name.
        if (auto star = scope.find(std::string_view("*")); star != scope.end()) scope.erase(star);
        return;
    }
}

// Every module-level name a statement binds by itself (nested blocks are
// declared one statement at a time).
std::vector<std::string_view> names_bound_by(const Stmt& statement) {
    // This list has to agree with what the declare functions bind. A name missing here would get
    // no snapshot, and a binding inside a block would then replace the outer one instead of being
    // merged with it.
    std::vector<std::string_view> names;
    if (const auto* definition = node_cast<FunctionDef>(&statement)) names.push_back(definition->name.text);
    if (const auto* definition = node_cast<ClassDef>(&statement)) names.push_back(definition->name.text);
    if (const auto* assignment = node_cast<Assign>(&statement)) {
        for (const Expr* target : assignment->targets) {
            const auto* name = node_cast<Name>(target);
            if (name != nullptr && name->id != "__all__") names.push_back(name->id);
        }
    }
    if (const auto* assignment = node_cast<AnnAssign>(&statement)) {
        if (const auto* name = node_cast<Name>(assignment->target)) names.push_back(name->id);
    }
    std::vector<std::string_view> imported = import_bound_names(statement);
    names.insert(names.end(), imported.begin(), imported.end());
    return names;
}

// Opening up an existing OneOf keeps repeated merges flat: adding C to {A, B} gives {A, B, C} and
// not {{A, B}, C}.
std::vector<SymbolValue> alternatives_of(const SymbolValue& value) {
    if (value.kind == SymbolValue::Kind::OneOf) return value.alternatives;
    return {value};
}

// A name bound differently before and inside a block may hold either value.
void merge_with_snapshot(Binding& current, const Binding& before) {
    // If either side is bound without a value, the current binding stays as it is. Two
    // declarations of one name in a module share a node, so they compare equal here and need no
    // OneOf.
    if (!current || !before || *current == *before) return;
    std::vector<SymbolValue> merged = alternatives_of(*before);
    // Earlier alternatives keep their place and repeats are dropped: {A, B} before and {B, C} now
    // give {A, B, C}. The order is part of the value, since equality and hash both read the list
    // in sequence.
    for (SymbolValue& alternative : alternatives_of(*current)) {
        if (std::ranges::find(merged, alternative) == merged.end()) merged.push_back(std::move(alternative));
    }
    current = SymbolValue::of_one_of(std::move(merged));
}

// Two kinds of absence are kept apart: an empty outer optional means the name was not in the
// scope, while an empty Binding inside it means the name was bound to something that is not
// followed.
struct NameSnapshot {
    std::string_view name;
    std::optional<Binding> binding;  // absent: the name was unbound
};

std::vector<NameSnapshot> snapshot_names(const Scope& scope, std::span<const std::string_view> names) {
    std::vector<NameSnapshot> snapshot;
    for (std::string_view name : names) {
        // A target repeated within one statement is saved once, so it is also merged once.
        if (std::ranges::any_of(snapshot, [&](const NameSnapshot& taken) { return taken.name == name; })) continue;
        auto found = scope.find(name);
        snapshot.push_back({name, found == scope.end() ? std::nullopt : std::optional<Binding>(found->second)});
    }
    return snapshot;
}

void merge_snapshot(Scope& scope, const std::vector<NameSnapshot>& snapshot) {
    for (const NameSnapshot& taken : snapshot) {
        auto found = scope.find(taken.name);
        // Without an earlier binding there is nothing to merge, so a name first bound inside an
        // "if" keeps the block's value alone.
        if (found == scope.end() || !taken.binding) continue;
        merge_with_snapshot(found->second, *taken.binding);
    }
}

// These kinds are finished once their own names are bound. The walk stops at them, so the bodies
// of functions and classes declare nothing at module level.
bool declares_itself(const Stmt& statement) {
    switch (statement.kind) {
        case NodeKind::FunctionDef:
        case NodeKind::ClassDef:
        case NodeKind::Assign:
        case NodeKind::AnnAssign:
        case NodeKind::Import:
        case NodeKind::ImportFrom: return true;
        default: return false;
    }
}

// The statement blocks nested in a compound statement, in source order.
std::vector<NodeList<Stmt>> nested_blocks(const Stmt& statement) {
    // A block may be empty, such as the orelse of a loop without "else"; the caller then has no
    // statements to walk. Source order matters because later blocks merge with the bindings left
    // by earlier ones.
    std::vector<NodeList<Stmt>> blocks;
    switch (statement.kind) {
        case NodeKind::If: {
            const auto& node = static_cast<const If&>(statement);
            blocks.push_back(node.body);
            for (const ElifElseClause* clause : node.elif_else_clauses) blocks.push_back(clause->body);
            break;
        }
        case NodeKind::For: {
            const auto& node = static_cast<const For&>(statement);
            blocks = {node.body, node.orelse};
            break;
        }
        case NodeKind::While: {
            const auto& node = static_cast<const While&>(statement);
            blocks = {node.body, node.orelse};
            break;
        }
        case NodeKind::With: blocks.push_back(static_cast<const With&>(statement).body); break;
        case NodeKind::Try: {
            const auto& node = static_cast<const Try&>(statement);
            blocks.push_back(node.body);
            for (const ExceptHandler* handler : node.handlers) blocks.push_back(handler->body);
            blocks.push_back(node.orelse);
            blocks.push_back(node.finalbody);
            break;
        }
        case NodeKind::Match:
            for (const MatchCase* match_case : static_cast<const Match&>(statement).cases)
                blocks.push_back(match_case->body);
            break;
        default: break;
    }
    return blocks;
}

void declare_module(GraphBuilder& builder, std::size_t module) {
    // The module's own node must exist first: add_node links each declaration to it through
    // node_index.at, which throws if the key is missing.
    add_node(builder, module, std::string(), "module", 0);
    Scope scope;
    for (const Stmt* statement : builder.modules[module].facts->body()) {
        declare_top_level_statement(builder, module, scope, false, *statement);
    }
    // The scope is stored after the whole body has been walked, so the connecting phase sees the
    // final bindings and not those at some earlier statement.
    builder.module_scopes[module] = std::move(scope);
}

// Every enclosing package's __init__ is imported along with a submodule.
void add_package_edges(const GraphBuilder& builder, std::size_t module, std::size_t own, const TextSet& package_names,
                       ModuleReferences& found, ValueNodes& known) {
    const std::string& name = builder.modules[module].name;
    // For "a.b.c" the prefixes tried are "a" and "a.b". The full name is not among them, and a
    // prefix that is not a known package is skipped.
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        std::string_view prefix = std::string_view(name).substr(0, dot);
        if (!package_names.contains(prefix)) continue;
        add_value_edges(builder, found.edges, own, SymbolValue::of_module(std::string(prefix)), &known);
    }
}

// Reads only what the declarations fixed, so modules connect in parallel.
ModuleReferences connect_module(const GraphBuilder& builder, std::size_t module, const TextSet& package_names) {
    ModuleReferences found;
    ValueNodes known;
    // declare_module has already given each module a node under the empty name, so this lookup
    // finds it.
    const std::size_t own = builder.node_index.at(NodeKey{module, std::string()});
    add_package_edges(builder, module, own, package_names, found, known);
    const std::string& name = builder.modules[module].name;
    for (std::string_view hook : kModuleHooks) {
        add_value_edges(builder, found.edges, own, SymbolValue::of_imported_name(name, std::string(hook)), &known);
    }
    collect_module_references(builder, module, own, found, known);
    return found;
}

// The module's local nodes take the next indices, as if it had been walked
// right after the modules before it.
void join_module_references(GraphBuilder& builder, ModuleReferences found) {
    // The base is read before any local node is appended. With 10 nodes in the graph, the walk's
    // node kWalkLocalNodes + 2 becomes node 12, while ids below kWalkLocalNodes already belong to
    // the graph and stay unchanged.
    const std::size_t base = builder.nodes.size();
    auto joined = [&](std::size_t node) { return node >= kWalkLocalNodes ? base + (node - kWalkLocalNodes) : node; };
    for (auto& [key, position] : found.local_index) {
        // emplace leaves an entry that already exists under the same key untouched.
        builder.node_index.emplace(NodeKey{found.locals[position].module, key}, base + position);
    }
    std::ranges::move(found.locals, std::back_inserter(builder.nodes));
    // An edge can run between a declared node and a local one, so both ends are translated.
    for (const auto& [from, to] : found.edges) add_successor(builder, joined(from), joined(to));
}

// The walks read the names of star imports; they are computed beforehand.
void compute_star_sources(const GraphBuilder& builder) {
    for (const std::vector<std::string>& sources : builder.star_imports) {
        for (const std::string& source : sources) {
            // Sources outside the given modules, such as third-party packages, are passed over.
            if (auto known = builder.module_index.find(source); known != builder.module_index.end()) {
                // The result is dropped on purpose: the call is made to fill star_export_cache
                // while a single thread is running.
                star_exported_names(builder, known->second);
            }
        }
    }
}

void connect_modules(GraphBuilder& builder) {
    const std::span<const DeadCodeModule> modules = builder.modules;
    TextSet package_names;
    for (const DeadCodeModule& module : modules) {
        if (module.is_package) package_names.insert(module.name);
    }
    compute_star_sources(builder);
    // One slot per module is allocated up front, so each task writes to its own element and needs
    // no lock.
    std::vector<ModuleReferences> found(modules.size());
    tbb::parallel_for(std::size_t{0}, modules.size(),
                      [&](std::size_t module) { found[module] = connect_module(builder, module, package_names); });
    for (ModuleReferences& module : found) join_module_references(builder, std::move(module));
}

// The order of the tests sets the precedence: a root package that also has an "__all__" list is
// reported as "package" and not as "export".
std::optional<std::string_view> module_entry_kind(const DeadCodeModule& module) {
    if (module.is_root_package) return "package";
    // The suffix ".__main__" is nine characters long, so "pkg.__main__" matches while a bare
    // "__main__" does not.
    if (module.name.size() >= 9 && module.name.ends_with(".__main__")) return "main";
    if (!all_names_of(module).empty()) return "export";
    return std::nullopt;
}

// Names like "__version__" count as private too, because they also begin with an underscore.
bool is_public(std::string_view name) { return name.empty() || !name.starts_with("_"); }

void add_exported_names(GraphBuilder& builder, std::size_t module) {
    const DeadCodeModule& own = builder.modules[module];
    const std::vector<std::string>& all_names = all_names_of(own);
    if (all_names.empty() && !own.is_root_package) return;
    std::vector<std::string> candidates;
    for (const auto& [name, binding] : builder.module_scopes[module]) candidates.emplace_back(name);
    // "__all__" may list names that have no binding in the scope, for example ones that arrive
    // through a star import, so its entries are candidates as well.
    candidates.insert(candidates.end(), all_names.begin(), all_names.end());
    // declare_star_import stores the source and not the names, so the scope lacks them and a root
    // package has to collect them here.
    if (own.is_root_package) {
        for (const std::string& source : builder.star_imports[module]) {
            auto known = builder.module_index.find(source);
            if (known == builder.module_index.end()) continue;
            const TextSet& names = star_exported_names(builder, known->second);
            candidates.insert(candidates.end(), names.begin(), names.end());
        }
    }
    const TextSet listed(all_names.begin(), all_names.end());
    for (const std::string& candidate : candidates) {
        // A filled "__all__" decides alone: with "_a" listed, "_a" is exported and an unlisted "b"
        // is not. Without one, a root package exports its public names.
        const bool exported =
            !all_names.empty() ? listed.contains(candidate) : own.is_root_package && is_public(candidate);
        if (!exported) continue;
        add_entry(builder, SymbolValue::of_imported_name(own.name, candidate), "export", own.name + ":" + candidate);
    }
}

// The first run of non-white-space characters: extras after a blank are
// not part of the reference.
std::string_view first_word(std::string_view text) {
    std::size_t offset = 0;
    // The value text.size() means that no word has begun. It also makes text of blanks alone end
    // in substr(text.size()), which is valid and empty.
    std::size_t start = text.size();
    while (offset < text.size()) {
        // next_code_point moves offset past a character that may take several bytes, so the
        // position before it is kept. For "a:b [x]" the blank is found at 3 and the result is
        // "a:b".
        const std::size_t at = offset;
        const char32_t c = support::unicode::next_code_point(text, offset);
        if (support::unicode::is_white_space(c)) {
            if (start != text.size()) return text.substr(start, at - start);
        } else if (start == text.size()) {
            start = at;
        }
    }
    return text.substr(start);
}

// "pkg.cli:App.run" becomes the attribute "run" of the attribute "App" of module "pkg.cli".
// Without a colon the whole word names a module.
SymbolValue entry_point_target(std::string_view reference) {
    const std::string_view text = first_word(reference);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return SymbolValue::of_module(std::string(text));
    SymbolValue target = SymbolValue::of_module(std::string(text.substr(0, colon)));
    std::string_view rest = text.substr(colon + 1);
    while (true) {
        const std::size_t dot = rest.find('.');
        // On the last part dot is npos, and substr(0, npos) takes all that is left, so that part
        // is added before the loop ends.
        target = SymbolValue::of_attribute(std::move(target), std::string(rest.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return target;
}

std::vector<std::pair<std::size_t, std::size_t>> flatten_edges(GraphBuilder& builder) {
    // The edge list is moved out of the builder, so edges have to be complete by now; one added
    // later would not reach the result.
    std::vector<std::pair<std::size_t, std::size_t>> edges = std::move(builder.successors);
    std::ranges::sort(edges);
    // std::unique drops equal neighbours only, which is why the sort comes first.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

}  // namespace

// Like the other factories, this fills just the fields its Kind uses and leaves the rest at their
// defaults. Equality and hash look at those same fields.
SymbolValue SymbolValue::of_node(std::size_t node) {
    SymbolValue value;
    value.kind = Kind::Node;
    value.node = node;
    return value;
}

SymbolValue SymbolValue::of_module(std::string module) {
    SymbolValue value;
    value.kind = Kind::Module;
    value.module = std::move(module);
    return value;
}

SymbolValue SymbolValue::of_imported_name(std::string module, std::string name) {
    SymbolValue value;
    value.kind = Kind::ImportedName;
    value.module = std::move(module);
    value.name = std::move(name);
    return value;
}

SymbolValue SymbolValue::of_attribute(SymbolValue base, std::string name) {
    SymbolValue value;
    value.kind = Kind::Attribute;
    // A struct cannot hold a member of its own type by value, so the base lives behind a pointer,
    // and copies of a long attribute chain share it.
    value.base = std::make_shared<const SymbolValue>(std::move(base));
    value.name = std::move(name);
    return value;
}

SymbolValue SymbolValue::of_one_of(std::vector<SymbolValue> alternatives) {
    SymbolValue value;
    value.kind = Kind::OneOf;
    value.alternatives = std::move(alternatives);
    return value;
}

bool operator==(const SymbolValue& left, const SymbolValue& right) {
    if (left.kind != right.kind) return false;
    switch (left.kind) {
        case SymbolValue::Kind::Node: return left.node == right.node;
        case SymbolValue::Kind::Module: return left.module == right.module;
        case SymbolValue::Kind::ImportedName: return left.module == right.module && left.name == right.name;
        case SymbolValue::Kind::Attribute:
            // Copies that share a base are settled by the pointer test; the recursive comparison
            // runs only for separate bases. The dereference relies on an Attribute having a base,
            // as of_attribute ensures.
            return left.name == right.name && (left.base == right.base || *left.base == *right.base);
        case SymbolValue::Kind::OneOf: return left.alternatives == right.alternatives;
    }
    return false;
}

// This must read no field that operator== ignores, or equal values could land in different buckets
// and be visited twice. Starting from the kind separates a Module from other kinds that carry the
// same text.
std::size_t SymbolValueHash::operator()(const SymbolValue& value) const {
    std::size_t seed = static_cast<std::size_t>(value.kind);
    switch (value.kind) {
        case SymbolValue::Kind::Node: hash_combine(seed, value.node); break;
        case SymbolValue::Kind::Module: hash_combine(seed, std::hash<std::string>{}(value.module)); break;
        case SymbolValue::Kind::ImportedName:
            hash_combine(seed, std::hash<std::string>{}(value.module));
            hash_combine(seed, std::hash<std::string>{}(value.name));
            break;
        case SymbolValue::Kind::Attribute:
            hash_combine(seed, std::hash<std::string>{}(value.name));
            hash_combine(seed, (*this)(*value.base));
            break;
        case SymbolValue::Kind::OneOf:
            for (const SymbolValue& alternative : value.alternatives) hash_combine(seed, (*this)(alternative));
            break;
    }
    return seed;
}

std::size_t NodeKeyHash::operator()(const NodeKey& key) const {
    std::size_t seed = key.module;
    hash_combine(seed, std::hash<std::string>{}(key.name));
    return seed;
}

const std::vector<std::string>& all_names_of(const DeadCodeModule& module) {
    return module_declarations(*module.facts).all_names;
}

std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_module_names(
    std::span<const DeadCodeModule> modules) {
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index;
    // If two modules carry the same name, the later one in the list wins the lookup.
    for (std::size_t i = 0; i < modules.size(); ++i) index.insert_or_assign(modules[i].name, i);
    return index;
}

std::optional<std::size_t> node_of_value(const GraphBuilder& builder, const SymbolValue& value) {
    if (value.kind == SymbolValue::Kind::Node) return value.node;
    // ImportedName, Attribute and OneOf values are not terminal and give nullopt; they have to be
    // resolved to a Node or Module first.
    if (value.kind != SymbolValue::Kind::Module) return std::nullopt;
    auto module = builder.module_index.find(value.module);
    // A module that is not part of the analysed list, such as one from the standard library, has
    // no node.
    if (module == builder.module_index.end()) return std::nullopt;
    auto node = builder.node_index.find(NodeKey{module->second, std::string()});
    if (node == builder.node_index.end()) return std::nullopt;
    return node->second;
}

std::size_t add_node(GraphBuilder& builder, std::size_t module, std::string name, std::string_view kind,
                     std::size_t offset) {
    NodeKey key{module, std::move(name)};
    // The first declaration fixes the node: a second "def f" in the same module gets the existing
    // index back, and the kind and position of the first one stay.
    if (auto found = builder.node_index.find(key); found != builder.node_index.end()) return found->second;
    const LinePosition position = builder.modules[module].facts->line_index().position(offset);
    const std::size_t index = builder.nodes.size();
    builder.nodes.push_back(GraphNode{key.name, std::string(kind), module, position.line, position.column});
    // This is worked out before key is moved into the index, since key.name cannot be relied on
    // afterwards.
    const bool is_declaration = !key.name.empty();
    builder.node_index.emplace(std::move(key), index);
    // Using a declaration means its module was imported and run, so the edge goes from the
    // declaration to the module. The opposite edge is not added, as a reachable module does not
    // make all its declarations reachable.
    if (is_declaration) add_successor(builder, index, builder.node_index.at(NodeKey{module, std::string()}));
    return index;
}

void add_successor(GraphBuilder& builder, std::size_t from, std::size_t to) {
    builder.successors.emplace_back(from, to);
}

void add_entry(GraphBuilder& builder, const SymbolValue& target, std::string_view kind, std::string_view name) {
    const std::vector<std::size_t> nodes = nodes_of_value(builder, target);
    // One target can lead to several nodes, and each gets its own entry with the same kind and
    // name.
    for (std::size_t node : nodes) builder.entries.push_back(GraphEntry{node, std::string(kind), std::string(name)});
    // A target that leads nowhere is still kept, as an entry without a node, so the result shows
    // that it was not found.
    if (nodes.empty()) builder.entries.push_back(GraphEntry{std::nullopt, std::string(kind), std::string(name)});
}

// Follows names and attribute chains: if "m" is bound to a module, "m.a.b" becomes attribute "b"
// of attribute "a" of that module. Calls, subscripts and literals give nullopt.
std::optional<SymbolValue> evaluate_symbol(const Expr* expression, const Scope& scope) {
    if (const auto* name = node_cast<Name>(expression)) {
        auto found = scope.find(name->id);
        if (found == scope.end()) return std::nullopt;
        // A binding without a value comes back as nullopt as well, so callers cannot tell it from
        // an unbound name.
        return found->second;
    }
    if (const auto* attribute = node_cast<Attribute>(expression)) {
        std::optional<SymbolValue> base = evaluate_symbol(attribute->value, scope);
        if (!base) return std::nullopt;
        return SymbolValue::of_attribute(std::move(*base), std::string(attribute->attr.text));
    }
    return std::nullopt;
}

void record_assignment_value(GraphBuilder& builder, std::size_t node, const Expr* value, const Scope& scope) {
    // An assignment like "run = main" makes the node stand for what main is bound to. Repeated
    // assignments to one name share a node, so a later value that can be followed replaces the
    // earlier one.
    if (std::optional<SymbolValue> alias = evaluate_symbol(value, scope)) builder.node_values[node] = std::move(*alias);
    const auto* call = node_cast<Call>(value);
    if (call == nullptr) return;
    const std::optional<std::string> callee = dotted_symbol(call->func, scope);
    if (!callee) return;
    // The variable stands for the module named by the literal, so uses of it can be followed like
    // an ordinary import. An argument computed at run time adds no value.
    if (*callee == "importlib.import_module") {
        if (std::optional<std::string_view> text = first_string_argument(*call)) {
            builder.node_values[node] = SymbolValue::of_module(std::string(*text));
        }
    }
    // The callee's dotted name has to equal a listed one exactly; a call that resolves to
    // "flask.Flask" gives the node that type.
    if (std::ranges::find(kApplicationTypes, *callee) != kApplicationTypes.end()) builder.node_types[node] = *callee;
}

void declare_top_level_statement(GraphBuilder& builder, std::size_t module, Scope& scope, bool in_compound,
                                 const Stmt& statement) {
    std::vector<NameSnapshot> snapshot;
    // A nested statement may not run, so earlier bindings are saved before it and merged after it.
    // With "from a import f" in a try body and "from b import f" in its handler, the first finds f
    // unbound and stands alone, and the second leaves f as one of the two.
    if (in_compound) snapshot = snapshot_names(scope, names_bound_by(statement));
    switch (statement.kind) {
        case NodeKind::FunctionDef:
            declare_function(builder, module, scope, static_cast<const FunctionDef&>(statement));
            break;
        case NodeKind::ClassDef: {
            const auto& definition = static_cast<const ClassDef&>(statement);
            bind_node(scope, definition.name.text,
                      add_node(builder, module, std::string(definition.name.text), "class", statement.start()));
            break;
        }
        case NodeKind::Assign: declare_assignment(builder, module, scope, static_cast<const Assign&>(statement)); break;
        case NodeKind::AnnAssign:
            declare_annotated_assignment(builder, module, scope, static_cast<const AnnAssign&>(statement));
            break;
        default: break;
    }
    const DeadCodeModule& own = builder.modules[module];
    bind_import_statement(statement, own.name, own.is_package, scope);
    if (const auto* import = node_cast<ImportFrom>(&statement)) declare_star_import(builder, module, scope, *import);
    if (in_compound) merge_snapshot(scope, snapshot);
    if (declares_itself(statement)) return;
    for (NodeList<Stmt> block : nested_blocks(statement)) {
        // Nested blocks share the module's scope, since Python blocks open none of their own. The
        // flag stays true at any depth, so deeper statements merge as well.
        for (const Stmt* nested : block) declare_top_level_statement(builder, module, scope, true, *nested);
    }
}

ReferenceGraph build_reference_graph(std::span<const DeadCodeModule> modules,
                                     std::span<const DeclaredEntryPoint> entry_points) {
    GraphBuilder builder;
    builder.modules = modules;
    // These vectors are indexed by module number during the walks, so they need their full size
    // before the first module is declared.
    builder.module_scopes.resize(modules.size());
    builder.star_imports.resize(modules.size());
    builder.star_export_cache.resize(modules.size());
    builder.module_index = index_module_names(modules);
    // The declarations table is computed once per module and may be computed
    // on any thread; computing it for all modules up front keeps it off the
    // single-threaded walk.
    tbb::parallel_for(std::size_t{0}, modules.size(), [&](std::size_t module) { all_names_of(modules[module]); });

    // All modules are declared before any is connected, so a reference can reach a module that
    // comes later in the list.
    for (std::size_t module = 0; module < modules.size(); ++module) declare_module(builder, module);

    connect_modules(builder);

    // Entries come after the connecting phase, when scopes, star names and nodes are settled.
    for (std::size_t module = 0; module < modules.size(); ++module) {
        if (std::optional<std::string_view> kind = module_entry_kind(modules[module])) {
            add_entry(builder, SymbolValue::of_module(modules[module].name), *kind, modules[module].name);
        }
        add_exported_names(builder, module);
    }

    for (const DeclaredEntryPoint& entry : entry_points) {
        // The entry keeps the full reference as its name, although the target is taken from its
        // first word: "pkg:main [x]" targets main in pkg.
        add_entry(builder, entry_point_target(entry.reference), entry.kind, entry.reference);
    }

    ReferenceGraph graph;
    graph.edges = flatten_edges(builder);
    // Edges and entries refer to nodes by index, so moving the vector leaves them valid.
    graph.nodes = std::move(builder.nodes);
    graph.entries = std::move(builder.entries);
    graph.modules.reserve(modules.size());
    // The order must match the input, because GraphNode::module is an index into this list.
    for (const DeadCodeModule& module : modules) graph.modules.push_back(module.name);
    return graph;
}

}  // namespace quorv::python
