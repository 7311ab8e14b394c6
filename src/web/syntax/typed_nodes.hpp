#pragma once
// Typed views of the constructs the facts and checks read, with the shapes
// in which the grammars spell them folded into one: a function is the same
// view whether it is a declaration, an expression, an arrow, a method or a
// body-less signature; `declare` and the namespace statement wrapper are
// seen through; an import or export statement says which form it is.
// Every view holds plain node handles: an absent part is an absent node.

#include <optional>
#include <string_view>
#include <vector>

#include "web/syntax/syntax_tree.hpp"

namespace quorv::web::syntax {

// --- declarations and statements ---------------------------------------------

// A statement with `declare` and the grammar's statement wrapper of a
// namespace removed: `declaration` is the declaration itself, `ambient`
// tells whether `declare` stood before it.
struct DeclarationView {
    Node declaration;
    bool ambient = false;
};
DeclarationView unwrap_declaration(Node statement);

// Every function node, arrows and methods included. Walks ask it of most
// nodes they pass: inline.
inline bool is_function_kind(NodeKind kind) {
    switch (kind) {
        case NodeKind::FunctionDeclaration:
        case NodeKind::GeneratorFunctionDeclaration:
        case NodeKind::FunctionExpression:
        case NodeKind::GeneratorFunction:
        case NodeKind::FunctionSignature:
        case NodeKind::ArrowFunction:
        case NodeKind::MethodDefinition:
        case NodeKind::MethodSignature:
        case NodeKind::AbstractMethodSignature: return true;
        default: return false;
    }
}
bool is_class_kind(NodeKind kind);  // class declarations and class expressions

// A function of any form. A method's node is the method definition: it
// starts at its first modifier (static, async, get, set, *, an accessibility
// word) or at its key, after any decorators, and ends with its body.
struct FunctionView {
    Node node;
    Node name;             // own identifier (a method's key); absent for anonymous functions
    Node type_parameters;  // the list in angle brackets
    Node parameters;       // formal_parameters, or an arrow's single bare parameter
    Node return_type;      // the annotation (colon included)
    Node body;             // statement block, or an arrow's expression body; absent without one
    bool is_arrow = false;
    bool is_method = false;  // class or object method, getter, setter, constructor, signature
    bool is_async = false;
    bool is_generator = false;
    bool is_declaration = false;  // a function declaration or a body-less declaration signature
};
std::optional<FunctionView> function_view(Node node);

// One formal parameter.
struct ParameterView {
    Node node;
    Node pattern;        // identifier, destructuring pattern, or `this`
    Node type;           // annotation (colon included)
    Node default_value;  // initializer after "="
    bool rest = false;
    bool optional = false;  // written with "?"
    bool this_parameter = false;
};
std::vector<ParameterView> parameters_of(const FunctionView& function);
// The same parameters, each given to `visit` in order, without a list.
template <typename Visit>
void for_each_parameter(const FunctionView& function, Visit&& visit);

struct ClassView {
    Node node;
    Node name;
    Node superclass;  // the expression after `extends`
    Node body;
    bool ambient = false;  // declared with `declare`
    bool abstract = false;
};
std::optional<ClassView> class_view(Node node);

// var, let, const (and the TypeScript `declare` forms): its keyword and declarators.
struct VariableDeclarationView {
    Node node;
    std::string_view keyword;  // "var", "let", "const", "using", "await using"
    bool ambient = false;
    std::vector<Node> declarators;
};
std::optional<VariableDeclarationView> variable_declaration_view(Node node);

struct DeclaratorView {
    Node node;
    Node target;  // identifier or destructuring pattern
    Node type;    // annotation (colon included)
    Node initializer;
};
DeclaratorView declarator_view(Node variable_declarator);

// --- modules ------------------------------------------------------------------

enum class ImportBindingKind : std::uint8_t { Default, Namespace, Named };

struct ImportBindingView {
    ImportBindingKind kind = ImportBindingKind::Named;
    Node local;              // the local binding
    Node imported;           // named imports only: the imported name (identifier or string)
    bool type_only = false;  // `type` written on this specifier
};

// `import ...` declarations; `import x = require("m")` is marked as such.
struct ImportView {
    Node node;
    Node source;             // the specifier string
    bool type_only = false;  // import type ...
    bool require_form = false;
    std::vector<ImportBindingView> bindings;
};
std::optional<ImportView> import_view(Node node);
// The same view read into `view`, whose list keeps its storage from one
// import to the next; false (and `view` unspecified) for another node.
bool read_import_view(Node node, ImportView& view);

enum class ExportForm : std::uint8_t {
    All,           // export * from "m"
    AllAs,         // export * as ns from "m"
    Default,       // export default ...
    Declaration,   // export <declaration>
    LocalList,     // export { a, b as c }
    ReExportList,  // export { a } from "m"
    Assignment,    // export = value
    AsNamespace,   // export as namespace N
};

struct ExportSpecifierView {
    Node node;
    Node local;     // the name before `as` (or alone)
    Node exported;  // the name after `as`; absent without one
    bool type_only = false;
};

struct ExportView {
    Node node;
    ExportForm form = ExportForm::Declaration;
    // Declaration: the declaration as `unwrap_declaration` gives it. Default:
    // the exported function, class or interface declaration, or the
    // expression. Assignment and AsNamespace: the value or name.
    Node declaration;
    bool ambient = false;
    Node source;             // the module specifier string of All, AllAs, ReExportList
    Node namespace_name;     // AllAs
    bool type_only = false;  // export type ...
    std::vector<ExportSpecifierView> specifiers;
};
std::optional<ExportView> export_view(Node node);

// --- expressions --------------------------------------------------------------

// Calls (also inside optional chains) and `new`; a tagged template is no call.
struct CallView {
    Node node;
    Node callee;
    Node type_arguments;
    Node arguments;         // the `arguments` node; absent for `new X` without a list
    bool optional = false;  // `?.(` on this call
    bool is_new = false;
};
std::optional<CallView> call_view(Node node);

// A tag followed by a template (the grammar writes it as a call).
bool is_tagged_template(Node call_expression);

// The argument expressions of a call's argument list, spreads included.
std::vector<Node> argument_list(const CallView& call);

// Whether the member access, subscript or call is written with "?." itself.
bool has_optional_link(Node node);

// Whether the expression belongs to an optional chain: a "?." somewhere in
// its member, subscript, call and non-null links before any parentheses.
bool in_optional_chain(Node expression);

// Static member access a.b, a?.b, a.#b.
struct MemberView {
    Node node;
    Node object;
    Node property;
    bool optional = false;
};
std::optional<MemberView> member_view(Node node);

// The expression inside parentheses, repeatedly.
Node skip_parentheses(Node expression);
// The expression inside parentheses and TypeScript's `as`, `satisfies`,
// `<T>x` and `x!` wrappers, repeatedly.
Node skip_parentheses_and_type_wrappers(Node expression);
// The operand of a parenthesised, `as`, `satisfies`, assertion or non-null node.
Node wrapped_expression(Node wrapper);

// The key of a property, method or member: identifier, private name, string,
// number or computed key node.
Node member_key(Node member);

// --- template definitions -----------------------------------------------------

ParameterView parameter_view(Node parameter);

template <typename Visit>
void for_each_parameter(const FunctionView& function, Visit&& visit) {
    Node list = function.parameters;
    if (!list) return;
    if (!list.is(NodeKind::FormalParameters)) {
        visit(ParameterView{list, list, {}, {}, false, false, false});
        return;
    }
    for (Node p : list.children()) {
        const NodeRecord& r = p.record();
        if ((r.flags & (kNamed | kExtra)) != kNamed || r.kind == NodeKind::Decorator) continue;
        visit(parameter_view(p));
    }
}

}  // namespace quorv::web::syntax
