/*
 * Builds a table of the classes in a module from the shared breadth-first node tree. Each class
 * found is described by its own position, its base and decorator names, and the functions defined
 * directly in its body. Each method entry repeats the name and position of its class, so it can be
 * used on its own.
 */
#include "python/tables/class_declarations.hpp"

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/spans.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Copies name, line and column from `owner`, so the caller must have set these three before the
// call. Only direct statements of the body are looked at: a function under an `if` in the class is
// not listed.
std::vector<MethodDeclaration> methods_of(const ClassDef& definition, const ClassDeclaration& owner,
                                          const LineIndex& line_index, std::string_view source) {
    std::vector<MethodDeclaration> methods;
    for (const Stmt* statement : definition.body) {
        const auto* function = node_cast<FunctionDef>(statement);
        if (function == nullptr) continue;
        SourcePosition start = start_position_or_default(SyntaxNodeRef::statement(*statement), line_index, source);
        methods.push_back({std::string(function->name.text), decorator_names(function->decorators), owner.name,
                           owner.line, owner.column, start.line, start.column});
    }
    return methods;
}

}  // namespace

std::vector<std::string> decorator_names(NodeList<Expr> decorators) {
    std::vector<std::string> names;
    for (const Expr* decorator : decorators) {
        std::string name = decorator_name(decorator);
        // Decorators without a name are dropped, so the result can be shorter than the decorator
        // list and its indexes need not match.
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> class_base_names(const ClassDef& definition) {
    std::vector<std::string> names;
    if (!definition.has_arguments) return names;
    for (const Expr* base : definition.bases) {
        // A base without a final name is skipped, so positions here need not match those in
        // `bases`.
        if (std::optional<std::string_view> name = final_name(base)) names.emplace_back(*name);
    }
    return names;
}

std::vector<ClassDeclaration> extract_class_declarations(NodeList<Stmt> body, const LineIndex& line_index,
                                                         std::string_view source) {
    // `shared` has to stay in scope, since `tree` is only a reference to what it holds.
    const auto shared = shared_module_tree(body);
    const NodeTree& tree = *shared;
    std::vector<ClassDeclaration> classes;
    // Goes by index because `parents` runs parallel to `nodes`.
    for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
        if (tree.nodes[index].kind() != SyntaxKind::Statement) continue;
        const auto* definition = tree.nodes[index].as<ClassDef>();
        if (definition == nullptr) continue;
        ClassDeclaration declaration;
        SourcePosition start = start_position_or_default(tree.nodes[index], line_index, source);
        declaration.line = start.line;
        declaration.column = start.column;
        declaration.name = std::string(definition->name.text);
        declaration.bases = class_base_names(*definition);
        // Must follow the assignments of name, line and column above, which methods_of copies into
        // each method.
        declaration.methods = methods_of(*definition, declaration, line_index, source);
        declaration.decorators = decorator_names(definition->decorators);
        // Index 0 is the root of the tree, so only direct children of the module count; a class
        // inside a module-level `if` or a function does not.
        declaration.top_level = tree.parents[index] == std::size_t{0};
        classes.push_back(std::move(declaration));
    }
    return classes;
}

const std::vector<ClassDeclaration>& class_declarations(const PythonModuleFacts& facts) {
    return facts.table<std::vector<ClassDeclaration>>(
        [&] { return extract_class_declarations(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
