/*
 * Reads single syntax nodes into views of declarations, functions, parameters, classes, variables,
 * imports, exports, calls and member accesses. Most readers first check the node's kind and answer
 * nullopt or false when it does not fit, then sort the direct children by field, kind or token
 * text. The views hold Node handles into the tree, so the tree and its text must outlive them. A
 * part the source lacks stays an absent Node, whose accessors answer absent or empty, which is
 * what lets lookups be chained without a test at each step.
 */
#include "web/syntax/typed_nodes.hpp"

namespace quorv::web::syntax {

namespace {

std::vector<Node> named_children(Node node) {
    std::vector<Node> out;
    for (Node c : node.children()) {
        if (c.is_named() && !c.is_comment()) out.push_back(c);
    }
    return out;
}

}  // namespace

// The flag is true only under an ambient wrapper. An absent statement passes every test and comes
// back absent with false, which export_view relies on when it unwraps a declaration field that is
// not there.
DeclarationView unwrap_declaration(Node statement) {
    if (statement.is(NodeKind::AmbientDeclaration)) {
        // `declare global { ... }` has no inner declaration: the statement stands for itself.
        if (statement.has_token_child("global")) return {statement, true};
        Node inner = statement.first_named_child();
        return {inner ? inner : statement, true};
    }
    // A namespace or module can arrive wrapped in an expression statement; only then is the
    // wrapper taken off. Another expression statement is returned as it stands.
    if (statement.is(NodeKind::ExpressionStatement)) {
        Node inner = statement.first_named_child();
        if (inner.is(NodeKind::InternalModule) || inner.is(NodeKind::Module)) return {inner, false};
    }
    return {statement, false};
}

bool is_class_kind(NodeKind kind) {
    return kind == NodeKind::ClassDeclaration || kind == NodeKind::Class || kind == NodeKind::AbstractClassDeclaration;
}

// Every field is read in one pass over the children: each is the first
// child filling it, and the modifiers are the tokens before the body.
std::optional<FunctionView> function_view(Node node) {
    if (!node || !is_function_kind(node.kind())) return std::nullopt;
    FunctionView f;
    f.node = node;
    NodeKind kind = node.kind();
    // At most one of these three flags is set, and a function kind named in none of them leaves
    // all three false.
    f.is_arrow = kind == NodeKind::ArrowFunction;
    f.is_method = kind == NodeKind::MethodDefinition || kind == NodeKind::MethodSignature ||
                  kind == NodeKind::AbstractMethodSignature;
    f.is_declaration = kind == NodeKind::FunctionDeclaration || kind == NodeKind::GeneratorFunctionDeclaration ||
                       kind == NodeKind::FunctionSignature;
    // Holds the bare parameter of an arrow such as `x => x`, which has no parenthesised list. It
    // is kept apart during the pass and moved into `f.parameters` afterwards, for arrows only.
    Node parameter;
    auto first = [](Node& slot, Node c) {
        if (!slot) slot = c;
    };
    for (Node c : node.children()) {
        const NodeRecord& r = c.record();
        switch (r.field) {
            case Field::name: first(f.name, c); break;
            case Field::type_parameters: first(f.type_parameters, c); break;
            case Field::parameter: first(parameter, c); break;
            case Field::parameters: first(f.parameters, c); break;
            case Field::return_type: first(f.return_type, c); break;
            case Field::body: first(f.body, c); break;
            default: break;
        }
        // The switch above has already stored the body when the loop gets to it, so tokens from
        // the body on are ignored. Only anonymous tokens count: a name node that reads `async`
        // sets nothing.
        if (!f.body && r.kind == NodeKind::Token) {
            if (c.text() == "async") f.is_async = true;
            if (c.text() == "*") f.is_generator = true;
        }
    }
    if (f.is_arrow && parameter) f.parameters = parameter;
    // These two kinds are generators by definition, whether or not a `*` was met; a generator
    // method is known by its token alone.
    if (kind == NodeKind::GeneratorFunction || kind == NodeKind::GeneratorFunctionDeclaration) f.is_generator = true;
    return f;
}

// One named child of a formal parameter list (not a decorator). Each field
// is its first child filling it, all read in one pass over the children.
ParameterView parameter_view(Node p) {
    ParameterView v;
    v.node = p;
    const NodeKind kind = p.kind();
    const bool parameter = kind == NodeKind::RequiredParameter || kind == NodeKind::OptionalParameter;
    // An AssignmentPattern calls the same two parts left and right: `b = 1` gives the pattern `b`
    // and the default value `1`. It carries no type, so the type field is read only for the two
    // parameter kinds. A node of another kind is itself the pattern.
    if (parameter || kind == NodeKind::AssignmentPattern) {
        v.optional = kind == NodeKind::OptionalParameter;
        const Field pattern_field = parameter ? Field::pattern : Field::left;
        const Field value_field = parameter ? Field::value : Field::right;
        for (Node c : p.children()) {
            const Field f = c.record().field;
            Node* slot = f == pattern_field              ? &v.pattern
                         : f == value_field              ? &v.default_value
                         : parameter && f == Field::type ? &v.type
                                                         : nullptr;
            if (slot && !*slot) *slot = c;
        }
    } else {
        v.pattern = p;
    }
    // Done after the pattern is settled, so `...xs` is unwrapped both as the pattern of a
    // parameter and as a bare list entry: `rest` is set and the pattern becomes `xs`. The test for
    // `this` below then sees the unwrapped pattern.
    if (v.pattern.is(NodeKind::RestPattern)) {
        v.rest = true;
        v.pattern = v.pattern.first_named_child();
    }
    v.this_parameter = v.pattern.is(NodeKind::This);
    return v;
}

std::vector<ParameterView> parameters_of(const FunctionView& function) {
    std::vector<ParameterView> out;
    for_each_parameter(function, [&](const ParameterView& p) { out.push_back(p); });
    return out;
}

std::optional<ClassView> class_view(Node node) {
    if (!node || !is_class_kind(node.kind())) return std::nullopt;
    ClassView c;
    c.node = node;
    c.name = node.child(Field::name);
    c.body = node.child(Field::body);
    c.abstract = node.is(NodeKind::AbstractClassDeclaration);
    // Looks at the direct parent alone: `declare class A {}` is ambient, while a class deeper
    // inside an ambient block is not marked here.
    c.ambient = node.parent().is(NodeKind::AmbientDeclaration);
    Node heritage = node.child_of_kind(NodeKind::ClassHeritage);
    Node extends = heritage ? heritage.child_of_kind(NodeKind::ExtendsClause) : Node();
    if (extends) {
        c.superclass = extends.child(Field::value);
    } else if (heritage) {
        // The JavaScript grammar writes the superclass directly under the heritage.
        c.superclass = heritage.first_named_child();
    }
    return c;
}

std::optional<VariableDeclarationView> variable_declaration_view(Node node) {
    if (!node) return std::nullopt;
    VariableDeclarationView v;
    v.node = node;
    switch (node.kind()) {
        case NodeKind::VariableDeclaration: v.keyword = "var"; break;
        // `let` and `const` share one node kind, so the word is read from the source through the
        // `kind` field; `var` and `using` have kinds of their own.
        case NodeKind::LexicalDeclaration: v.keyword = node.child(Field::kind).text(); break;
        case NodeKind::UsingDeclaration: v.keyword = node.has_token_child("await") ? "await using" : "using"; break;
        default: return std::nullopt;
    }
    v.ambient = node.parent().is(NodeKind::AmbientDeclaration);
    for (Node c : node.children()) {
        if (c.is(NodeKind::VariableDeclarator)) v.declarators.push_back(c);
    }
    return v;
}

// One pass over the children for the three fields, each its first child
// filling it: several visitors read every declarator.
DeclaratorView declarator_view(Node variable_declarator) {
    DeclaratorView v{variable_declarator, {}, {}, {}};
    for (Node c : variable_declarator.children()) {
        const Field f = c.record().field;
        Node* slot = f == Field::name    ? &v.target
                     : f == Field::type  ? &v.type
                     : f == Field::value ? &v.initializer
                                         : nullptr;
        if (slot && !*slot) *slot = c;
    }
    return v;
}

namespace {

// One named import: its name, alias and `type`, read in one pass.
ImportBindingView named_import(Node specifier) {
    // For `{ a as b }` the imported name is `a` and the local one `b`; for `{ a }` both are the
    // same node. The `type` mark must be an anonymous token, so an import whose name node reads
    // `type` is not taken for type-only.
    ImportBindingView binding{ImportBindingKind::Named, {}, {}, false};
    Node alias;
    for (Node c : specifier.children()) {
        const NodeRecord& r = c.record();
        if (r.field == Field::name && !binding.imported) binding.imported = c;
        if (r.field == Field::alias && !alias) alias = c;
        if (c.is_token("type")) binding.type_only = true;
    }
    binding.local = alias ? alias : binding.imported;
    return binding;
}

}  // namespace

std::optional<ImportView> import_view(Node node) {
    ImportView v;
    if (!read_import_view(node, v)) return std::nullopt;
    return v;
}

// Fills a view that the caller may reuse for many imports: on success the bindings and flags of
// the previous one are cleared before the children are read. On false, `v` is left as it was, so
// the result must be checked before the view is used.
bool read_import_view(Node node, ImportView& v) {
    if (!node.is(NodeKind::ImportStatement)) return false;
    v.node = node;
    v.source = node.child(Field::source);
    v.type_only = false;
    v.require_form = false;
    v.bindings.clear();
    for (Node c : node.children()) {
        // `import type { A }` marks the whole statement here, while `import { type A }` marks only
        // its own binding, in named_import.
        if (c.is_token("type")) v.type_only = true;
        // In `import x = require("m")` the source sits under the clause, so it replaces the one
        // looked up on the statement. The local name `x` is recorded as a Default binding, and
        // `require_form` tells it from a real default import.
        if (c.is(NodeKind::ImportRequireClause)) {
            v.require_form = true;
            v.source = c.child(Field::source);
            v.bindings.push_back({ImportBindingKind::Default, c.child_of_kind(NodeKind::Identifier), {}, false});
        }
        if (!c.is(NodeKind::ImportClause)) continue;
        // Bindings are added in source order: `import d, { a as b } from "m"` gives Default `d`,
        // then Named `b`. A bare `import "m"` has no clause and leaves the list empty.
        for (Node part : c.children()) {
            if (part.is(NodeKind::Identifier)) {
                v.bindings.push_back({ImportBindingKind::Default, part, {}, false});
            } else if (part.is(NodeKind::NamespaceImport)) {
                v.bindings.push_back({ImportBindingKind::Namespace, part.first_named_child(), {}, false});
            } else if (part.is(NodeKind::NamedImports)) {
                for (Node s : part.children()) {
                    if (s.is(NodeKind::ImportSpecifier)) v.bindings.push_back(named_import(s));
                }
            }
        }
    }
    return true;
}

std::optional<ExportView> export_view(Node node) {
    if (!node.is(NodeKind::ExportStatement)) return std::nullopt;
    ExportView v;
    v.node = node;
    v.source = node.child(Field::source);
    // The marks are gathered first and the form is chosen afterwards, in a fixed order in which a
    // clause wins over any token. Only direct children are read, so the `as` or `type` inside a
    // specifier of `export { type A as B }` does not count for the statement.
    bool star = false, is_default = false, equals = false, as = false;
    Node clause;
    for (Node c : node.children()) {
        if (c.is_token("*")) star = true;
        if (c.is_token("default")) is_default = true;
        if (c.is_token("=")) equals = true;
        if (c.is_token("as")) as = true;
        if (c.is_token("type")) v.type_only = true;
        if (c.is(NodeKind::ExportClause)) clause = c;
        // The star of `export * as ns from "m"` belongs to this child, so `star` is set by hand.
        // With `ns` stored the form becomes AllAs; a plain `export * from "m"` has no name and
        // becomes All.
        if (c.is(NodeKind::NamespaceExport)) {
            star = true;
            v.namespace_name = c.first_named_child();
        }
    }
    if (clause) {
        // The source decides: `export { a } from "m"` is a ReExportList, `export { a }` a
        // LocalList.
        v.form = v.source ? ExportForm::ReExportList : ExportForm::LocalList;
        for (Node s : clause.children()) {
            if (!s.is(NodeKind::ExportSpecifier)) continue;
            v.specifiers.push_back({s, s.child(Field::name), s.child(Field::alias), s.has_token_child("type")});
        }
    } else if (star) {
        v.form = v.namespace_name ? ExportForm::AllAs : ExportForm::All;
    } else if (is_default) {
        v.form = ExportForm::Default;
        // `export default class A {}` fills the declaration field, while `export default x + 1`
        // does not and its expression is taken from `value`. Unwrapping the absent node is
        // harmless and leaves `ambient` false.
        Node declaration = node.child(Field::declaration);
        DeclarationView inner = unwrap_declaration(declaration);
        v.declaration = declaration ? inner.declaration : node.child(Field::value);
        v.ambient = inner.ambient;
    } else if (equals) {
        v.form = ExportForm::Assignment;
        v.declaration = node.first_named_child();
    } else if (as) {
        v.form = ExportForm::AsNamespace;
        v.declaration = node.first_named_child();
    } else {
        // Reached when no other mark was seen, as in `export const a = 1`. For `export declare
        // const a: T` the wrapper is taken off and `ambient` becomes true.
        v.form = ExportForm::Declaration;
        DeclarationView inner = unwrap_declaration(node.child(Field::declaration));
        v.declaration = inner.declaration;
        v.ambient = inner.ambient;
    }
    return v;
}

namespace {

// The fields of a call or `new`, read in one pass over its children.
struct CallParts {
    Node callee;  // `function` of a call, `constructor` of `new`
    Node type_arguments;
    Node arguments;
    bool optional_link = false;  // an optional_chain child or a "?." token
};

// The caller names the field that holds the callee, since a call and a `new` differ only there.
// The first child filling a field is kept; later ones are dropped.
CallParts call_parts(Node node, Field callee_field) {
    CallParts parts;
    for (Node c : node.children()) {
        const NodeRecord& r = c.record();
        if (r.field == callee_field) {
            if (!parts.callee) parts.callee = c;
        } else if (r.field == Field::type_arguments) {
            if (!parts.type_arguments) parts.type_arguments = c;
        } else if (r.field == Field::arguments) {
            if (!parts.arguments) parts.arguments = c;
        } else if (r.field == Field::optional_chain) {
            parts.optional_link = true;
        }
        // the length first: most tokens of a call are its parentheses
        if (r.kind == NodeKind::Token && r.end - r.start == 2 && c.text() == "?.") parts.optional_link = true;
    }
    return parts;
}

}  // namespace

bool is_tagged_template(Node call_expression) {
    return call_expression.is(NodeKind::CallExpression) &&
           call_expression.child(Field::arguments).is(NodeKind::TemplateString);
}

std::optional<CallView> call_view(Node node) {
    if (node.is(NodeKind::CallExpression)) {
        CallParts parts = call_parts(node, Field::function);
        // A tagged template is a CallExpression too, but its arguments are a template string and
        // not a list, so it is no call here; is_tagged_template recognises it.
        if (parts.arguments.is(NodeKind::TemplateString)) return std::nullopt;
        return CallView{node, parts.callee, parts.type_arguments, parts.arguments, parts.optional_link, false};
    }
    if (node.is(NodeKind::NewExpression)) {
        CallParts parts = call_parts(node, Field::constructor);
        // An optional link is not reported for `new`, so the flag is a fixed false. `new A`
        // without parentheses leaves the arguments absent, and argument_list then answers an empty
        // list.
        return CallView{node, parts.callee, parts.type_arguments, parts.arguments, false, true};
    }
    return std::nullopt;
}

std::vector<Node> argument_list(const CallView& call) {
    if (!call.arguments.is(NodeKind::Arguments)) return {};
    return named_children(call.arguments);
}

std::optional<MemberView> member_view(Node node) {
    // `a[b]` is a SubscriptExpression and gets no view; only the dotted form does.
    if (!node.is(NodeKind::MemberExpression)) return std::nullopt;
    return MemberView{node, node.child(Field::object), node.child(Field::property), has_optional_link(node)};
}

namespace {

// The mark may stand in the optional_chain field or be a plain `?.` token, so both are tested.
bool is_optional_link(const Node& child) {
    return child.record().field == Field::optional_chain || child.is_token("?.");
}

}  // namespace

bool has_optional_link(Node node) {
    for (Node c : node.children()) {
        if (is_optional_link(c)) return true;
    }
    return false;
}

// Each link is read in one pass over its children: whether it is written
// with "?." and the link it reads (a call's callee, an access's object).
bool in_optional_chain(Node n) {
    while (n) {
        switch (n.kind()) {
            case NodeKind::MemberExpression:
            case NodeKind::SubscriptExpression:
            case NodeKind::CallExpression: {
                const Field inner = n.is(NodeKind::CallExpression) ? Field::function : Field::object;
                Node next;
                for (Node c : n.children()) {
                    if (is_optional_link(c)) return true;
                    if (!next && c.record().field == inner) next = c;
                }
                // A link without its inner part makes `n` absent, which ends the loop with false.
                n = next;
                continue;
            }
            // `!` does not break a chain, so `a?.b!.c` is still found optional.
            case NodeKind::NonNullExpression: n = n.first_named_child(); continue;
            default: return false;
        }
    }
    return false;
}

// Takes off one layer. An absent result means that nothing was wrapped, and
// skip_parentheses_and_type_wrappers stops on it.
Node wrapped_expression(Node wrapper) {
    switch (wrapper.kind()) {
        case NodeKind::ParenthesizedExpression:
        case NodeKind::AsExpression:
        case NodeKind::SatisfiesExpression:
        case NodeKind::NonNullExpression: return wrapper.first_named_child();
        case NodeKind::TypeAssertion:
            // In `<T>x` the type comes first, so the first named child would be the type;
            // TypeArguments is passed over to get to `x`.
            for (Node c : wrapper.children()) {
                if (c.is_named() && !c.is_comment() && !c.is(NodeKind::TypeArguments)) return c;
            }
            return {};
        default: return {};
    }
}

// Stops at a type wrapper: `((a))` gives `a`, but `(a as T)` gives the `as` expression.
// Parentheses with no expression inside give an absent node.
Node skip_parentheses(Node expression) {
    while (expression.is(NodeKind::ParenthesizedExpression)) expression = expression.first_named_child();
    return expression;
}

Node skip_parentheses_and_type_wrappers(Node expression) {
    for (;;) {
        // Mixed layers come off in any order: `((a as T)!)` gives `a`. A wrapper without an inner
        // expression is returned itself, unlike in skip_parentheses, so a present node does not
        // turn absent.
        Node inner = wrapped_expression(expression);
        if (!inner) return expression;
        expression = inner;
    }
}

Node member_key(Node member) {
    // The shorthand `{ a }` has no key child: the node is its own key. For other members the
    // fields are tried in the order key, name, property, and the result is absent when none is
    // filled.
    if (member.is(NodeKind::ShorthandPropertyIdentifier) || member.is(NodeKind::ShorthandPropertyIdentifierPattern)) {
        return member;
    }
    if (Node key = member.child(Field::key)) return key;
    if (Node name = member.child(Field::name)) return name;
    return member.child(Field::property);
}

}  // namespace quorv::web::syntax
