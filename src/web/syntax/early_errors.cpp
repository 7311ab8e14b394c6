#include "web/syntax/early_errors.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "web/syntax/flat_table.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/typed_nodes.hpp"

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

// A bound name as it is compared: its length and its first and last eight
// bytes (a shorter name's bytes in the first word, the rest zero), so that
// two names are told apart by a word or two; only names longer than sixteen
// bytes compare their middle too.
struct NameKey {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const char* data = nullptr;
    std::uint32_t size = 0;

    friend bool operator==(const NameKey& a, const NameKey& b) {
        return a.head == b.head && a.tail == b.tail && a.size == b.size &&
               (a.size <= 16 || std::memcmp(a.data + 8, b.data + 8, a.size - 16) == 0);
    }
};

// The key of `name`, which lies in a text ending at `text_end`: a short
// name is read as one word when the text goes on for eight bytes past its
// start, byte by byte otherwise.
NameKey name_key(std::string_view name, const char* text_end) {
    NameKey key;
    key.data = name.data();
    key.size = static_cast<std::uint32_t>(name.size());
    if (key.size >= 8) {
        std::memcpy(&key.head, key.data, 8);
        std::memcpy(&key.tail, key.data + key.size - 8, 8);
    } else if (std::endian::native == std::endian::little && text_end - key.data >= 8) {
        std::memcpy(&key.head, key.data, 8);
        key.head &= (std::uint64_t{1} << (8 * key.size)) - 1;
    } else {
        for (std::uint32_t i = 0; i < key.size; ++i) {
            key.head |= std::uint64_t{static_cast<unsigned char>(key.data[i])} << (8 * i);
        }
    }
    return key;
}

// Multiplied so that the low bits mix every byte of the key's words.
struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const {
        const std::uint64_t h = (key.head ^ (key.tail + key.size) * 0x9E3779B97F4A7C15u) * 0xFF51AFD7ED558CCDu;
        return static_cast<std::size_t>(h ^ h >> 29);
    }
};

// The names bound in one scope with their binding bits. Most scopes bind a
// few names: those are kept in a list searched in order, and a scope that
// binds more moves them all into a table. A closed scope's storage serves
// the next one at its depth.
class ScopeNames {
public:
    void clear() {
        listed_ = 0;
        if (hashed_) table_.clear();
        hashed_ = false;
    }
    // The bits of `key`, none when it was not bound yet.
    std::uint16_t& operator[](const NameKey& key) {
        if (!hashed_) {
            for (std::uint32_t i = 0; i < listed_; ++i) {
                if (list_[i].key == key) return list_[i].bits;
            }
            if (listed_ < kListed) {
                list_[listed_] = {key, 0};
                return list_[listed_++].bits;
            }
            for (const Listed& entry : list_) table_[entry.key] = entry.bits;
            hashed_ = true;
        }
        return table_[key];
    }
    std::size_t table_capacity() const { return table_.capacity(); }
    bool contains(const NameKey& key) const {
        if (hashed_) return table_.contains(key);
        for (std::uint32_t i = 0; i < listed_; ++i) {
            if (list_[i].key == key) return true;
        }
        return false;
    }

    // The names a scope lists before it hashes them all.
    static constexpr std::uint32_t kListed = 16;

private:
    struct Listed {
        NameKey key;
        std::uint16_t bits = 0;
    };
    std::array<Listed, kListed> list_{};
    std::uint32_t listed_ = 0;
    bool hashed_ = false;
    FlatTable<NameKey, std::uint16_t, NameKeyHash> table_;
};

struct Scope {
    ScopeKind kind = ScopeKind::Block;
    std::uint32_t subtree_end = 0;  // the scope closes when the walk passes this node index
    ScopeNames names;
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

struct StrictContext {
    std::uint32_t subtree_end = 0;
    bool strict = false;
};

// What one check of a text keeps between its nodes. A thread keeps one for
// the texts it checks after each other, so that neither a scope nor a
// function nor a text allocates once the lists have grown.
struct CheckState {
    // The open scopes are the first open_scopes; those after them are
    // closed ones kept for their storage.
    std::vector<Scope> scopes;
    std::size_t open_scopes = 0;
    std::size_t bound = 0;  // names bound by the check
    std::vector<Target> targets;
    std::vector<FunctionContext> functions;
    std::vector<StrictContext> strict;
    // Scratch lists of the pattern walks.
    std::vector<Node> repeated_parameters;
    std::vector<Node> bound_names;
    std::vector<Node> pattern_stack;
    std::vector<Node> pattern_children;
    ImportView import;  // the import statement read last
    bool in_use = false;

    void reset() {
        open_scopes = 0;
        bound = 0;
        targets.clear();
        functions.clear();
        strict.clear();
    }

    // What the thread keeps after a check: the storage most texts need,
    // about a few MB, not what an outlier (deep nesting, many thousand
    // names) made it grow to.
    static constexpr std::size_t kKeptScopes = 1024;
    static constexpr std::size_t kKeptTableSlots = std::size_t{1} << 16;  // of all scopes together
    static constexpr std::size_t kKeptEntries = 4096;                     // of each list

    void trim() {
        auto trim_list = [](auto& list) {
            if (list.capacity() > kKeptEntries) list = {};
        };
        trim_list(targets);
        trim_list(functions);
        trim_list(strict);
        trim_list(repeated_parameters);
        trim_list(bound_names);
        trim_list(pattern_stack);
        trim_list(pattern_children);
        trim_list(import.bindings);
        if (scopes.size() > kKeptScopes) {
            scopes.resize(kKeptScopes);
            scopes.shrink_to_fit();
        }
        // Only a check that bound more names than a scope lists can have
        // grown a table.
        if (bound <= ScopeNames::kListed) return;
        std::size_t kept_slots = 0;
        for (Scope& scope : scopes) {
            const std::size_t slots = scope.names.table_capacity();
            if (kept_slots + slots > kKeptTableSlots) {
                scope.names = ScopeNames();
            } else {
                kept_slots += slots;
            }
        }
    }
};

bool is_loop(NodeKind kind) {
    return kind == NodeKind::ForStatement || kind == NodeKind::ForInStatement || kind == NodeKind::WhileStatement ||
           kind == NodeKind::DoStatement;
}

bool is_legacy_octal_number(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9';
}

// Every backslash of a string's text starts an escape node. The lexer takes
// up to three octal digits into one escape; \0 is no octal escape unless a
// digit follows it.
bool is_octal_escape(Node escape, std::string_view text) {
    const std::string_view written = escape.text();
    if (written.size() < 2) return false;
    const char e = written[1];
    if (e >= '1' && e <= '9') return true;
    if (e != '0') return false;
    if (written.size() > 2) return true;
    const std::uint32_t next = escape.end();
    return next < text.size() && text[next] >= '0' && text[next] <= '9';
}

// The kinds the checks read, each with the member function that reads it;
// the walk passes every other node by.
#define QUORV_EARLY_ERROR_KINDS(X)                        \
    X(Program, program)                                   \
    X(StatementBlock, statement_block)                    \
    X(SwitchBody, switch_body)                            \
    X(CatchClause, catch_clause)                          \
    X(InternalModule, namespace_scope)                    \
    X(Module, namespace_scope)                            \
    X(AmbientDeclaration, ambient_declaration)            \
    X(ClassStaticBlock, class_static_block)               \
    X(FunctionDeclaration, function)                      \
    X(GeneratorFunctionDeclaration, function)             \
    X(FunctionExpression, function)                       \
    X(GeneratorFunction, function)                        \
    X(FunctionSignature, function)                        \
    X(ArrowFunction, function)                            \
    X(MethodDefinition, function)                         \
    X(MethodSignature, function)                          \
    X(AbstractMethodSignature, function)                  \
    X(ClassDeclaration, class_node)                       \
    X(AbstractClassDeclaration, class_node)               \
    X(Class, class_node)                                  \
    X(LexicalDeclaration, variable_declaration)           \
    X(VariableDeclaration, variable_declaration)          \
    X(UsingDeclaration, using_declaration)                \
    X(EnumDeclaration, enum_declaration)                  \
    X(InterfaceDeclaration, type_declaration)             \
    X(TypeAliasDeclaration, type_declaration)             \
    X(ImportStatement, import_statement)                  \
    X(ImportAlias, import_alias)                          \
    X(ForStatement, for_statement)                        \
    X(ForInStatement, for_in_statement)                   \
    X(WhileStatement, loop)                               \
    X(DoStatement, loop)                                  \
    X(SwitchStatement, switch_statement)                  \
    X(LabeledStatement, labeled_statement)                \
    X(BreakStatement, break_statement)                    \
    X(ContinueStatement, continue_statement)              \
    X(ReturnStatement, return_statement)                  \
    X(WithStatement, with_statement)                      \
    X(AwaitExpression, await_expression)                  \
    X(AssignmentExpression, assignment)                   \
    X(AugmentedAssignmentExpression, compound_assignment) \
    X(UpdateExpression, update_expression)                \
    X(Number, number)                                     \
    X(EscapeSequence, escape_sequence)

// Per kind, whether the checks read it: bit j in the j-th table, so that
// eight records' look-ups ORed together say which of them comes first.
constexpr std::size_t kStep = 8;
constexpr std::array<std::array<std::uint8_t, kNodeKindCount>, kStep> kChecked = [] {
    std::array<std::array<std::uint8_t, kNodeKindCount>, kStep> checked{};
    for (std::size_t j = 0; j < kStep; ++j) {
#define QUORV_EARLY_ERROR_CHECKED(Kind, reader) \
    checked[j][static_cast<std::size_t>(NodeKind::Kind)] = static_cast<std::uint8_t>(1u << j);
        QUORV_EARLY_ERROR_KINDS(QUORV_EARLY_ERROR_CHECKED)
#undef QUORV_EARLY_ERROR_CHECKED
    }
    return checked;
}();

class EarlyErrors {
public:
    EarlyErrors(const ParsedSource& parsed, CheckState& state)
        : parsed_(parsed),
          tree_(parsed.tree),
          text_(parsed.tree.text()),
          declaration_file_(parsed.source_type.language == Language::TypeScriptDeclaration),
          state_(state),
          scopes_(state.scopes),
          open_scopes_(state.open_scopes),
          targets_(state.targets),
          functions_(state.functions),
          strict_(state.strict) {
        state_.reset();
    }

    std::vector<Diagnostic> run() {
        Node root = tree_.root();
        if (!root) return {};
        walk(root);
        check_local_exports(root);
        return std::move(diagnostics_);
    }

private:
    // Most nodes are of kinds no check reads: runs of them are passed by
    // eight records a step, one test for the eight.
    void walk(Node root) {
        const NodeRecord* const records = tree_.records().data();
        const NodeRecord* const first = records + root.index();
        const NodeRecord* const last = records + root.record().subtree_end;
        // a step starts before this record: its eight records all lie in the tree
        const NodeRecord* const last_step =
            last - first >= static_cast<std::ptrdiff_t>(kStep) ? last - (kStep - 1) : first;
        auto bit = [](std::size_t j, const NodeRecord* r) { return kChecked[j][static_cast<std::size_t>(r->kind)]; };
        auto step_hits = [&bit](const NodeRecord* r) {
            return static_cast<std::uint8_t>(bit(0, r) | bit(1, r + 1) | bit(2, r + 2) | bit(3, r + 3) | bit(4, r + 4) |
                                             bit(5, r + 5) | bit(6, r + 6) | bit(7, r + 7));
        };
        for (const NodeRecord* r = first;; ++r) {
            std::uint8_t hits = 0;
            while (r < last_step && (hits = step_hits(r)) == 0) r += kStep;
            if (hits != 0) {
                r += std::countr_zero(hits);
            } else {
                while (r < last && bit(0, r) == 0) ++r;
                if (r == last) break;
            }
            const auto at = static_cast<std::uint32_t>(r - records);
            if (at >= next_close_) close_contexts(at);
            visit(r->kind, tree_.node(at));
        }
    }

    void visit(NodeKind kind, Node n) {
        switch (kind) {
#define QUORV_EARLY_ERROR_VISIT(Kind, reader) \
    case NodeKind::Kind: reader(n); return;
            QUORV_EARLY_ERROR_KINDS(QUORV_EARLY_ERROR_VISIT)
#undef QUORV_EARLY_ERROR_VISIT
            default: return;
        }
    }

    // --- contexts ----------------------------------------------------------------

    // Contexts close when the walk passes the end of their node's subtree.
    // They nest, so the one opened last closes first: until the walk passes
    // its end, none closes.
    void close_contexts(std::uint32_t at) {
        while (open_scopes_ > 0 && scopes_[open_scopes_ - 1].subtree_end <= at) --open_scopes_;
        while (!targets_.empty() && targets_.back().subtree_end <= at) targets_.pop_back();
        while (!functions_.empty() && functions_.back().subtree_end <= at) functions_.pop_back();
        while (!strict_.empty() && strict_.back().subtree_end <= at) strict_.pop_back();
        next_close_ = kNoNode;
        if (open_scopes_ > 0) next_close_ = std::min(next_close_, scopes_[open_scopes_ - 1].subtree_end);
        if (!targets_.empty()) next_close_ = std::min(next_close_, targets_.back().subtree_end);
        if (!functions_.empty()) next_close_ = std::min(next_close_, functions_.back().subtree_end);
        if (!strict_.empty()) next_close_ = std::min(next_close_, strict_.back().subtree_end);
    }
    void opened(Node owner) { next_close_ = std::min(next_close_, owner.record().subtree_end); }

    void push_scope(ScopeKind kind, Node owner) {
        if (open_scopes_ == scopes_.size()) scopes_.emplace_back();
        Scope& scope = scopes_[open_scopes_++];
        scope.kind = kind;
        scope.subtree_end = owner.record().subtree_end;
        scope.names.clear();
        opened(owner);
    }
    Scope& innermost_scope() { return scopes_[open_scopes_ - 1]; }

    [[gnu::always_inline]] void push_target(Target::Kind kind, Node owner, std::string_view label = {},
                                            bool labels_loop = false) {
        targets_.push_back({kind, label, labels_loop, owner.record().subtree_end});
        opened(owner);
    }
    [[gnu::always_inline]] void push_function(Node owner, bool is_async, bool is_function) {
        functions_.push_back({owner.record().subtree_end, is_async, is_function});
        opened(owner);
    }
    [[gnu::always_inline]] void push_strict(Node owner, bool strict) {
        strict_.push_back({owner.record().subtree_end, strict});
        opened(owner);
    }

    bool strict() const { return !strict_.empty() && strict_.back().strict; }

    void report(Node at, std::string message) {
        diagnostics_.push_back({std::move(message), at.start(), at.end() - at.start()});
    }

    // --- scopes ----------------------------------------------------------------

    void program(Node program) {
        push_scope(ScopeKind::Program, program);
        push_strict(program, parsed_.module_code || has_use_strict_directive(program));
    }

    void statement_block(Node block) {
        const NodeKind parent = block.parent().kind();
        bool own_scope_already = is_function_kind(parent) || parent == NodeKind::CatchClause ||
                                 parent == NodeKind::ClassStaticBlock || parent == NodeKind::InternalModule ||
                                 parent == NodeKind::Module || parent == NodeKind::AmbientDeclaration;
        if (!own_scope_already) push_scope(ScopeKind::Block, block);
    }
    void switch_body(Node body) {
        push_scope(ScopeKind::Block, body);
        std::uint32_t defaults = 0;
        for (Node c : body.children()) {
            if (c.is(NodeKind::SwitchDefault) && ++defaults == 2) {
                report(c, "More than one default clause in switch statement");
            }
        }
    }
    void catch_clause(Node clause) {
        push_scope(ScopeKind::Catch, clause);
        if (Node parameter = clause.child(Field::parameter)) bind_pattern(parameter, kCatch);
    }
    void ambient_declaration(Node declaration) {
        if (declaration.has_token_child("global")) push_scope(ScopeKind::Function, declaration);
    }
    void class_static_block(Node block) {
        push_scope(ScopeKind::Function, block);
        push_function(block, false, false);
        push_target(Target::Barrier, block);
    }
    void namespace_scope(Node module) {
        Node name = module.child(Field::name);
        while (name.is(NodeKind::NestedIdentifier)) name = name.child(Field::object);
        if (name.is(NodeKind::Identifier)) bind(name, kNamespace);
        push_scope(ScopeKind::Function, module);
    }

    // --- functions and classes ------------------------------------------------------

    void function(Node n) {
        std::optional<FunctionView> f = function_view(n);
        if (!f) return;
        if (f->is_declaration && f->name) bind(f->name, kFunction);
        bool strict_here = strict() || (f->body.is(NodeKind::StatementBlock) && has_use_strict_directive(f->body));
        push_strict(n, strict_here);
        push_function(n, f->is_async, true);
        push_target(Target::Barrier, n);
        push_scope(ScopeKind::Function, n);
        check_parameters(*f, strict_here);
    }

    // The parameters are the first names of the function's fresh scope: a
    // name already bound there as a parameter is a repeated one. Whether a
    // repeat is an error is known after the last parameter.
    void check_parameters(const FunctionView& f, bool strict_here) {
        std::vector<Node>& repeated = state_.repeated_parameters;
        std::vector<Node>& names = state_.bound_names;
        repeated.clear();
        bool simple = true;
        Scope& scope = innermost_scope();
        auto bind_parameter = [&](Node name) {
            if ((bind_in(scope, name, key_of(name), kParameter) & kParameter) != 0) repeated.push_back(name);
        };
        for_each_parameter(f, [&](const ParameterView& p) {
            if (p.this_parameter) return;
            if (p.pattern.is(NodeKind::Identifier)) {  // most parameters
                if (p.rest || p.default_value) simple = false;
                bind_parameter(p.pattern);
                return;
            }
            simple = false;
            names.clear();
            collect_pattern_names(p.pattern, names);
            for (Node name : names) bind_parameter(name);
        });
        if (!strict_here && !f.is_arrow && !f.is_method && simple) return;
        for (Node name : repeated) report(name, "Duplicate parameter name not allowed in this context");
    }

    void class_node(Node n) {
        if (!n.is(NodeKind::Class)) bind(n.child(Field::name), kLexical);
        push_strict(n, true);
    }

    // --- declarations ---------------------------------------------------------------

    // var, let, const and using.
    void variable_declaration(Node n) {
        std::uint16_t bit = n.record().kind == NodeKind::VariableDeclaration ? kVar : kLexical;
        for (Node c : n.children()) {
            if (c.record().kind == NodeKind::VariableDeclarator) bind_pattern(c.child(Field::name), bit);
        }
    }
    void using_declaration(Node n) {
        if (n.has_token_child("await")) check_await(n);
        variable_declaration(n);
    }
    void enum_declaration(Node n) { bind(n.child(Field::name), kEnum); }
    void type_declaration(Node n) { bind(n.child(Field::name), kTypeOnly); }
    void import_statement(Node n) {
        ImportView& view = state_.import;
        if (!read_import_view(n, view)) return;
        for (const ImportBindingView& b : view.bindings)
            bind(b.local, view.type_only || b.type_only ? kTypeOnly : kImport);
    }
    void import_alias(Node n) { bind(n.child_of_kind(NodeKind::Identifier), kNamespace); }

    // --- statements ---------------------------------------------------------------

    void for_statement(Node n) {
        push_scope(ScopeKind::Block, n);
        push_target(Target::Loop, n);
    }
    void for_in_statement(Node n) {
        push_scope(ScopeKind::Block, n);
        push_target(Target::Loop, n);
        Node kind = n.child(Field::kind);
        Node left = n.child(Field::left);
        if (kind) {
            std::uint16_t bit = kind.text() == "var" ? kVar : kLexical;
            bind_pattern(left, bit);
        } else {
            check_target(left, true, "Invalid left-hand side in for-loop");
        }
        if (n.has_token_child("await")) check_await(n);
    }
    void loop(Node n) { push_target(Target::Loop, n); }
    void switch_statement(Node n) { push_target(Target::Switch, n); }
    void labeled_statement(Node n) {
        Node body = n.child(Field::body);
        while (body.is(NodeKind::LabeledStatement)) body = body.child(Field::body);
        push_target(Target::Label, n, n.child(Field::label).text(), is_loop(body.kind()));
    }
    void break_statement(Node n) { jump(n, false); }
    void continue_statement(Node n) { jump(n, true); }
    void return_statement(Node n) {
        bool in_function = !functions_.empty() && functions_.back().is_function;
        bool top_level_allowed = functions_.empty() && parsed_.source_type.module_kind == ModuleKind::CommonJs;
        if (!in_function && !top_level_allowed) report(n, "Illegal return statement");
    }
    void with_statement(Node n) {
        if (strict()) report(n, "Strict mode code may not include a with statement");
    }
    void await_expression(Node n) { check_await(n); }

    // --- expressions ---------------------------------------------------------------

    void assignment(Node n) {
        check_target(n.child(Field::left), true, "Invalid left-hand side in assignment");
        check_not_operand(n);
    }
    void compound_assignment(Node n) {
        check_target(n.child(Field::left), false, "Invalid left-hand side in assignment");
        check_not_operand(n);
    }
    void update_expression(Node n) {
        check_target(n.child(Field::argument), false, "Invalid left-hand side expression in update operation");
    }
    void number(Node n) {
        if (strict() && is_legacy_octal_number(n.text())) report(n, "Octal literals are not allowed in strict mode");
    }
    // Reported once per string, at the string; a template's escapes are
    // the grammar's to judge.
    void escape_sequence(Node escape) {
        if (!strict()) return;
        Node string = escape.parent();
        if (!string.is(NodeKind::String) || string.index() == octal_string_reported_) return;
        if (is_octal_escape(escape, text_)) {
            report(string, "Octal escape sequences are not allowed in strict mode");
            octal_string_reported_ = string.index();
        }
    }

    // --- bindings ---------------------------------------------------------------

    NameKey key_of(Node name) const { return name_key(name.text(), text_.data() + text_.size()); }

    // The binding identifiers of a pattern, in source order.
    void collect_pattern_names(Node pattern, std::vector<Node>& out) {
        if (pattern.is(NodeKind::Identifier)) {  // most patterns
            out.push_back(pattern);
            return;
        }
        std::vector<Node>& stack = state_.pattern_stack;
        std::vector<Node>& children = state_.pattern_children;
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
        if (pattern.is(NodeKind::Identifier)) {  // most patterns
            bind(pattern, bit);
            return;
        }
        std::vector<Node>& names = state_.bound_names;
        names.clear();
        collect_pattern_names(pattern, names);
        for (Node name : names) bind(name, bit);
    }

    void bind(Node name, std::uint16_t bit) {
        if (!name || open_scopes_ == 0) return;
        const NameKey key = key_of(name);
        if (bit == kVar) {
            // A var belongs to every scope up to its function's, and conflicts in each.
            for (std::size_t k = open_scopes_; k-- > 0;) {
                bind_in(scopes_[k], name, key, kVar);
                if (scopes_[k].kind == ScopeKind::Function || scopes_[k].kind == ScopeKind::Program) break;
            }
            return;
        }
        bind_in(innermost_scope(), name, key, bit);
    }

    // Binds `name` in `scope` and gives the bits it had there before.
    std::uint16_t bind_in(Scope& scope, Node name, const NameKey& key, std::uint16_t bit) {
        std::uint16_t& existing = scope.names[key];
        ++state_.bound;
        const std::uint16_t before = existing;
        bool block = scope.kind == ScopeKind::Block || scope.kind == ScopeKind::Catch;
        // In a declaration file every declaration is ambient and merges with
        // an import of its name; two imports of one name still conflict.
        std::uint16_t compared = existing;
        if (declaration_file_ && bit != kImport) compared &= static_cast<std::uint16_t>(~kImport);
        if (declaration_file_ && bit == kImport && (existing & kImport) == 0) compared = 0;
        existing |= bit;
        if (conflicts(compared, bit, block))
            report(name, fmt::format("Identifier '{}' has already been declared", name.text()));
        return before;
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

    // --- jumps, await, targets ----------------------------------------------------------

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
        std::vector<Node>& stack = state_.pattern_stack;
        stack.assign(1, pattern);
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

    // export { a, b as c } (without `from`) names module-scope declarations
    // only. Only a statement with an export list can be of that form.
    void check_local_exports(Node program) {
        if (open_scopes_ == 0) return;
        const ScopeNames& module_names = scopes_.front().names;
        for (Node statement : program.children()) {
            if (!statement.is(NodeKind::ExportStatement) || !statement.child_of_kind(NodeKind::ExportClause)) continue;
            std::optional<ExportView> e = export_view(statement);
            if (!e || e->form != ExportForm::LocalList) continue;
            for (const ExportSpecifierView& s : e->specifiers) {
                if (s.local.is(NodeKind::String) || !module_names.contains(key_of(s.local))) {
                    report(s.local, fmt::format("Export '{}' is not defined", s.local.text()));
                }
            }
        }
    }

    const ParsedSource& parsed_;
    const SyntaxTree& tree_;
    std::string_view text_;
    bool declaration_file_ = false;
    CheckState& state_;
    std::vector<Scope>& scopes_;
    std::size_t& open_scopes_;
    std::vector<Target>& targets_;
    std::vector<FunctionContext>& functions_;
    std::vector<StrictContext>& strict_;
    // The least subtree end of the open contexts: the walk closes none before it.
    std::uint32_t next_close_ = kNoNode;
    std::uint32_t octal_string_reported_ = kNoNode;
    std::vector<Diagnostic> diagnostics_;
};

#undef QUORV_EARLY_ERROR_KINDS

// The thread's state, or a fresh one for a check that starts while another
// runs on the thread.
class StateLease {
public:
    StateLease() : state_(thread_state.in_use ? own_ : thread_state) { state_.in_use = true; }
    ~StateLease() {
        state_.trim();
        state_.in_use = false;
    }
    StateLease(const StateLease&) = delete;
    StateLease& operator=(const StateLease&) = delete;
    CheckState& state() { return state_; }

private:
    static thread_local CheckState thread_state;
    CheckState own_;
    CheckState& state_;
};

thread_local CheckState StateLease::thread_state;

}  // namespace

std::vector<Diagnostic> check_early_errors(const ParsedSource& parsed) {
    StateLease lease;
    return EarlyErrors(parsed, lease.state()).run();
}

}  // namespace quorv::web::syntax
