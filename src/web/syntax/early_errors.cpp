#include "web/syntax/early_errors.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "web/syntax/flat_table.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/typed_nodes.hpp"
#include "web/syntax/visitor.hpp"

namespace quorv::web::syntax {

namespace {

// What a name is bound as, for the redeclaration rules. Only the value space
// conflicts; type-only and namespace bindings are kept for export lookups.
enum BindingBit : std::uint16_t {
    kLexical = 1,      // let, const, using, class
    kEnum = 2,         // merges with other enums
    kImport = 4,       // value import
    kVar = 8,          // var, also hoisted through the blocks it leaves
    kFunction = 16,    // function declaration or overload
    kParameter = 32,   // formal parameter, in the function's own scope
    kCatch = 64,       // catch parameter, in the catch scope
    kTypeOnly = 128,   // interface, type alias, type-only import
    kNamespace = 256,  // namespace or module declaration, import alias
};

constexpr std::uint16_t kLexicalLike = kLexical | kEnum | kImport;

enum class ScopeKind : std::uint8_t { Program, Function, Block, Catch };

// Every binding is hashed, and names are short: their length and their
// first and last eight bytes (read as two words, or byte by byte when
// fewer) make the hash, multiplied so that its low bits mix them all.
struct NameHash {
    std::size_t operator()(std::string_view name) const {
        const std::size_t size = name.size();
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        if (size >= 8) {
            std::memcpy(&head, name.data(), 8);
            std::memcpy(&tail, name.data() + size - 8, 8);
        } else {
            for (char c : name) head = head << 8 | static_cast<unsigned char>(c);
        }
        const std::uint64_t h = (head ^ (tail + size) * 0x9E3779B97F4A7C15u) * 0xFF51AFD7ED558CCDu;
        return static_cast<std::size_t>(h ^ h >> 29);
    }
};

// The names bound in one scope with their binding bits; a closed scope's
// table serves the next one at its depth.
using NameBits = FlatTable<std::string_view, std::uint16_t, NameHash>;

struct Scope {
    ScopeKind kind = ScopeKind::Block;
    std::uint32_t subtree_end = 0;  // the scope closes when the walk passes this node index
    NameBits names;
};

// One entry of the jump-target stack.
struct Target {
    enum Kind : std::uint8_t { Loop, Switch, Label, Barrier } kind = Loop;
    std::string_view label;
    bool labels_loop = false;
    std::uint32_t subtree_end = 0;
};

struct FunctionContext {
    std::uint32_t subtree_end = 0;
    bool is_async = false;
    bool is_function = true;  // false for a class static block
};

bool is_loop(NodeKind kind) {
    return kind == NodeKind::ForStatement || kind == NodeKind::ForInStatement || kind == NodeKind::WhileStatement ||
           kind == NodeKind::DoStatement;
}

bool is_legacy_octal_number(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9';
}

// Most strings hold no backslash: each is looked for with a memchr.
bool has_octal_escape(std::string_view raw) {
    // past a backslash, the escaped character is stepped over
    for (std::size_t i = raw.find('\\'); i != std::string_view::npos && i + 1 < raw.size(); i = raw.find('\\', i + 2)) {
        char e = raw[i + 1];
        bool next_is_digit = i + 2 < raw.size() && raw[i + 2] >= '0' && raw[i + 2] <= '9';
        if ((e >= '1' && e <= '9') || (e == '0' && next_is_digit)) return true;
    }
    return false;
}

class EarlyErrors final : public Visitor {
public:
    bool wants_tokens() const override { return false; }

    explicit EarlyErrors(const ParsedSource& parsed)
        : parsed_(parsed),
          tree_(parsed.tree),
          declaration_file_(parsed.source_type.language == Language::TypeScriptDeclaration) {}

    std::vector<Diagnostic> run() {
        Node root = tree_.root();
        if (!root) return {};
        walk(root, *this);
        check_local_exports(root);
        return std::move(diagnostics_);
    }

    // --- scopes ----------------------------------------------------------------

    Walk visit_program(Node program) override {
        push_scope(ScopeKind::Program, program);
        strict_.push_back({program.record().subtree_end, parsed_.module_code || has_use_strict_directive(program)});
        return Walk::Children;
    }

    Walk visit_statement_block(Node block) override {
        enter(block);
        Node parent = block.parent();
        bool own_scope_already = is_function_kind(parent.kind()) || parent.is(NodeKind::CatchClause) ||
                                 parent.is(NodeKind::ClassStaticBlock) || parent.is(NodeKind::InternalModule) ||
                                 parent.is(NodeKind::Module) || parent.is(NodeKind::AmbientDeclaration);
        if (!own_scope_already) push_scope(ScopeKind::Block, block);
        return Walk::Children;
    }
    Walk visit_switch_body(Node body) override {
        enter(body);
        push_scope(ScopeKind::Block, body);
        std::uint32_t defaults = 0;
        for (Node c : body.children()) {
            if (c.is(NodeKind::SwitchDefault) && ++defaults == 2) {
                report(c, "More than one default clause in switch statement");
            }
        }
        return Walk::Children;
    }
    Walk visit_catch_clause(Node clause) override {
        enter(clause);
        push_scope(ScopeKind::Catch, clause);
        if (Node parameter = clause.child(Field::parameter)) bind_pattern(parameter, kCatch);
        return Walk::Children;
    }
    Walk visit_internal_module(Node module) override { return namespace_scope(module); }
    Walk visit_module(Node module) override { return namespace_scope(module); }
    Walk visit_ambient_declaration(Node declaration) override {
        enter(declaration);
        if (declaration.has_token_child("global")) push_scope(ScopeKind::Function, declaration);
        return Walk::Children;
    }
    Walk visit_class_static_block(Node block) override {
        enter(block);
        push_scope(ScopeKind::Function, block);
        functions_.push_back({block.record().subtree_end, false, false});
        targets_.push_back({Target::Barrier, {}, false, block.record().subtree_end});
        return Walk::Children;
    }

    // --- functions ---------------------------------------------------------------

    Walk visit_function_declaration(Node n) override { return function(n); }
    Walk visit_generator_function_declaration(Node n) override { return function(n); }
    Walk visit_function_expression(Node n) override { return function(n); }
    Walk visit_generator_function(Node n) override { return function(n); }
    Walk visit_function_signature(Node n) override { return function(n); }
    Walk visit_arrow_function(Node n) override { return function(n); }
    Walk visit_method_definition(Node n) override { return function(n); }
    Walk visit_method_signature(Node n) override { return function(n); }
    Walk visit_abstract_method_signature(Node n) override { return function(n); }

    Walk visit_class_declaration(Node n) override { return class_node(n); }
    Walk visit_abstract_class_declaration(Node n) override { return class_node(n); }
    Walk visit_class(Node n) override { return class_node(n); }

    // --- declarations ---------------------------------------------------------------

    Walk visit_lexical_declaration(Node n) override { return variable_declaration(n); }
    Walk visit_variable_declaration(Node n) override { return variable_declaration(n); }
    Walk visit_using_declaration(Node n) override {
        if (n.has_token_child("await")) check_await(n);
        return variable_declaration(n);
    }
    Walk visit_enum_declaration(Node n) override {
        enter(n);
        bind(n.child(Field::name), kEnum);
        return Walk::Children;
    }
    Walk visit_interface_declaration(Node n) override {
        enter(n);
        bind(n.child(Field::name), kTypeOnly);
        return Walk::Children;
    }
    Walk visit_type_alias_declaration(Node n) override {
        enter(n);
        bind(n.child(Field::name), kTypeOnly);
        return Walk::Children;
    }
    Walk visit_import_statement(Node n) override {
        enter(n);
        std::optional<ImportView> view = import_view(n);
        if (view) {
            for (const ImportBindingView& b : view->bindings) {
                bind(b.local, view->type_only || b.type_only ? kTypeOnly : kImport);
            }
        }
        return Walk::Children;
    }
    Walk visit_import_alias(Node n) override {
        enter(n);
        bind(n.child_of_kind(NodeKind::Identifier), kNamespace);
        return Walk::Children;
    }
    Walk visit_for_statement(Node n) override {
        enter(n);
        push_scope(ScopeKind::Block, n);
        targets_.push_back({Target::Loop, {}, false, n.record().subtree_end});
        return Walk::Children;
    }
    Walk visit_for_in_statement(Node n) override {
        enter(n);
        push_scope(ScopeKind::Block, n);
        targets_.push_back({Target::Loop, {}, false, n.record().subtree_end});
        Node kind = n.child(Field::kind);
        Node left = n.child(Field::left);
        if (kind) {
            std::uint16_t bit = kind.text() == "var" ? kVar : kLexical;
            bind_pattern(left, bit);
        } else {
            check_target(left, true, "Invalid left-hand side in for-loop");
        }
        if (n.has_token_child("await")) check_await(n);
        return Walk::Children;
    }

    // --- statements ---------------------------------------------------------------

    Walk visit_while_statement(Node n) override { return loop(n); }
    Walk visit_do_statement(Node n) override { return loop(n); }
    Walk visit_switch_statement(Node n) override {
        enter(n);
        targets_.push_back({Target::Switch, {}, false, n.record().subtree_end});
        return Walk::Children;
    }
    Walk visit_labeled_statement(Node n) override {
        enter(n);
        Node body = n.child(Field::body);
        while (body.is(NodeKind::LabeledStatement)) body = body.child(Field::body);
        targets_.push_back({Target::Label, n.child(Field::label).text(), is_loop(body.kind()), n.record().subtree_end});
        return Walk::Children;
    }
    Walk visit_break_statement(Node n) override {
        enter(n);
        jump(n, false);
        return Walk::Children;
    }
    Walk visit_continue_statement(Node n) override {
        enter(n);
        jump(n, true);
        return Walk::Children;
    }
    Walk visit_return_statement(Node n) override {
        enter(n);
        bool in_function = !functions_.empty() && functions_.back().is_function;
        bool top_level_allowed = functions_.empty() && parsed_.source_type.module_kind == ModuleKind::CommonJs;
        if (!in_function && !top_level_allowed) report(n, "Illegal return statement");
        return Walk::Children;
    }
    Walk visit_with_statement(Node n) override {
        enter(n);
        if (strict()) report(n, "Strict mode code may not include a with statement");
        return Walk::Children;
    }
    Walk visit_await_expression(Node n) override {
        enter(n);
        check_await(n);
        return Walk::Children;
    }

    // --- expressions ---------------------------------------------------------------

    Walk visit_assignment_expression(Node n) override {
        enter(n);
        check_target(n.child(Field::left), true, "Invalid left-hand side in assignment");
        check_not_operand(n);
        return Walk::Children;
    }
    Walk visit_augmented_assignment_expression(Node n) override {
        enter(n);
        check_target(n.child(Field::left), false, "Invalid left-hand side in assignment");
        check_not_operand(n);
        return Walk::Children;
    }
    Walk visit_update_expression(Node n) override {
        enter(n);
        check_target(n.child(Field::argument), false, "Invalid left-hand side expression in update operation");
        return Walk::Children;
    }
    Walk visit_number(Node n) override {
        enter(n);
        if (strict() && is_legacy_octal_number(n.text())) report(n, "Octal literals are not allowed in strict mode");
        return Walk::Children;
    }
    Walk visit_string(Node n) override {
        enter(n);
        if (strict() && !n.parent().is(NodeKind::JsxAttribute) && has_octal_escape(string_raw(n))) {
            report(n, "Octal escape sequences are not allowed in strict mode");
        }
        return Walk::Skip;
    }

private:
    // Contexts close when the walk passes the end of their node's subtree;
    // every hook calls this first.
    void enter(Node n) {
        std::uint32_t at = n.index();
        while (open_scopes_ > 0 && scopes_[open_scopes_ - 1].subtree_end <= at) --open_scopes_;
        while (!targets_.empty() && targets_.back().subtree_end <= at) targets_.pop_back();
        while (!functions_.empty() && functions_.back().subtree_end <= at) functions_.pop_back();
        while (!strict_.empty() && strict_.back().first <= at) strict_.pop_back();
    }

    bool strict() const { return !strict_.empty() && strict_.back().second; }

    void report(Node at, std::string message) {
        diagnostics_.push_back({std::move(message), at.start(), at.end() - at.start()});
    }

    void push_scope(ScopeKind kind, Node owner) {
        if (open_scopes_ == scopes_.size()) scopes_.emplace_back();
        Scope& scope = scopes_[open_scopes_++];
        scope.kind = kind;
        scope.subtree_end = owner.record().subtree_end;
        scope.names.clear();
    }
    Scope& innermost_scope() { return scopes_[open_scopes_ - 1]; }

    Walk namespace_scope(Node module) {
        enter(module);
        Node name = module.child(Field::name);
        while (name.is(NodeKind::NestedIdentifier)) name = name.child(Field::object);
        if (name.is(NodeKind::Identifier)) bind(name, kNamespace);
        push_scope(ScopeKind::Function, module);
        return Walk::Children;
    }

    Walk loop(Node n) {
        enter(n);
        targets_.push_back({Target::Loop, {}, false, n.record().subtree_end});
        return Walk::Children;
    }

    Walk class_node(Node n) {
        enter(n);
        if (!n.is(NodeKind::Class)) bind(n.child(Field::name), kLexical);
        strict_.push_back({n.record().subtree_end, true});
        return Walk::Children;
    }

    // var, let, const and using (their hooks call it).
    Walk variable_declaration(Node n) {
        enter(n);
        std::uint16_t bit = n.is(NodeKind::VariableDeclaration) ? kVar : kLexical;
        for (Node c : n.children()) {
            if (c.is(NodeKind::VariableDeclarator)) bind_pattern(c.child(Field::name), bit);
        }
        return Walk::Children;
    }

    Walk function(Node n) {
        enter(n);
        std::optional<FunctionView> f = function_view(n);
        if (!f) return Walk::Children;
        if (f->is_declaration && f->name) bind(f->name, kFunction);
        bool strict_here = strict() || (f->body.is(NodeKind::StatementBlock) && has_use_strict_directive(f->body));
        strict_.push_back({n.record().subtree_end, strict_here});
        functions_.push_back({n.record().subtree_end, f->is_async, true});
        targets_.push_back({Target::Barrier, {}, false, n.record().subtree_end});
        push_scope(ScopeKind::Function, n);
        check_parameters(*f, strict_here);
        return Walk::Children;
    }

    void check_parameters(const FunctionView& f, bool strict_here) {
        std::vector<Node>& names = parameter_names_;
        names.clear();
        bool simple = true;
        for_each_parameter(f, [&](const ParameterView& p) {
            if (p.this_parameter) return;
            if (p.rest || p.default_value || !p.pattern.is(NodeKind::Identifier)) simple = false;
            collect_pattern_names(p.pattern, names);
        });
        bool unique_required = strict_here || f.is_arrow || f.is_method || !simple;
        // Most lists are short: each name is compared with those before it.
        constexpr std::size_t kCompared = 16;
        std::unordered_map<std::string_view, bool> seen;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string_view text = names[i].text();
            bool repeated = false;
            if (names.size() <= kCompared) {
                for (std::size_t j = 0; j < i && !repeated; ++j) repeated = names[j].text() == text;
            } else {
                repeated = !seen.emplace(text, true).second;
            }
            if (repeated && unique_required) report(names[i], "Duplicate parameter name not allowed in this context");
            bind_in(innermost_scope(), names[i], kParameter);
        }
    }

    // The binding identifiers of a pattern, in source order.
    void collect_pattern_names(Node pattern, std::vector<Node>& out) {
        if (pattern.is(NodeKind::Identifier)) {  // most patterns
            out.push_back(pattern);
            return;
        }
        std::vector<Node>& stack = pattern_stack_;
        std::vector<Node>& children = pattern_children_;
        stack.assign(1, pattern);
        while (!stack.empty()) {
            Node n = stack.back();
            stack.pop_back();
            switch (n.kind()) {
                case NodeKind::Identifier:
                case NodeKind::ShorthandPropertyIdentifierPattern: out.push_back(n); continue;
                case NodeKind::PairPattern: stack.push_back(n.child(Field::value)); continue;
                case NodeKind::AssignmentPattern:
                case NodeKind::ObjectAssignmentPattern: stack.push_back(n.child(Field::left)); continue;
                case NodeKind::ObjectPattern:
                case NodeKind::ArrayPattern:
                case NodeKind::RestPattern:
                    children.clear();
                    for (Node c : n.children()) {
                        if (c.is_named() && !c.is_comment()) children.push_back(c);
                    }
                    stack.insert(stack.end(), children.rbegin(), children.rend());
                    continue;
                default: continue;
            }
        }
    }

    void bind_pattern(Node pattern, std::uint16_t bit) {
        std::vector<Node>& names = bound_names_;
        names.clear();
        collect_pattern_names(pattern, names);
        for (Node name : names) bind(name, bit);
    }

    void bind(Node name, std::uint16_t bit) {
        if (!name || open_scopes_ == 0) return;
        if (bit == kVar) {
            // A var belongs to every scope up to its function's, and conflicts in each.
            for (std::size_t k = open_scopes_; k-- > 0;) {
                bind_in(scopes_[k], name, kVar);
                if (scopes_[k].kind == ScopeKind::Function || scopes_[k].kind == ScopeKind::Program) break;
            }
            return;
        }
        bind_in(innermost_scope(), name, bit);
    }

    void bind_in(Scope& scope, Node name, std::uint16_t bit) {
        std::string_view text = name.text();
        std::uint16_t& existing = scope.names[text];
        bool block = scope.kind == ScopeKind::Block || scope.kind == ScopeKind::Catch;
        // In a declaration file every declaration is ambient and merges with
        // an import of its name; two imports of one name still conflict.
        std::uint16_t compared = existing;
        if (declaration_file_ && bit != kImport) compared &= static_cast<std::uint16_t>(~kImport);
        if (declaration_file_ && bit == kImport && (existing & kImport) == 0) compared = 0;
        if (conflicts(compared, bit, block))
            report(name, fmt::format("Identifier '{}' has already been declared", text));
        existing |= bit;
    }

    static bool conflicts(std::uint16_t existing, std::uint16_t bit, bool block_scope) {
        if (existing == 0) return false;
        switch (bit) {
            case kLexical:
            case kImport: return (existing & (kLexicalLike | kVar | kFunction | kParameter | kCatch)) != 0;
            case kEnum: return (existing & (kLexical | kImport | kVar | kFunction | kParameter | kCatch)) != 0;
            case kVar: return (existing & kLexicalLike) != 0 || (block_scope && (existing & kFunction) != 0);
            case kFunction: return (existing & kLexicalLike) != 0 || (block_scope && (existing & (kVar | kCatch)) != 0);
            case kParameter: return (existing & kLexicalLike) != 0;
            case kCatch: return (existing & (kLexicalLike | kFunction)) != 0;
            default: return false;
        }
    }

    void jump(Node n, bool is_continue) {
        Node label = n.child(Field::label);
        for (std::size_t k = targets_.size(); k-- > 0;) {
            const Target& t = targets_[k];
            if (t.kind == Target::Barrier) break;
            if (label) {
                if (t.kind != Target::Label || t.label != label.text()) continue;
                if (is_continue && !t.labels_loop) {
                    report(n, fmt::format("Illegal continue statement: '{}' does not denote an iteration statement",
                                          label.text()));
                }
                return;
            }
            if (t.kind == Target::Loop || (!is_continue && t.kind == Target::Switch)) return;
        }
        if (label) {
            report(n, fmt::format("Undefined label '{}'", label.text()));
        } else {
            report(n, is_continue ? "Illegal continue statement: no surrounding iteration statement"
                                  : "Illegal break statement");
        }
    }

    void check_await(Node n) {
        if (!functions_.empty()) {
            if (!functions_.back().is_async) {
                report(n, "await is only valid in async functions and the top level bodies of modules");
            }
            return;
        }
        if (!parsed_.module_code)
            report(n, "await is only valid in async functions and the top level bodies of modules");
    }

    // An assignment cannot be the operand of a tighter operator without parentheses.
    void check_not_operand(Node n) {
        Node parent = n.parent();
        switch (parent.kind()) {
            case NodeKind::BinaryExpression:
            case NodeKind::UnaryExpression:
            case NodeKind::UpdateExpression:
            case NodeKind::AwaitExpression: report(n, "Invalid left-hand side in assignment"); return;
            default: return;
        }
    }

    // Whether `target` can be assigned to; patterns only where allowed.
    void check_target(Node target, bool patterns_allowed, const char* message) {
        if (!target) return;
        if (patterns_allowed && (target.is(NodeKind::ObjectPattern) || target.is(NodeKind::ArrayPattern))) {
            check_pattern_targets(target);
            return;
        }
        if (!is_simple_target(target)) report(target, message);
    }

    void check_pattern_targets(Node pattern) {
        std::vector<Node> stack{pattern};
        while (!stack.empty()) {
            Node n = stack.back();
            stack.pop_back();
            switch (n.kind()) {
                case NodeKind::ObjectPattern:
                case NodeKind::ArrayPattern:
                case NodeKind::RestPattern:
                    for (Node c : n.children()) {
                        if (c.is_named() && !c.is_comment()) stack.push_back(c);
                    }
                    continue;
                case NodeKind::PairPattern: stack.push_back(n.child(Field::value)); continue;
                case NodeKind::AssignmentPattern:
                case NodeKind::ObjectAssignmentPattern: stack.push_back(n.child(Field::left)); continue;
                case NodeKind::ShorthandPropertyIdentifierPattern:
                    if (strict() && (n.text() == "eval" || n.text() == "arguments")) {
                        report(n, "Unexpected eval or arguments in strict mode");
                    }
                    continue;
                default:
                    if (!is_simple_target(n)) report(n, "Invalid destructuring assignment target");
                    continue;
            }
        }
    }

    bool is_simple_target(Node target) {
        Node inner = target;
        for (;;) {
            switch (inner.kind()) {
                case NodeKind::Identifier:
                case NodeKind::Undefined:
                    if (strict() && (inner.text() == "eval" || inner.text() == "arguments")) {
                        report(inner, "Unexpected eval or arguments in strict mode");
                    }
                    return true;
                case NodeKind::MemberExpression:
                case NodeKind::SubscriptExpression: return !in_optional_chain(inner);
                case NodeKind::ParenthesizedExpression:
                case NodeKind::NonNullExpression:
                case NodeKind::AsExpression:
                case NodeKind::SatisfiesExpression:
                case NodeKind::TypeAssertion: inner = wrapped_expression(inner); continue;
                default: return false;
            }
        }
    }

    // export { a, b as c } (without `from`) names module-scope declarations only.
    void check_local_exports(Node program) {
        if (open_scopes_ == 0) return;
        const NameBits& module_names = scopes_.front().names;
        for (Node statement : program.children()) {
            std::optional<ExportView> e = export_view(statement);
            if (!e || e->form != ExportForm::LocalList) continue;
            for (const ExportSpecifierView& s : e->specifiers) {
                if (s.local.is(NodeKind::String) || !module_names.contains(s.local.text())) {
                    report(s.local, fmt::format("Export '{}' is not defined", s.local.text()));
                }
            }
        }
    }

    const ParsedSource& parsed_;
    const SyntaxTree& tree_;
    bool declaration_file_ = false;
    // The open scopes are the first open_scopes_; those after them are
    // closed ones kept for their tables.
    std::vector<Scope> scopes_;
    std::size_t open_scopes_ = 0;
    std::vector<Target> targets_;
    std::vector<FunctionContext> functions_;
    std::vector<std::pair<std::uint32_t, bool>> strict_;  // (subtree end, strict)
    std::vector<Diagnostic> diagnostics_;
    // Scratch lists of the pattern walks, kept between calls.
    std::vector<Node> parameter_names_;
    std::vector<Node> bound_names_;
    std::vector<Node> pattern_stack_;
    std::vector<Node> pattern_children_;
};

}  // namespace

std::vector<Diagnostic> check_early_errors(const ParsedSource& parsed) { return EarlyErrors(parsed).run(); }

}  // namespace quorv::web::syntax
