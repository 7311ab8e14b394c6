#pragma once
// The dead-code reference graph of one Python target: a node per module and
// per module-level declaration, an edge wherever reaching one node reaches
// another, and the entries where production code is entered.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/dead_code_settings.hpp"
#include "python/module_facts.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

// One production module handed to the analysis; the list order is the
// module index.
struct DeadCodeModule {
    std::string name;  // dotted; a package's __init__ carries the package's name
    PythonModuleFactsHandle facts;
    bool is_root_package = false;  // an __init__.py whose name has one component
    bool is_package = false;       // an __init__.py
};

struct GraphNode {
    std::string name;  // empty for the module itself
    std::string kind;  // "function", "constant", "class", "module" or "local"
    std::size_t module = 0;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GraphEntry {
    std::optional<std::size_t> node;  // absent: the target named no node
    std::string kind;
    std::string name;
    friend bool operator==(const GraphEntry&, const GraphEntry&) = default;
};

struct ReferenceGraph {
    std::vector<std::string> modules;
    std::vector<GraphNode> nodes;
    // An edge (a, b): b is reachable whenever a is. Unique, ascending.
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    std::vector<GraphEntry> entries;
};

// What a name or expression stands for, as far as the analysis follows it.
// Values compare and hash structurally.
struct SymbolValue {
    enum class Kind : std::uint8_t { Node, Module, ImportedName, Attribute, OneOf };

    Kind kind = Kind::Node;
    std::size_t node = 0;                     // Node
    std::string module;                       // Module; the module of an ImportedName
    std::string name;                         // ImportedName; the attribute of an Attribute
    std::shared_ptr<const SymbolValue> base;  // Attribute; shared because values never change
    std::vector<SymbolValue> alternatives;    // OneOf

    static SymbolValue of_node(std::size_t node);
    static SymbolValue of_module(std::string module);
    static SymbolValue of_imported_name(std::string module, std::string name);
    static SymbolValue of_attribute(SymbolValue base, std::string name);
    static SymbolValue of_one_of(std::vector<SymbolValue> alternatives);

    friend bool operator==(const SymbolValue& left, const SymbolValue& right);
};

struct SymbolValueHash {
    std::size_t operator()(const SymbolValue& value) const;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A name bound with no value is bound to something the analysis does not
// follow; it still hides the name in outer scopes.
using Binding = std::optional<SymbolValue>;
// Names point into the parsed sources, which outlive the analysis.
using Scope = std::unordered_map<std::string_view, Binding, TextHash, std::equal_to<>>;
using VisitedValues = std::unordered_set<SymbolValue, SymbolValueHash>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

struct NodeKey {
    std::size_t module = 0;
    std::string name;
    friend bool operator==(const NodeKey&, const NodeKey&) = default;
};

struct NodeKeyHash {
    std::size_t operator()(const NodeKey& key) const;
};

// The state of one graph construction.
struct GraphBuilder {
    std::span<const DeadCodeModule> modules;
    std::vector<Scope> module_scopes;
    std::vector<GraphNode> nodes;
    // Every edge as inserted, repeats included; sorted and made unique once
    // the graph is complete, which is cheaper than a set per node.
    std::vector<std::pair<std::size_t, std::size_t>> successors;
    std::vector<GraphEntry> entries;
    std::vector<std::vector<std::string>> star_imports;
    std::unordered_map<NodeKey, std::size_t, NodeKeyHash> node_index;
    std::unordered_map<std::size_t, std::string> node_types;
    std::unordered_map<std::size_t, SymbolValue> node_values;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> module_index;
    // Module scopes and star-import lists are fixed before anything resolves,
    // so the names a star import brings are computed once per module.
    // Computed for every star source before the modules are walked in
    // parallel, so that the walks only read it.
    mutable std::vector<std::optional<TextSet>> star_export_cache;
};

// Nodes created by the walk of one module get ids from here on until the
// walk's additions join the graph.
inline constexpr std::size_t kWalkLocalNodes = std::size_t{1} << 62;

// What the reference walk of one module adds to the graph. Modules are
// walked in parallel; their additions join the graph in module order, so
// the graph is the same as if they had been walked one after another.
struct ModuleReferences {
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    std::vector<GraphNode> locals;  // node kWalkLocalNodes + i is locals[i]
    std::unordered_map<std::string, std::size_t> local_index;
};

// A value always leads to the same nodes once the declarations are done;
// names are looked up many times, so their nodes are kept (per walk: a walk's
// own nodes are in them).
using ValueNodes = std::unordered_map<SymbolValue, std::vector<std::size_t>, SymbolValueHash>;

ReferenceGraph build_reference_graph(std::span<const DeadCodeModule> modules,
                                     std::span<const DeclaredEntryPoint> entry_points);

// Makes `to` reachable whenever `from` is.
void add_successor(GraphBuilder& builder, std::size_t from, std::size_t to);

std::size_t add_node(GraphBuilder& builder, std::size_t module, std::string name, std::string_view kind,
                     std::size_t offset);

void add_entry(GraphBuilder& builder, const SymbolValue& target, std::string_view kind, std::string_view name);

void declare_top_level_statement(GraphBuilder& builder, std::size_t module, Scope& scope, bool in_compound,
                                 const syntax::Stmt& statement);

void record_assignment_value(GraphBuilder& builder, std::size_t node, const syntax::Expr* value, const Scope& scope);

// The value of an expression against one scope only; built-ins are unknown.
std::optional<SymbolValue> evaluate_symbol(const syntax::Expr* expression, const Scope& scope);

std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_module_names(
    std::span<const DeadCodeModule> modules);

// The node a terminal value stands for: a Node its index, a project Module
// its module node.
std::optional<std::size_t> node_of_value(const GraphBuilder& builder, const SymbolValue& value);

// The names the module lists in `__all__`, computed on first use.
const std::vector<std::string>& all_names_of(const DeadCodeModule& module);

}  // namespace quorv::python
