#pragma once
// Included by the extraction alone (see facts_context.hpp).
// The model visitor (interfaces and object-literal aliases below the top
// level), the function-name visitor (names of functions that have none of
// their own) and the function visitor with its body counter (functions and
// local bindings).

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "web/facts/callee_names.hpp"
#include "web/facts/facts_context.hpp"
#include "web/syntax/flat_table.hpp"
#include "web/syntax/typed_nodes.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web {

using namespace syntax;

namespace {

class ModelVisitor final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    ModelVisitor(const FactsContext& context, WebModuleFacts& facts) : context_(context), facts_(facts) {
        for (const WebModelFact& m : facts.models) recorded_.insert(m.location.start);
    }
    Walk visit_interface_declaration(Node n) override { return add(n); }
    Walk visit_type_alias_declaration(Node n) override { return add(n); }

private:
    Walk add(Node n) {
        if (std::optional<WebModelFact> model = build_model(context_, n, false)) {
            if (recorded_.insert(model->location.start).second) facts_.models.push_back(std::move(*model));
        }
        return Walk::Children;
    }
    const FactsContext& context_;
    WebModuleFacts& facts_;
    std::unordered_set<std::uint64_t> recorded_;
};

class FunctionNameVisitor final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    explicit FunctionNameVisitor(FactsContext& context) : context_(context) {}
    Walk visit_variable_declarator(Node n) override {
        const DeclaratorView& d = context_.declarator_at(n);
        if (d.target.is(NodeKind::Identifier) &&
            (d.initializer.is(NodeKind::ArrowFunction) || d.initializer.is(NodeKind::FunctionExpression) ||
             d.initializer.is(NodeKind::GeneratorFunction))) {
            context_.function_names[d.initializer.start()] = d.target.text();
        }
        return Walk::Children;
    }
    // Class and object methods: the method node is the function.
    Walk visit_method_definition(Node n) override {
        context_.function_names[n.start()] = n.child(Field::name).text();  // its key_name
        return Walk::Children;
    }

private:
    FactsContext& context_;
};

// Nested functions the body counter never enters.
bool is_nested_function(NodeKind kind) { return is_function_kind(kind) && kind != NodeKind::MethodSignature; }

// Declarations that stand as statements but are never counted as such.
bool is_uncounted_statement(NodeKind kind) {
    return kind == NodeKind::FunctionDeclaration || kind == NodeKind::GeneratorFunctionDeclaration ||
           kind == NodeKind::FunctionSignature;
}

// Which named children of a parent kind are statements the counter counts:
// those in a statement list, or the body of a control statement.
struct StatementSlot {
    enum Rule : std::uint8_t { None, Any, Only, Except };
    Rule rule = None;
    Field field = Field::none;  // of Only and Except
    bool admits(Field f) const {
        return (rule == Any) | ((rule == Only) & (f == field)) | ((rule == Except) & (f != field));
    }
};

StatementSlot statement_slot(NodeKind parent) {
    switch (parent) {
        case NodeKind::StatementBlock:
        case NodeKind::ElseClause: return {StatementSlot::Any};
        case NodeKind::SwitchCase:
        case NodeKind::SwitchDefault: return {StatementSlot::Except, Field::value};
        case NodeKind::IfStatement: return {StatementSlot::Only, Field::consequence};
        case NodeKind::ForStatement:
        case NodeKind::ForInStatement:
        case NodeKind::WhileStatement:
        case NodeKind::DoStatement:
        case NodeKind::LabeledStatement:
        case NodeKind::WithStatement: return {StatementSlot::Only, Field::body};
        default: return {};
    }
}

// What the body counter does at a node, by kind: it reads every record of
// every body, so each question is one look-up, and a token or a node of no
// concern (most records) has no role at all.
enum BodyRole : std::uint8_t {
    kNested = 1,     // a nested function: its subtree is not entered
    kUncounted = 2,  // never a counted statement
    kContains = 4,   // some of its children may be counted statements
    kDeclares = 8,   // a declaration whose declarators are locals
    kForIn = 16,     // its declared binding is a local
    kCalls = 32,     // a call: its callee is named
};

struct BodyTables {
    std::uint8_t role[kNodeKindCount] = {};
    StatementSlot slot[kNodeKindCount] = {};
};

BodyTables make_body_tables() {
    BodyTables tables;
    for (std::size_t k = 0; k < kNodeKindCount; ++k) {
        const auto kind = static_cast<NodeKind>(k);
        tables.slot[k] = statement_slot(kind);
        std::uint8_t role = 0;
        if (is_nested_function(kind)) role |= kNested;
        if (is_uncounted_statement(kind)) role |= kUncounted;
        if (tables.slot[k].rule != StatementSlot::None) role |= kContains;
        if (kind == NodeKind::LexicalDeclaration || kind == NodeKind::VariableDeclaration ||
            kind == NodeKind::UsingDeclaration) {
            role |= kDeclares;
        }
        if (kind == NodeKind::ForInStatement) role |= kForIn;
        if (kind == NodeKind::CallExpression) role |= kCalls;
        tables.role[k] = role;
    }
    return tables;
}

const BodyTables kBodyTables = make_body_tables();

// The counted statements among the direct children of the node at `parent`.
std::uint64_t counted_children(const NodeRecord* records, std::uint32_t parent) {
    const StatementSlot slot = kBodyTables.slot[static_cast<std::size_t>(records[parent].kind)];
    std::uint64_t counted = 0;
    for (std::uint32_t c = parent + 1; c < records[parent].subtree_end; c = records[c].subtree_end) {
        const NodeRecord& child = records[c];
        // a nested function is never reached as a statement of this body
        counted += (kBodyTables.role[static_cast<std::size_t>(child.kind)] & (kUncounted | kNested)) == 0 &&
                   (child.flags & (kNamed | kExtra)) == kNamed && slot.admits(child.field);
    }
    return counted;
}

struct BodyCounts {
    std::uint64_t statements = 0;
    std::uint64_t locals = 0;
};

// The distinct names from `first` on, which are then dropped.
std::uint64_t distinct_count(std::vector<std::string_view>& names, std::size_t first) {
    const auto begin = names.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(begin, names.end());
    const auto distinct = static_cast<std::uint64_t>(std::unique(begin, names.end()) - begin);
    names.erase(begin, names.end());
    return distinct;
}

// Where the body counter stands in one function being walked: the body's
// records, and what was counted in them so far. The walk reaches nested
// functions as functions of their own, so a node is counted only for the
// innermost function whose body holds it; an expression body counts its calls.
struct BodyCount {
    std::uint32_t begin = 0;  // the body's record
    std::uint32_t end = 0;    // one past its subtree
    std::size_t fact = 0;     // in the module's functions
    std::size_t callees = 0;  // where its callees start in the shared buffer
    BodyCounts counts;
};

// What a node of the body adds to its counts; `callees` gains its callee's name.
void count_node(const FactCallTable& calls, Node node, BodyCounts& counts, std::vector<std::string_view>& callees) {
    const NodeRecord* records = node.tree()->nodes.data();
    const std::uint8_t role = kBodyTables.role[static_cast<std::size_t>(node.kind())];
    // A statement is counted at its parent, where its slot is known.
    if (role & kContains) counts.statements += counted_children(records, node.index());
    if (role & kDeclares) {
        for (Node c : node.children()) counts.locals += c.is(NodeKind::VariableDeclarator) ? 1 : 0;
    } else if (role & kForIn) {
        if (node.child(Field::kind)) counts.locals += 1;
    } else if (role & kCalls) {
        if (const FactCall* call = calls.find(node)) callees.push_back(call->name);
    }
}

// `owner.name`, written into the caller's buffer.
std::string_view qualified_name(std::string_view owner, std::string_view name, std::string& buffer) {
    buffer.assign(owner).append(1, '.').append(name);
    return buffer;
}

// FNV-1a over a local binding's name: local names are short, where a
// general string hash costs more than the look-up. The table keeps the low
// bits, which a product only carries upwards: the high half is folded into
// them.
struct LocalNameHash {
    std::size_t operator()(std::string_view name) const {
        std::uint64_t h = 0xCBF29CE484222325u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

std::string_view return_type_text(Node annotation) {
    std::string_view text = annotation.text();
    while (!text.empty() && (text.front() == ':' || text.front() == ' ' || text.front() == '\t' ||
                             text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_scalar_initializer(Node initializer) {
    Node n = initializer;
    while (n.is(NodeKind::UnaryExpression)) {
        std::string_view op = n.child(Field::operator_).text();
        if (!op.starts_with("-") && !op.starts_with("+")) break;
        n = n.child(Field::argument);
    }
    switch (n.kind()) {
        case NodeKind::True:
        case NodeKind::False:
        case NodeKind::Number:
        case NodeKind::String:
        case NodeKind::TemplateString: return true;
        default: return false;
    }
}

class FunctionVisitor final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    FunctionVisitor(const FactsContext& context, WebModuleFacts& facts) : context_(context), facts_(facts) {}

    Walk visit_class_declaration(Node n) override { return enter_class(n); }
    Walk visit_abstract_class_declaration(Node n) override { return enter_class(n); }
    Walk visit_class(Node n) override { return enter_class(n); }
    void leave_class_declaration(Node n) override { leave_class(n); }
    void leave_abstract_class_declaration(Node n) override { leave_class(n); }
    void leave_class(Node n) override { leave_class_node(n); }

    Walk visit_function_declaration(Node n) override { return enter_function(n); }
    Walk visit_generator_function_declaration(Node n) override { return enter_function(n); }
    Walk visit_function_expression(Node n) override { return enter_function(n); }
    Walk visit_generator_function(Node n) override { return enter_function(n); }
    Walk visit_method_definition(Node n) override { return enter_function(n); }
    Walk visit_arrow_function(Node n) override { return enter_function(n); }
    Walk visit_function_signature(Node) override { return Walk::Skip; }
    Walk visit_abstract_method_signature(Node) override { return Walk::Skip; }
    void leave_function_declaration(Node) override { leave_function(); }
    void leave_generator_function_declaration(Node) override { leave_function(); }
    void leave_function_expression(Node) override { leave_function(); }
    void leave_generator_function(Node) override { leave_function(); }
    void leave_method_definition(Node) override { leave_function(); }
    void leave_arrow_function(Node) override { leave_function(); }

    Walk visit_lexical_declaration(Node n) override { return enter_declaration(n); }
    Walk visit_variable_declaration(Node n) override { return enter_declaration(n); }
    Walk visit_using_declaration(Node n) override { return enter_declaration(n); }
    // The body counter's other kinds: statement lists and bodies, for-in heads, calls.
    Walk visit_statement_block(Node n) override { return count(n); }
    Walk visit_else_clause(Node n) override { return count(n); }
    Walk visit_switch_case(Node n) override { return count(n); }
    Walk visit_switch_default(Node n) override { return count(n); }
    Walk visit_if_statement(Node n) override { return count(n); }
    Walk visit_for_statement(Node n) override { return count(n); }
    Walk visit_for_in_statement(Node n) override { return count(n); }
    Walk visit_while_statement(Node n) override { return count(n); }
    Walk visit_do_statement(Node n) override { return count(n); }
    Walk visit_labeled_statement(Node n) override { return count(n); }
    Walk visit_with_statement(Node n) override { return count(n); }
    Walk visit_call_expression(Node n) override { return count(n); }
    void leave_lexical_declaration(Node n) override { leave_declaration(n); }
    void leave_variable_declaration(Node n) override { leave_declaration(n); }
    void leave_using_declaration(Node n) override { leave_declaration(n); }

    Walk visit_variable_declarator(Node n) override {
        saved_depths_.push_back(declaration_depth_);
        // the cheap questions before the declarator is read
        const bool in_function = !names_.empty() && declaration_depth_ > 0 && !bodies_.empty();
        declaration_depth_ = 0;
        if (!in_function) return Walk::Children;
        const DeclaratorView& d = context_.declarator_at(n);
        if (!d.target.is(NodeKind::Identifier)) return Walk::Children;
        bool& recorded = locals_[bodies_.size() - 1][d.target.text()];
        if (recorded) return Walk::Children;
        recorded = true;
        WebLocalBindingFact fact;
        fact.name = facts_.texts.keep(d.target.text());
        fact.function_name = names_.back();
        fact.location = context_.location(d.target);
        fact.scalar_initializer = d.initializer && is_scalar_initializer(d.initializer);
        fact.annotated = static_cast<bool>(d.type);
        fact.satisfies_initializer = d.initializer.is(NodeKind::SatisfiesExpression);
        std::optional<CallView> call = call_view(d.initializer);
        fact.typed_call_initializer = call && call->type_arguments;
        facts_.local_bindings.push_back(std::move(fact));
        return Walk::Children;
    }
    void leave_variable_declarator(Node) override {
        declaration_depth_ = saved_depths_.back();
        saved_depths_.pop_back();
    }

private:
    Walk enter_class(Node n) {
        Node name = n.child(Field::name);
        if (name) names_.push_back(facts_.texts.keep(name.text()));
        return Walk::Children;
    }
    void leave_class_node(Node n) {
        if (n.child(Field::name)) names_.pop_back();
    }
    Walk enter_function(Node n) {
        const std::optional<FunctionView>& f = context_.function_at(n);
        if (!f || !f->body) return Walk::Skip;
        std::string_view name = function_name(*f);
        WebFunctionFact& fact = facts_.functions.emplace_back();
        fact.name = facts_.texts.keep(name);
        fact.qualified_name =
            names_.empty() ? fact.name : facts_.texts.keep(qualified_name(names_.back(), name, qualified_));
        if (const std::string* owner = context_.export_owners.find(n.start()))
            fact.export_owner = facts_.texts.keep(*owner);
        if (f->return_type) fact.return_type = facts_.texts.keep(return_type_text(f->return_type));
        fact.parameters_annotated = true;
        for_each_parameter(*f, [&](const ParameterView& p) {
            ++fact.parameter_count;
            if (!p.type) fact.parameters_annotated = false;
        });
        const std::uint32_t body_end = f->body.tree()->nodes[f->body.index()].subtree_end;
        bodies_.push_back({f->body.index(), body_end, facts_.functions.size() - 1, callees_.size(), {}});
        fact.location = context_.location(n);
        fact.exported = context_.exported_functions.contains(n.start());
        names_.push_back(fact.name);
        if (locals_.size() < bodies_.size()) locals_.emplace_back();
        return Walk::Children;
    }
    void leave_function() {
        names_.pop_back();
        locals_[bodies_.size() - 1].clear();
        BodyCount& body = bodies_.back();
        WebFunctionFact& fact = facts_.functions[body.fact];
        fact.statement_count = body.counts.statements;
        fact.distinct_call_count = distinct_count(callees_, body.callees);
        fact.local_count = body.counts.locals;
        bodies_.pop_back();
    }
    // Counted for the innermost function, when its body holds the node.
    Walk count(Node n) {
        if (bodies_.empty()) return Walk::Children;
        BodyCount& body = bodies_.back();
        if (n.index() >= body.begin && n.index() < body.end) count_node(context_.calls, n, body.counts, callees_);
        return Walk::Children;
    }

    std::string_view function_name(const FunctionView& f) const {
        if (f.name && !f.is_method) return f.name.text();
        const std::string_view* found = context_.function_names.find(f.node.start());
        return found ? *found : "<anonymous>";
    }

    // A declaration statement (not a for head) counts while it is walked.
    static bool is_statement(Node n) { return !n.parent().is(NodeKind::ForStatement); }
    Walk enter_declaration(Node n) {
        count(n);
        if (is_statement(n)) ++declaration_depth_;
        return Walk::Children;
    }
    void leave_declaration(Node n) {
        if (is_statement(n)) --declaration_depth_;
    }

    const FactsContext& context_;
    WebModuleFacts& facts_;
    std::vector<std::string_view> names_;  // of the facts' texts
    // The local names recorded in each function being walked: a function's
    // table is emptied as it ends, for the next function as deep.
    std::vector<FlatTable<std::string_view, bool, LocalNameHash>> locals_;
    std::vector<BodyCount> bodies_;          // of the functions being walked, innermost last
    std::vector<std::string_view> callees_;  // of the bodies walked, innermost last
    std::string qualified_;                  // a qualified name's buffer
    std::uint32_t declaration_depth_ = 0;
    std::vector<std::uint32_t> saved_depths_;
};

}  // namespace

}  // namespace quorv::web
