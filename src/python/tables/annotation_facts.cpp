/*
 * Collects missing annotations in three passes over one module body. AnnotationWalker descends
 * through the statements and records parameters, return types and first bindings of locals,
 * keeping a stack of the names bound in each function. Two simpler scans then gather the module's
 * top-level variables and the attributes of its classes. All passes append to the same
 * AnnotationFacts and share one Positions object.
 */
#include "python/tables/annotation_facts.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "python/fact_tables.hpp"
#include "python/module_facts.hpp"
#include "python/navigation/breadth_first.hpp"
#include "python/navigation/children.hpp"
#include "python/navigation/spans.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// Names that collect_unannotated_targets leaves out when it gathers module variables.
constexpr std::array<std::string_view, 4> kModuleExemptions = {"__all__", "__match_args__", "__slots__", "__version__"};
constexpr std::array<std::string_view, 3> kClassExemptions = {"__match_args__", "__slots__", "__test__"};

bool is_receiver_name(std::string_view name) { return name == "self" || name == "cls"; }

// Assignment targets, or the one target of an augmented assignment.
NodeList<Expr> plain_targets(const Stmt& statement, const Expr*& single) {
    // An assignment returns its target list and leaves `single` alone; an augmented assignment
    // sets `single` and returns an empty list. Other statements do neither, so the caller must
    // start with `single` at null.
    if (const auto* assignment = node_cast<Assign>(&statement)) return assignment->targets;
    if (const auto* augmented = node_cast<AugAssign>(&statement)) single = augmented->target;
    return {};
}

// Targets are handed on whole, not unpacked. The callers test for a Name, so the attribute in
// `self.x = 1` is visited but not recorded.
template <class Visit>
void for_each_plain_target(const Stmt& statement, Visit visit) {
    const Expr* single = nullptr;
    for (const Expr* target : plain_targets(statement, single)) visit(target);
    if (single != nullptr) visit(single);
}

class Positions : public NodePositions {
public:
    using NodePositions::NodePositions;

    // Copies the name, so the recorded facts do not depend on the lifetime of the syntax tree.
    NamedPosition named(std::string_view name, SyntaxNodeRef node) const {
        SourcePosition start = of(node);
        return {std::string(name), start.line, start.column};
    }
};

// Nothing is deduplicated here: `a = b = 0` adds two entries, and a second assignment to `a` adds
// another.
void collect_unannotated_targets(const Stmt& statement, std::span<const std::string_view> exemptions,
                                 std::vector<NamedPosition>& out, const Positions& positions) {
    for_each_plain_target(statement, [&](const Expr* target) {
        const auto* name = node_cast<Name>(target);
        if (name == nullptr || std::ranges::find(exemptions, name->id) != exemptions.end()) return;
        out.push_back(positions.named(name->id, SyntaxNodeRef::expression(*name)));
    });
}

// Goes by the last part of the base as written: `Enum` and `enum.StrEnum` match, a base of any
// other name does not.
bool is_enum_base(const Expr* base) {
    std::string_view name;
    if (const auto* bare = node_cast<Name>(base)) name = bare->id;
    if (const auto* attribute = node_cast<Attribute>(base)) name = attribute->attr.text;
    return name == "Enum" || name == "StrEnum";
}

bool is_enum_class(const ClassDef& definition) { return std::ranges::any_of(definition.bases, is_enum_base); }

bool is_scalar_literal(const Expr* value) {
    // Peels off signs, so `-1` and `+-1` count as literals, while `not x` or `~1` ends the test
    // with false.
    while (const auto* unary = node_cast<UnaryOp>(value)) {
        if (unary->op != UnaryOperator::UAdd && unary->op != UnaryOperator::USub) return false;
        value = unary->operand;
    }
    if (value == nullptr) return false;
    switch (value->kind) {
        case NodeKind::StringLiteral:
        case NodeKind::FString:
        case NodeKind::BytesLiteral:
        case NodeKind::NumberLiteral:
        case NodeKind::BooleanLiteral: return true;
        default: return false;
    }
}

// True for `x = 1`; false for `x = y = 1` (two targets), `self.x = 1` (not a bare name) and `x +=
// 1` (not a plain assignment).
bool assigns_scalar_literal(const Stmt& statement) {
    const auto* assignment = node_cast<Assign>(&statement);
    return assignment != nullptr && assignment->targets.size() == 1 && node_cast<Name>(assignment->targets[0]) &&
           is_scalar_literal(assignment->value);
}

// Positional-only parameters come first in a signature, so they are tried first: `def f(self, /,
// x)` gives `self`. Keyword-only parameters and `*args` are not considered.
std::optional<std::string_view> first_positional_name(const Parameters* parameters) {
    if (parameters == nullptr) return std::nullopt;
    if (!parameters->posonly.empty()) return parameters->posonly.front()->name.text;
    if (!parameters->args.empty()) return parameters->args.front()->name.text;
    return std::nullopt;
}

// Walks statements in scope order, filling the parameter, return and local
// lists. Lambdas, comprehensions and other expressions are never entered.
class AnnotationWalker {
public:
    // Both arguments are kept as references and must outlive the walker.
    AnnotationWalker(AnnotationFacts& facts, const Positions& positions) : facts_(facts), positions_(positions) {}

    // Dispatches on the node kind; a compound statement such as `if` or `for` falls through to
    // walk_children. Each nested level passes depth + 1, and nodes deeper than kMaxWalkDepth are
    // dropped without a record, which bounds the recursion.
    void walk(SyntaxNodeRef node, std::size_t depth) {
        if (depth > kMaxWalkDepth) return;
        if (const auto* function = node.as<FunctionDef>()) {
            walk_function(node, *function, depth);
        } else if (const auto* definition = node.as<ClassDef>()) {
            walk_class(*definition, depth);
        } else if (node.as<Assign>() != nullptr || node.as<AugAssign>() != nullptr) {
            bind_plain_targets(*node.as<Stmt>());
        } else if (const auto* annotated = node.as<AnnAssign>()) {
            bind_annotated(*annotated);
        } else {
            walk_children(node, depth);
        }
    }

private:
    void walk_function(SyntaxNodeRef node, const FunctionDef& function, std::size_t depth) {
        std::optional<std::string_view> receiver;
        // Only a first positional parameter called `self` or `cls` is excused from an annotation.
        // The depth stays raised inside methods, so a function nested in a method gets the same
        // treatment.
        if (class_depth_ > 0) {
            std::optional<std::string_view> first = first_positional_name(function.parameters);
            if (first && is_receiver_name(*first)) receiver = first;
        }
        std::set<std::string_view> scope;
        for (const Parameter* parameter : list_parameters(function)) {
            std::string_view name = parameter->name.text;
            // An empty `receiver` compares unequal to every name, so outside a class even `self`
            // is reported.
            if (parameter->annotation == nullptr && name != receiver) {
                facts_.unannotated_parameters.push_back(
                    positions_.named(name, SyntaxNodeRef::of(SyntaxKind::Parameter, *parameter)));
            }
            // Names put in the scope count as already bound. An unannotated `x` is left out, so in
            // `def f(x): x = 1` it is reported both as a parameter and as a local.
            if (parameter->annotation != nullptr || is_receiver_name(name)) scope.insert(name);
        }
        if (function.returns == nullptr)
            facts_.missing_return_annotations.push_back(positions_.named(function.name.text, node));
        // Each function gets a scope of its own and bindings look only at the innermost one, so a
        // nested function that assigns a name of the outer function is reported for it again. The
        // push and pop must stay paired around the body.
        scopes_.push_back(std::move(scope));
        for (const Stmt* statement : function.body) walk(SyntaxNodeRef::statement(*statement), depth + 1);
        scopes_.pop_back();
    }

    void walk_class(const ClassDef& definition, std::size_t depth) {
        ++class_depth_;
        bool enum_class = is_enum_class(definition);
        for (const Stmt* statement : definition.body) {
            // Assignments directly in the class body are attributes, which
            // collect_class_attributes gathers. Walking them here would record them as locals of a
            // function that encloses the class.
            if (statement->kind == NodeKind::Assign || statement->kind == NodeKind::AugAssign) continue;
            const auto* annotated = node_cast<AnnAssign>(statement);
            if (annotated == nullptr) {
                walk(SyntaxNodeRef::statement(*statement), depth + 1);
            } else if (!enum_class) {
                bind_annotated(*annotated);
            }
        }
        --class_depth_;
    }

    void bind_plain_targets(const Stmt& statement) {
        // With no function on the stack the assignment is at module or class level and binds no
        // local.
        if (scopes_.empty()) return;
        bool scalar_literal = assigns_scalar_literal(statement);
        for_each_plain_target(statement, [&](const Expr* target) {
            const auto* name = node_cast<Name>(target);
            // The insert fails for a name already in the scope, so only its first binding is
            // reported: `x = 1` followed by `x = 2` gives one entry. The test for `_` comes first,
            // which keeps it out of the scope too.
            if (name == nullptr || name->id == "_" || !scopes_.back().insert(name->id).second) return;
            NamedPosition position = positions_.named(name->id, SyntaxNodeRef::expression(*name));
            facts_.unannotated_locals.push_back(
                {std::move(position.name), position.line, position.column, scalar_literal});
        });
    }

    // Marks the name as bound without reporting it, so after `x: int` a later `x = 1` is not
    // listed. A plain assignment that comes before the annotation still is.
    void bind_annotated(const AnnAssign& statement) {
        const auto* name = node_cast<Name>(statement.target);
        if (!scopes_.empty() && name != nullptr) scopes_.back().insert(name->id);
    }

    void walk_children(SyntaxNodeRef node, std::size_t depth) {
        std::vector<SyntaxNodeRef> children;
        syntax_children(children, node);
        for (SyntaxNodeRef child : children) {
            // Elif and else parts, except handlers and match cases are not statements but contain
            // them, so they are followed as well; otherwise bindings inside them would be missed.
            // Skipping every other kind is what keeps the walk out of expressions.
            SyntaxKind kind = child.kind();
            if (kind == SyntaxKind::Statement || kind == SyntaxKind::ElifElseChain ||
                kind == SyntaxKind::ExceptHandler || kind == SyntaxKind::MatchCase) {
                walk(child, depth + 1);
            }
        }
    }

    AnnotationFacts& facts_;
    const Positions& positions_;
    // One set per function being walked, innermost last. The views do not own their text, so the
    // syntax tree must stay alive during the walk.
    std::vector<std::set<std::string_view>> scopes_;
    // A counter rather than a flag, because classes can nest.
    std::size_t class_depth_ = 0;
};

void collect_class_attributes(AnnotationFacts& facts, NodeList<Stmt> body, const Positions& positions) {
    const auto tree = shared_module_tree(body);
    for (SyntaxNodeRef node : tree->nodes) {
        const auto* definition = node.as<ClassDef>();
        // Members of an enum are written as plain assignments and need no annotation, so the whole
        // class is passed over.
        if (definition == nullptr || is_enum_class(*definition)) continue;
        for (const Stmt* statement : definition->body) {
            collect_unannotated_targets(*statement, kClassExemptions, facts.class_attributes, positions);
        }
    }
}

}  // namespace

std::vector<const Parameter*> list_parameters(const FunctionDef& function) {
    std::vector<const Parameter*> parameters;
    const Parameters* list = function.parameters;
    // A function without a parameter node gives an empty list. The pointers returned belong to the
    // syntax tree.
    if (list == nullptr) return parameters;
    parameters.insert(parameters.end(), list->posonly.begin(), list->posonly.end());
    parameters.insert(parameters.end(), list->args.begin(), list->args.end());
    parameters.insert(parameters.end(), list->kwonly.begin(), list->kwonly.end());
    // The starred parameters go last whatever their place in the source: `def f(a, *rest, k)`
    // lists a, k, rest.
    if (list->vararg != nullptr) parameters.push_back(list->vararg);
    if (list->kwarg != nullptr) parameters.push_back(list->kwarg);
    return parameters;
}

AnnotationFacts extract_annotation_facts(NodeList<Stmt> body, const LineIndex& line_index, std::string_view source) {
    Positions positions(line_index, source);
    AnnotationFacts facts;
    AnnotationWalker walker(facts, positions);
    for (const Stmt* statement : body) walker.walk(SyntaxNodeRef::statement(*statement), 0);
    // Looks only at the top-level statements themselves; an assignment inside a module-level `if`
    // is not listed.
    for (const Stmt* statement : body) {
        collect_unannotated_targets(*statement, kModuleExemptions, facts.module_variables, positions);
    }
    collect_class_attributes(facts, body, positions);
    return facts;
}

const AnnotationFacts& annotation_facts(const PythonModuleFacts& facts) {
    return facts.table<AnnotationFacts>(
        [&] { return extract_annotation_facts(facts.body(), facts.line_index(), facts.source()); });
}

}  // namespace quorv::python
