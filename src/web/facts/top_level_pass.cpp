// The top-level pass: imports, classes, top-level models, bindings, module
// calls, re-exports, the four counters, the explicit `any` types of the
// public contract (exported declarations and a Props interface), and the
// tables of exported functions and export owners that later visitors read.

#include <algorithm>
#include <utility>
#include <vector>

#include "web/facts/callee_names.hpp"
#include "web/facts/facts_context.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/typed_nodes.hpp"

namespace quorv::web {

using namespace syntax;

namespace {

// Strips runs of either quote character from both ends, so the quoted name in `import { "a-b" as c
// }` becomes a-b and a plain identifier passes through unchanged. An empty text stays empty.
std::string imported_name_text(Node name) {
    std::string_view text = name.text();
    while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
    return std::string(text);
}

using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Every `any` keyword type below a node.
void collect_any(Node root, Spans& spans) {
    const std::vector<NodeRecord>& records = root.tree()->nodes;
    // A node's descendants sit directly after it in the node table, so its whole subtree is the
    // half-open range from its own index to subtree_end, and a flat scan replaces recursion.
    std::uint32_t end = records[root.index()].subtree_end;
    for (std::uint32_t i = root.index(); i < end; ++i) {
        const NodeRecord& r = records[i];
        if (r.kind == NodeKind::PredefinedType && Node(root.tree(), i).text() == "any")
            spans.emplace_back(r.start, r.end);
    }
}

// The `any` types an export puts in the public contract: those of a
// declaration, or of a default-exported function (not an arrow), class or
// interface.
void collect_exported_any(const ExportView& e, Spans& spans) {
    Node d = e.declaration;
    if (e.form == ExportForm::Declaration && d) {
        collect_any(d, spans);
    } else if (e.form == ExportForm::Default &&
               (is_function_kind(d.kind()) || is_class_kind(d.kind()) || d.is(NodeKind::InterfaceDeclaration))) {
        if (!d.is(NodeKind::ArrowFunction)) collect_any(d, spans);
    }
}

bool is_variable_declaration(Node n) {
    return n.is(NodeKind::LexicalDeclaration) || n.is(NodeKind::VariableDeclaration) ||
           n.is(NodeKind::UsingDeclaration);
}

// A signature without a body counts as well, so two overload signatures and their implementation
// add three to the function counters.
bool is_function_declaration(Node n) {
    return n.is(NodeKind::FunctionDeclaration) || n.is(NodeKind::GeneratorFunctionDeclaration) ||
           n.is(NodeKind::FunctionSignature);
}

bool is_function_value(Node n) {
    return n.is(NodeKind::FunctionExpression) || n.is(NodeKind::GeneratorFunction) || n.is(NodeKind::ArrowFunction);
}

// Walks the top-level statements once and appends what it finds to the facts and the context's
// tables. The spans of `any` types pile up across statements and become locations at the end, so
// an object is meant for a single run: a second one would append everything again.
class TopLevelPass {
public:
    TopLevelPass(FactsContext& context, WebModuleFacts& facts) : context_(context), facts_(facts) {}

    void run() {
        // Direct children of the root suffice, as nothing nested in a block is top-level. Unnamed
        // nodes are bare tokens such as a stray semicolon.
        for (Node statement : context_.parsed.tree.root().children()) {
            if (statement.is_named() && !statement.is_comment()) visit(statement);
        }
        // Has to follow the loop: spans from different statements are sorted and deduplicated
        // together.
        add_explicit_any();
    }

private:
    void visit(Node statement) {
        // Covers a Props interface that is not exported; an exported one arrives wrapped in an
        // export statement and is collected there. There is no return here, because the interface
        // must still reach model_rule below.
        if (statement.is(NodeKind::InterfaceDeclaration) && statement.child(Field::name).text() == "Props")
            collect_any(statement, any_spans_);
        if (statement.is(NodeKind::ExpressionStatement)) {
            Node expression = statement.first_named_child();
            if (is_direct_call(expression)) {
                Node callee = expression.child(Field::function);
                // The name may be built in this buffer, so it goes through keep() to get a view
                // that outlives the block.
                std::string scratch;
                // kept once: the callee of a wrapped module is the whole module
                std::string_view name = facts_.texts.keep(dotted_callee_name(callee, scratch));
                // Positional initialization follows the field order of WebBindingFact: callee
                // location, name, initializer call, statement location. A call statement binds
                // nothing, so the callee's name fills both text fields.
                facts_.module_calls.push_back({context_.location(callee), name, name, context_.location(statement)});
            }
            return;
        }
        if (std::optional<ImportView> import = import_view(statement)) {
            // An import in the require form gives no fact, yet the statement is still finished
            // here and does not fall through to the declaration rules.
            if (!import->require_form) add_import(*import);
            return;
        }
        if (std::optional<ExportView> e = export_view(statement)) {
            collect_exported_any(*e, any_spans_);
            add_export(*e);
            return;
        }
        DeclarationView d = unwrap_declaration(statement);
        declaration(d.declaration, false);
    }

    // A declaration outside `export`.
    void declaration(Node n, bool exported) {
        // Exported classes, interfaces, type aliases and enums come through here too, from
        // export_declaration, which handles variables and functions itself. That is why `exported`
        // matters just to the class and model rules. Other statements, such as an `if`, match no
        // branch and add nothing.
        if (is_variable_declaration(n)) {
            add_variables(n);
        } else if (is_function_declaration(n)) {
            facts_.runtime_declaration_count += 1;
            facts_.function_declaration_count += 1;
        } else if (is_class_kind(n.kind())) {
            // The runtime counter is left to class_rule, which raises it just for the classes it
            // accepts. Models are types and never raise it.
            class_rule(n, exported);
        } else if (n.is(NodeKind::TypeAliasDeclaration) || n.is(NodeKind::InterfaceDeclaration)) {
            model_rule(n, exported);
        } else if (n.is(NodeKind::EnumDeclaration)) {
            facts_.runtime_declaration_count += 1;
        }
    }

    void add_variables(Node n) {
        std::optional<VariableDeclarationView> v = variable_declaration_view(n);
        if (!v) return;
        // Counts declarators, not statements: `const a = 1, b = f();` adds 2 and yields two
        // bindings, the second with the initializer call f.
        facts_.runtime_declaration_count += v->declarators.size();
        for (Node declarator : v->declarators) {
            DeclaratorView d = declarator_view(declarator);
            WebBindingFact binding;
            // A destructuring target is kept as its whole pattern text, so `const {a, b} = f()` is
            // one binding named `{a, b}`.
            binding.name = facts_.texts.keep(d.target.text());
            binding.location = context_.location(d.target);
            if (is_direct_call(d.initializer)) {
                Node callee = d.initializer.child(Field::function);
                // The callee's source text as written, unlike module calls, which store the dotted
                // name. Without a direct call both optional fields stay empty.
                binding.initializer_call = facts_.texts.keep(callee.text());
                binding.initializer_call_location = context_.location(callee);
            }
            facts_.bindings.push_back(std::move(binding));
        }
    }

    // `import a, { b as c } from "m"` gives the pairs a/default and c/b and a count of 2. An
    // import with no bindings, such as `import "m"`, is still recorded, with a count of 0.
    void add_import(const ImportView& import) {
        WebImportFact fact;
        fact.specifier = string_value(import.source);
        fact.location = context_.location(import.node);
        fact.type_only = import.type_only;
        for (const ImportBindingView& b : import.bindings) {
            WebImportBinding binding;
            binding.local_name = std::string(b.local.text());
            switch (b.kind) {
                case ImportBindingKind::Default: binding.imported_name = "default"; break;
                case ImportBindingKind::Namespace:
                    binding.imported_name = "*";
                    fact.namespace_ = true;
                    break;
                case ImportBindingKind::Named: binding.imported_name = imported_name_text(b.imported); break;
            }
            fact.bindings.push_back(std::move(binding));
        }
        fact.binding_count = fact.bindings.size();
        // Type-only imports are included in this total.
        facts_.imported_binding_count += fact.binding_count;
        facts_.imports.push_back(std::move(fact));
    }

    void add_export(const ExportView& e) {
        switch (e.form) {
            case ExportForm::All:
            case ExportForm::AllAs:
                // A star export counts as one, since the names behind it cannot be read from this
                // module's text.
                facts_.public_export_count += 1;
                facts_.re_exports.push_back(context_.location(e.node));
                return;
            case ExportForm::LocalList: facts_.public_export_count += e.specifiers.size(); return;
            case ExportForm::ReExportList:
                // The floor of one makes `export {} from "m"` count as an export, whereas the
                // local list above may add nothing.
                facts_.public_export_count += std::max<std::size_t>(1, e.specifiers.size());
                facts_.re_exports.push_back(context_.location(e.node));
                return;
            case ExportForm::Assignment:
            case ExportForm::AsNamespace: return;
            case ExportForm::Default: export_default(e.declaration); return;
            case ExportForm::Declaration: export_declaration(e.declaration); return;
        }
    }

    void export_default(Node exported) {
        // Counted whatever is exported. An arrow function or a plain value matches none of the
        // branches below, so this is its one effect here.
        facts_.public_export_count += 1;
        if (is_function_declaration(exported) || exported.is(NodeKind::FunctionExpression) ||
            exported.is(NodeKind::GeneratorFunction)) {
            // export default function (...) is a declaration, named or not.
            facts_.runtime_declaration_count += 1;
            // Both tables are keyed by the start offset of the function node itself, not of the
            // export statement. The owner is "default" even when the function has a name.
            context_.exported_functions[exported.start()] = true;
            context_.export_owners[exported.start()] = "default";
        } else if (is_class_kind(exported.kind())) {
            class_rule(exported, true);
        } else if (exported.is(NodeKind::InterfaceDeclaration)) {
            model_rule(exported, true);
        }
    }

    void export_declaration(Node n) {
        if (is_variable_declaration(n)) {
            std::optional<VariableDeclarationView> v = variable_declaration_view(n);
            if (!v) return;
            facts_.public_export_count += v->declarators.size();
            // Adds the bindings and raises the runtime counter; the loop below just fills the
            // tables for later visitors.
            add_variables(n);
            for (Node declarator : v->declarators) {
                DeclaratorView d = declarator_view(declarator);
                // A destructuring pattern offers no single name to own the functions, and without
                // an initializer there are none to find.
                if (!d.target.is(NodeKind::Identifier) || !d.initializer) continue;
                std::string name(d.target.text());
                // `export const f = () => 1` marks the arrow as exported under the name f. For
                // `export const api = { get() {}, post: () => 1 }` the functions inside get api as
                // their export owner instead.
                if (is_function_value(d.initializer)) {
                    context_.exported_functions[d.initializer.start()] = true;
                    context_.function_names[d.initializer.start()] = d.target.text();
                } else {
                    for (std::uint32_t start : functions_within(d.initializer)) context_.export_owners[start] = name;
                }
            }
            // Returns before the increment below, as the declarators were already counted.
            return;
        }
        facts_.public_export_count += 1;
        // Handled here and not in declaration(), because the tables need entries too; the two
        // counters must therefore be raised in both places.
        if (is_function_declaration(n)) {
            facts_.runtime_declaration_count += 1;
            facts_.function_declaration_count += 1;
            context_.exported_functions[n.start()] = true;
            if (Node name = n.child(Field::name)) context_.export_owners[n.start()] = std::string(name.text());
            return;
        }
        declaration(n, true);
    }

    // The functions reached through an expression's parts, without entering
    // any function's own body.
    static std::vector<std::uint32_t> functions_within(Node expression) {
        std::vector<std::uint32_t> starts;
        std::vector<Node> stack{expression};
        std::vector<Node> children;
        while (!stack.empty()) {
            Node n = stack.back();
            stack.pop_back();
            // Recorded and not descended into, so a callback nested in a function's body is not
            // credited to the export.
            if (is_function_value(n) || n.is(NodeKind::MethodDefinition)) {
                starts.push_back(n.start());
                continue;
            }
            children.clear();
            for (Node c : n.children()) children.push_back(c);
            // Pushed in reverse so that the leftmost child is popped first, which yields the
            // starts in source order.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
        return starts;
    }

    // One location a start: nested spans may meet at one.
    void add_explicit_any() {
        std::stable_sort(any_spans_.begin(), any_spans_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < any_spans_.size(); ++k) {
            // Sorting put equal starts side by side, so a look at the previous span is enough:
            // starts 10, 10, 40 give two locations.
            if (k > 0 && any_spans_[k].first == any_spans_[k - 1].first) continue;
            facts_.explicit_any_locations.push_back(context_.lines.location(any_spans_[k].first, any_spans_[k].second));
        }
    }

    void class_rule(Node n, bool exported) {
        std::optional<ClassView> c = class_view(n);
        // An ambient or unnamed class leaves no fact and no runtime count, though `export default
        // class {}` has already been added to the public exports.
        if (!c || c->ambient || !c->name) return;
        WebClassFact fact;
        fact.name = std::string(c->name.text());
        fact.location = context_.location(c->name);
        fact.exported = exported;
        // A test of the name's ending alone, so `extends Error` and `extends errors.HttpError`
        // both qualify; the superclass is not resolved.
        fact.error_class = c->superclass && dotted_callee_name(c->superclass).ends_with("Error");
        facts_.classes.push_back(std::move(fact));
        facts_.runtime_declaration_count += 1;
    }

    void model_rule(Node n, bool exported) {
        if (std::optional<WebModelFact> model = build_model(context_, n, exported)) {
            facts_.models.push_back(std::move(*model));
        }
    }

    FactsContext& context_;
    WebModuleFacts& facts_;
    Spans any_spans_;
};

}  // namespace

// Gives nullopt for an alias of anything but an object type literal, such as a union, and
// model_rule then records nothing.
std::optional<WebModelFact> build_model(const FactsContext& context, Node declaration, bool exported) {
    Node members;
    WebModelKind kind = WebModelKind::Interface;
    if (declaration.is(NodeKind::InterfaceDeclaration)) {
        members = declaration.child(Field::body);
    } else if (declaration.is(NodeKind::TypeAliasDeclaration) &&
               declaration.child(Field::value).is(NodeKind::ObjectType)) {
        members = declaration.child(Field::value);
        kind = WebModelKind::TypeLiteralAlias;
    } else {
        return std::nullopt;
    }
    WebModelFact model;
    Node name = declaration.child(Field::name);
    model.name = std::string(name.text());
    model.location = context.location(name);
    model.kind = kind;
    model.exported = exported;
    // Both flags start true and can only be cleared, so a model without properties keeps them.
    model.readonly_properties = true;
    model.readonly_shape = true;
    for (Node member : members.children()) {
        // Methods, index signatures and other members add no name and do not affect the flags.
        if (!member.is(NodeKind::PropertySignature)) continue;
        model.property_names.push_back(key_name(member.child(Field::name)));
        bool is_readonly = member.has_token_child("readonly");
        if (!is_readonly) model.readonly_properties = false;
        Node annotation = member.child(Field::type);
        // A property without a type annotation counts as immutable. readonly_shape asks for more
        // than readonly_properties: a `readonly` property of a mutable type clears the shape
        // alone, a property without `readonly` clears both.
        bool immutable = !annotation || is_immutable_property_type(annotation.first_named_child());
        if (!is_readonly || !immutable) model.readonly_shape = false;
    }
    return model;
}

// A fresh pass object for each call, so no spans carry over from another module.
void run_top_level_pass(FactsContext& context, WebModuleFacts& facts) { TopLevelPass(context, facts).run(); }

}  // namespace quorv::web
