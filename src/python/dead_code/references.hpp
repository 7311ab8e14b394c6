#pragma once
// The reference walk of the dead-code graph: for each piece of code, the
// node that owns it and the nodes it names, attributed by when Python runs
// that code.

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "python/dead_code/graph.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

struct ReferenceWalker {
    // The position in `scopes` of the class body being walked directly.
    std::optional<std::size_t> class_scope;
    // The declaration whose header is walked: it never reaches itself.
    std::optional<std::size_t> defining;
    std::vector<Scope> scopes;  // innermost last; empty at module level
    const GraphBuilder* builder = nullptr;
    ModuleReferences* found = nullptr;  // this module's edges and local nodes
    ValueNodes* known = nullptr;
    std::unordered_set<std::size_t> class_scopes;
    std::size_t module = 0;
    std::size_t owner = 0;
    // Set while only headers are walked: function and lambda bodies wait.
    bool header_only = false;
};

// Walks every top-level statement of the module with its node as owner.
void collect_module_references(const GraphBuilder& builder, std::size_t module, std::size_t module_node,
                               ModuleReferences& found, ValueNodes& known);

void walk_statement(ReferenceWalker& walker, const syntax::Stmt& statement);
void walk_expression(ReferenceWalker& walker, const syntax::Expr* expression);
void walk_annotation(ReferenceWalker& walker, const syntax::Expr* expression);
void walk_parameters(ReferenceWalker& walker, const syntax::Parameters* parameters);
void walk_assignment_target(ReferenceWalker& walker, const syntax::Expr* target);

// The node a definition or assignment target named `name` declares here.
std::size_t declaration_node_for(const ReferenceWalker& walker, std::string_view name);

// Applies an import inside a function or class body to the innermost scope.
void rebind_local_import(ReferenceWalker& walker, const syntax::Stmt& statement);

}  // namespace quorv::python
