/*
 * Appends the direct children of one syntax node to a caller's vector, which breadth_first.cpp
 * also uses as its queue. The entry point at the end sorts out modules, elif chains and leaves;
 * other nodes go to a function chosen by their kind, which casts to the matching struct and hands
 * its fields to a shared appender. The order of those calls is the order of the children and so
 * shapes each breadth-first listing: swapping two lines changes what callers see. It often differs
 * from source order. Some children have no parser node of their own and are made here, such as
 * merged literal text and the rest of an elif chain.
 */
#include "facts/navigation/children.hpp"

namespace quorv::facts {
namespace {

using namespace syntax;

// Wraps parser nodes as SyntaxNodeRef and appends them. Null pointers are skipped, so the
// functions below can pass optional fields without testing them. It keeps a reference to the
// caller's vector and must not outlive it.
class ChildList {
public:
    explicit ChildList(std::vector<SyntaxNodeRef>& out) : out_(out) {}

    void statement(const Stmt* node) {
        if (node != nullptr) out_.push_back(SyntaxNodeRef::statement(*node));
    }
    void statements(NodeList<Stmt> nodes) {
        for (const Stmt* node : nodes) statement(node);
    }
    void expression(const Expr* node) {
        if (node != nullptr) out_.push_back(SyntaxNodeRef::expression(*node));
    }
    void expressions(NodeList<Expr> nodes) {
        for (const Expr* node : nodes) expression(node);
    }
    void pattern(const syntax::Pattern* node) { other(SyntaxKind::Pattern, node); }
    void patterns(NodeList<syntax::Pattern> nodes) {
        for (const syntax::Pattern* node : nodes) pattern(node);
    }
    template <class T>
    void others(SyntaxKind kind, NodeList<T> nodes) {
        for (const T* node : nodes) other(kind, node);
    }
    // The caller states the kind, because the same struct can appear in different roles: a
    // GeneratorExp is an Expression in one place and a CallGenerator in another. node_children
    // later casts by this kind, so it has to fit the node.
    void other(SyntaxKind kind, const Node* node) {
        if (node != nullptr) out_.push_back(SyntaxNodeRef::of(kind, *node));
    }
    // For refs that are already built, including those without a parser node; there is no null
    // check here.
    void ref(SyntaxNodeRef node) { out_.push_back(node); }

private:
    std::vector<SyntaxNodeRef>& out_;
};

// Literal runs of an f-string or format spec: adjacent literal
// text, even across string parts, merges into one run.
class LiteralRuns {
public:
    explicit LiteralRuns(ChildList& out) : out_(out) {}

    // Opens a run or extends the open one. The run reaches from the first start to the last end,
    // so literals at 2 to 5 and 8 to 10 become one run from 2 to 10, including what lies between.
    void literal(TextRange range) {
        if (!pending_) {
            run_.start = range.start;
            pending_ = true;
        }
        run_.end = range.end;
    }
    void interpolation(const Node& node) {
        // The text before the interpolation has to be appended first, or the children would leave
        // source order.
        flush();
        out_.other(SyntaxKind::Interpolation, &node);
    }
    void elements(NodeList<Node> elements) {
        for (const Node* element : elements) {
            if (element == nullptr) continue;
            if (element->kind == NodeKind::Interpolation) {
                interpolation(*element);
            } else {
                // Whatever is not an interpolation counts as literal text.
                literal(element->range);
            }
        }
    }
    // Must also be called after the last element, or trailing text is lost. With no open run it
    // appends nothing, so two adjacent interpolations get no empty text between them.
    void flush() {
        if (pending_) out_.ref(SyntaxNodeRef::literal_text(run_));
        pending_ = false;
    }

private:
    ChildList& out_;
    // Meaningful only while `pending_` is true; the next run overwrites it.
    TextRange run_{};
    bool pending_ = false;
};

void fstring_children(ChildList& out, const FString& node) {
    // One collector serves all parts, so runs cross part borders: `"a" f"b{x}c" "d"` gives the
    // text of a and b, the interpolation, then the text of c and d.
    LiteralRuns runs(out);
    for (const Node* part : node.parts) {
        if (part == nullptr) continue;
        if (const auto* fstring = node_cast<FStringPart>(part)) {
            runs.elements(fstring->elements);
        } else {
            // A plain string among the parts has no elements and is literal over its whole range.
            runs.literal(part->range);
        }
    }
    runs.flush();
}

// A chain stands for the nested `if` that an `elif` amounts to: its children are the first
// clause's test and body, then what remains. For the clauses `elif b`, `elif c`, `else`, the first
// chain yields b, its body and a chain of the last two; that one yields c, its body and the
// statements of the `else`.
void elif_else_chain_children(ChildList& out, NodeList<ElifElseClause> clauses) {
    if (clauses.empty()) return;
    // The first clause has a test: both places that build a chain check this beforehand.
    const ElifElseClause* first = clauses.front();
    out.expression(first->test);
    out.statements(first->body);
    if (clauses.size() < 2) return;
    // A clause without a test is an `else`. Its statements become children directly, with no node
    // for the clause itself.
    if (clauses[1]->test == nullptr) {
        out.statements(clauses[1]->body);
    } else {
        out.ref(SyntaxNodeRef::elif_else_chain(clauses.subspan(1)));
    }
}

void if_children(ChildList& out, const If& node) {
    out.expression(node.test);
    out.statements(node.body);
    if (node.elif_else_clauses.empty()) return;
    // The same choice as in elif_else_chain_children, but for the clause right after the `if`: a
    // lone `else` adds its statements, an `elif` opens a chain.
    if (node.elif_else_clauses.front()->test == nullptr) {
        out.statements(node.elif_else_clauses.front()->body);
    } else {
        out.ref(SyntaxNodeRef::elif_else_chain(node.elif_else_clauses));
    }
}

// Relies on `kind` naming the actual struct, as the casts are unchecked. Statements that are not
// listed, such as `pass`, have no children.
void statement_children(ChildList& out, const Stmt& node) {
    switch (node.kind) {
        case NodeKind::FunctionDef: {
            const auto& def = static_cast<const FunctionDef&>(node);
            // The order is that of the fields in Python's own `ast` module, not of the source:
            // decorators come after the body although they are written first.
            out.other(SyntaxKind::Parameters, def.parameters);
            out.statements(def.body);
            out.expressions(def.decorators);
            out.expression(def.returns);
            out.others(SyntaxKind::TypeParam, def.type_params);
            return;
        }
        case NodeKind::ClassDef: {
            const auto& def = static_cast<const ClassDef&>(node);
            // Bases and keywords are read only when the class has an argument list.
            if (def.has_arguments) {
                out.expressions(def.bases);
                out.others(SyntaxKind::Keyword, def.keywords);
            }
            out.statements(def.body);
            out.expressions(def.decorators);
            out.others(SyntaxKind::TypeParam, def.type_params);
            return;
        }
        case NodeKind::Return: out.expression(static_cast<const Return&>(node).value); return;
        case NodeKind::Delete: out.expressions(static_cast<const Delete&>(node).targets); return;
        case NodeKind::TypeAlias: {
            const auto& alias = static_cast<const TypeAlias&>(node);
            out.expression(alias.name);
            out.others(SyntaxKind::TypeParam, alias.type_params);
            out.expression(alias.value);
            return;
        }
        case NodeKind::Assign: {
            const auto& assign = static_cast<const Assign&>(node);
            out.expressions(assign.targets);
            out.expression(assign.value);
            return;
        }
        case NodeKind::AugAssign: {
            const auto& assign = static_cast<const AugAssign&>(node);
            out.expression(assign.target);
            out.expression(assign.value);
            return;
        }
        case NodeKind::AnnAssign: {
            const auto& assign = static_cast<const AnnAssign&>(node);
            out.expression(assign.target);
            out.expression(assign.annotation);
            // Null for a bare annotation such as `x: int`, which then has two children.
            out.expression(assign.value);
            return;
        }
        case NodeKind::For: {
            const auto& loop = static_cast<const For&>(node);
            out.expression(loop.target);
            out.expression(loop.iter);
            out.statements(loop.body);
            // The statements of the loop's `else` follow the body's without a marker, so the child
            // list alone does not show where one ends and the other begins.
            out.statements(loop.orelse);
            return;
        }
        case NodeKind::While: {
            const auto& loop = static_cast<const While&>(node);
            out.expression(loop.test);
            out.statements(loop.body);
            out.statements(loop.orelse);
            return;
        }
        case NodeKind::If: if_children(out, static_cast<const If&>(node)); return;
        case NodeKind::With: {
            const auto& with = static_cast<const With&>(node);
            out.others(SyntaxKind::WithItem, with.items);
            out.statements(with.body);
            return;
        }
        case NodeKind::Match: {
            const auto& match = static_cast<const Match&>(node);
            out.expression(match.subject);
            out.others(SyntaxKind::MatchCase, match.cases);
            return;
        }
        case NodeKind::Raise: {
            const auto& raise = static_cast<const Raise&>(node);
            // A bare `raise` has neither part and gives no children.
            out.expression(raise.exc);
            out.expression(raise.cause);
            return;
        }
        case NodeKind::Try: {
            const auto& attempt = static_cast<const Try&>(node);
            // Only the handlers get nodes of their own; the statements of the body, `else` and
            // `finally` are direct children of the `try`.
            out.statements(attempt.body);
            out.others(SyntaxKind::ExceptHandler, attempt.handlers);
            out.statements(attempt.orelse);
            out.statements(attempt.finalbody);
            return;
        }
        case NodeKind::Assert: {
            const auto& assertion = static_cast<const Assert&>(node);
            out.expression(assertion.test);
            out.expression(assertion.msg);
            return;
        }
        case NodeKind::Import: out.others(SyntaxKind::Alias, static_cast<const Import&>(node).names); return;
        // Only the imported names are children; syntax_children treats each as a leaf.
        case NodeKind::ImportFrom: out.others(SyntaxKind::Alias, static_cast<const ImportFrom&>(node).names); return;
        case NodeKind::ExprStmt: out.expression(static_cast<const ExprStmt&>(node).value); return;
        default: return;
    }
}

void call_children(ChildList& out, const Call& call) {
    out.expression(call.func);
    for (const Expr* argument : call.args) {
        const auto* generator = node_cast<GeneratorExp>(argument);
        // In `sum(x for x in y)` the generator shares the call's parentheses. It gets a kind of
        // its own so that callers can tell it from an ordinary argument; its children are the same
        // either way.
        if (generator != nullptr && generator->parenthesized_by_call) {
            out.other(SyntaxKind::CallGenerator, generator);
        } else {
            out.expression(argument);
        }
    }
    // Keywords follow all positional arguments whatever the source order: `f(k=1, *a)` lists the
    // starred `a` before `k`.
    out.others(SyntaxKind::Keyword, call.keywords);
}

void dict_children(ChildList& out, const Dict& dict) {
    // All keys come before all values: `{a: 1, b: 2}` gives a, b, 1, 2. For `{**m, a: 1}` the null
    // key is skipped and the children are a, m, 1, so keys and values cannot be paired by
    // position.
    out.expressions(dict.keys);  // a **mapping entry has a null key
    out.expressions(dict.values);
}

// As with statements, the casts rely on `kind`. Kinds that are not listed, such as names and
// constants, are leaves.
void expression_children(ChildList& out, const Expr& node) {
    switch (node.kind) {
        case NodeKind::BoolOp: out.expressions(static_cast<const BoolOp&>(node).values); return;
        case NodeKind::NamedExpr: {
            const auto& named = static_cast<const NamedExpr&>(node);
            out.expression(named.target);
            out.expression(named.value);
            return;
        }
        case NodeKind::BinOp: {
            const auto& binary = static_cast<const BinOp&>(node);
            out.expression(binary.left);
            out.expression(binary.right);
            return;
        }
        case NodeKind::UnaryOp: out.expression(static_cast<const UnaryOp&>(node).operand); return;
        case NodeKind::Lambda: {
            const auto& lambda = static_cast<const Lambda&>(node);
            if (lambda.parameters != nullptr) {
                out.other(SyntaxKind::Parameters, lambda.parameters);
            } else {
                // A placeholder keeps the first child of a lambda a parameter entry even when it
                // takes none, so the body stays second.
                out.ref(SyntaxNodeRef::no_parameters());
            }
            out.expression(lambda.body);
            return;
        }
        case NodeKind::IfExp: {
            const auto& conditional = static_cast<const IfExp&>(node);
            // The test comes first although it is written in the middle: `a if c else b` gives c,
            // a, b.
            out.expression(conditional.test);
            out.expression(conditional.body);
            out.expression(conditional.orelse);
            return;
        }
        case NodeKind::Dict: dict_children(out, static_cast<const Dict&>(node)); return;
        case NodeKind::Set: out.expressions(static_cast<const Set&>(node).elts); return;
        case NodeKind::List: out.expressions(static_cast<const List&>(node).elts); return;
        case NodeKind::Tuple: out.expressions(static_cast<const Tuple&>(node).elts); return;
        case NodeKind::ListComp: {
            const auto& comprehension = static_cast<const ListComp&>(node);
            // The element precedes the `for` clauses, as in the source, although the names it uses
            // are bound by those clauses.
            out.expression(comprehension.elt);
            out.others(SyntaxKind::Comprehension, comprehension.generators);
            return;
        }
        case NodeKind::SetComp: {
            const auto& comprehension = static_cast<const SetComp&>(node);
            out.expression(comprehension.elt);
            out.others(SyntaxKind::Comprehension, comprehension.generators);
            return;
        }
        case NodeKind::GeneratorExp: {
            const auto& comprehension = static_cast<const GeneratorExp&>(node);
            out.expression(comprehension.elt);
            out.others(SyntaxKind::Comprehension, comprehension.generators);
            return;
        }
        case NodeKind::DictComp: {
            const auto& comprehension = static_cast<const DictComp&>(node);
            out.expression(comprehension.key);
            out.expression(comprehension.value);
            out.others(SyntaxKind::Comprehension, comprehension.generators);
            return;
        }
        case NodeKind::Await: out.expression(static_cast<const Await&>(node).value); return;
        case NodeKind::YieldFrom: out.expression(static_cast<const YieldFrom&>(node).value); return;
        case NodeKind::Starred: out.expression(static_cast<const Starred&>(node).value); return;
        case NodeKind::Attribute: out.expression(static_cast<const Attribute&>(node).value); return;
        case NodeKind::Yield: out.expression(static_cast<const Yield&>(node).value); return;
        case NodeKind::Compare: {
            const auto& compare = static_cast<const Compare&>(node);
            // `a < b < c` is one node with a on the left and b and c as comparators. The operators
            // are not children.
            out.expression(compare.left);
            out.expressions(compare.comparators);
            return;
        }
        case NodeKind::Call: call_children(out, static_cast<const Call&>(node)); return;
        case NodeKind::FString: fstring_children(out, static_cast<const FString&>(node)); return;
        case NodeKind::Subscript: {
            const auto& subscript = static_cast<const Subscript&>(node);
            out.expression(subscript.value);
            out.expression(subscript.slice);
            return;
        }
        case NodeKind::Slice: {
            const auto& slice = static_cast<const Slice&>(node);
            // Each bound may be missing; the slice in `x[:]` has no children.
            out.expression(slice.lower);
            out.expression(slice.upper);
            out.expression(slice.step);
            return;
        }
        default: return;
    }
}

void pattern_children(ChildList& out, const syntax::Pattern& node) {
    switch (node.kind) {
        case NodeKind::MatchValue: out.expression(static_cast<const MatchValue&>(node).value); return;
        case NodeKind::MatchSequence: out.patterns(static_cast<const MatchSequence&>(node).patterns); return;
        case NodeKind::MatchMapping: {
            const auto& mapping = static_cast<const MatchMapping&>(node);
            // As in a dict, all keys come before all patterns.
            out.expressions(mapping.keys);
            out.patterns(mapping.patterns);
            return;
        }
        case NodeKind::MatchClass: {
            const auto& match_class = static_cast<const MatchClass&>(node);
            out.expression(match_class.cls);
            out.patterns(match_class.patterns);
            // A keyword pattern gets no node of its own. `Point(x=0)` lists the class and the
            // pattern for 0; the name `x` does not show up among the children.
            for (const PatternKeyword* keyword : match_class.keywords) {
                if (keyword != nullptr) out.pattern(keyword->pattern);
            }
            return;
        }
        // The inner pattern is null for a bare capture name or `_`, which makes those leaves.
        case NodeKind::MatchAs: out.pattern(static_cast<const MatchAs&>(node).pattern); return;
        case NodeKind::MatchOr: out.patterns(static_cast<const MatchOr&>(node).patterns); return;
        default: return;
    }
}

// Again the order of Python's `ast`: the parameters by group, with keyword-only defaults placed
// before `**kwargs` and positional defaults at the end. For `def f(a, b=1, *, c=2)` the children
// are a, b, c, 2, 1.
void parameters_children(ChildList& out, const Parameters& node) {
    out.others(SyntaxKind::Parameter, node.posonly);
    out.others(SyntaxKind::Parameter, node.args);
    out.other(SyntaxKind::Parameter, node.vararg);
    out.others(SyntaxKind::Parameter, node.kwonly);
    // Defaults belong to the parameter list, not to the single parameter. node_children therefore
    // lists only the annotation below a parameter; adding the default there would list it twice.
    for (const Parameter* parameter : node.kwonly) out.expression(parameter->default_value);
    out.other(SyntaxKind::Parameter, node.kwarg);
    for (const Parameter* parameter : node.posonly) out.expression(parameter->default_value);
    for (const Parameter* parameter : node.args) out.expression(parameter->default_value);
}

// Used for a generator that shares its call's parentheses. Must list the same children as the
// GeneratorExp case in expression_children.
void generator_children(ChildList& out, const GeneratorExp& node) {
    out.expression(node.elt);
    out.others(SyntaxKind::Comprehension, node.generators);
}

void comprehension_children(ChildList& out, const Comprehension& node) {
    out.expression(node.target);
    out.expression(node.iter);
    // A single `for` clause can carry several conditions, each a child of that clause.
    out.expressions(node.ifs);
}

void except_handler_children(ChildList& out, const ExceptHandler& node) {
    // Null for a bare `except:`, whose children are then just its statements.
    out.expression(node.type);
    out.statements(node.body);
}

void match_case_children(ChildList& out, const MatchCase& node) {
    out.pattern(node.pattern);
    // The guard sits between the pattern and the body, as in `case p if g:`, and is null without
    // an `if`.
    out.expression(node.guard);
    out.statements(node.body);
}

void with_item_children(ChildList& out, const WithItem& node) {
    out.expression(node.context_expr);
    // Null when the item has no `as` target.
    out.expression(node.optional_vars);
}

void interpolation_children(ChildList& out, const Interpolation& node) {
    out.expression(node.expression);
    out.other(SyntaxKind::FormatSpec, node.format_spec);
}

// Splits a format spec like an f-string: `>{w}` gives the text `>` and then the interpolation of
// w.
void format_spec_children(ChildList& out, const FormatSpec& node) {
    LiteralRuns runs(out);
    runs.elements(node.elements);
    runs.flush();
}

void type_param_children(ChildList& out, const TypeParam& node) {
    // Only a TypeVar has its bound listed; the default is read for the other parameter kinds too.
    if (node.param_kind == TypeParamKind::TypeVar) out.expression(node.bound);
    out.expression(node.default_value);
}

// Children of the kinds backed by a parser node, whose struct the kind fixes.
void node_children(ChildList& out, SyntaxKind kind, const Node& node) {
    // These three kinds each cover a family of structs, and the function called makes the finer
    // choice. For the remaining kinds the parser node's own kind decides below.
    switch (kind) {
        case SyntaxKind::Statement: statement_children(out, static_cast<const Stmt&>(node)); return;
        case SyntaxKind::Expression: expression_children(out, static_cast<const Expr&>(node)); return;
        case SyntaxKind::Pattern: pattern_children(out, static_cast<const syntax::Pattern&>(node)); return;
        default: break;
    }
    switch (node.kind) {
        // Reached only for a CallGenerator, since a generator listed as an Expression has returned
        // above.
        case NodeKind::GeneratorExp: generator_children(out, static_cast<const GeneratorExp&>(node)); return;
        case NodeKind::Parameters: parameters_children(out, static_cast<const Parameters&>(node)); return;
        case NodeKind::Parameter: out.expression(static_cast<const Parameter&>(node).annotation); return;
        case NodeKind::Keyword: out.expression(static_cast<const syntax::Keyword&>(node).value); return;
        case NodeKind::Comprehension: comprehension_children(out, static_cast<const Comprehension&>(node)); return;
        case NodeKind::ExceptHandler: except_handler_children(out, static_cast<const ExceptHandler&>(node)); return;
        case NodeKind::MatchCase: match_case_children(out, static_cast<const MatchCase&>(node)); return;
        case NodeKind::WithItem: with_item_children(out, static_cast<const WithItem&>(node)); return;
        case NodeKind::Interpolation: interpolation_children(out, static_cast<const Interpolation&>(node)); return;
        case NodeKind::FormatSpec: format_spec_children(out, static_cast<const FormatSpec&>(node)); return;
        case NodeKind::TypeParam: type_param_children(out, static_cast<const TypeParam&>(node)); return;
        default: return;
    }
}

}  // namespace

// `node` is taken by value for a reason: breadth_first_nodes passes an element of the very vector
// that grows here, and a reference to it would dangle once an append reallocates the storage.
// Existing entries of `out` are left alone.
void syntax_children(std::vector<SyntaxNodeRef>& out, SyntaxNodeRef node) {
    ChildList children(out);
    switch (node.kind()) {
        case SyntaxKind::Module: children.statements(node.module_body()); return;
        case SyntaxKind::ElifElseChain: elif_else_chain_children(children, node.clauses()); return;
        // Leaves: a missing parameter list and merged text have nothing below them, and the names
        // inside an import alias are not nodes.
        case SyntaxKind::NoParameters:
        case SyntaxKind::LiteralText:
        case SyntaxKind::Alias: return;
        default:
            // Kinds without a parser node give null here and add nothing.
            if (const syntax::Node* parser_node = node.node()) node_children(children, node.kind(), *parser_node);
            return;
    }
}

}  // namespace quorv::facts
