#pragma once
// The child table of the Python tree: for every node kind, its child slots,
// declared once, in source order. A slot is a member pointer to one child or
// to a list of children; `Interleaved`, `Paired` and `WithDefaults` join the
// slots whose children alternate in the source. Walkers that list children
// in another order keep an order table over these same slots.

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "python/syntax/ast.hpp"

namespace quorv::python::syntax {

// Two lists whose children alternate by position: a call's positional and
// keyword arguments, a class's bases and keywords.
template <class Owner, class First, class Second>
struct Interleaved {
    NodeList<First> Owner::*first;
    NodeList<Second> Owner::*second;
};

// Two lists of equal length taken pairwise: a dict's keys (null for a
// **mapping entry) and values, a mapping pattern's keys and patterns.
template <class Owner, class First, class Second>
struct Paired {
    NodeList<First> Owner::*first;
    NodeList<Second> Owner::*second;
};

// Parameters, each followed by its default value (which the parameter's own
// range excludes).
template <class Owner>
struct WithDefaults {
    NodeList<Parameter> Owner::*list;
};

// Leaves have no slots.
template <class T>
struct ChildSlots {
    static constexpr std::tuple<> slots{};
};

#define QUORV_CHILD_SLOTS(Type_, ...)                          \
    template <>                                                \
    struct ChildSlots<Type_> {                                 \
        static constexpr auto slots = std::tuple{__VA_ARGS__}; \
    };

// Statements.
QUORV_CHILD_SLOTS(FunctionDef, &FunctionDef::decorators, &FunctionDef::type_params, &FunctionDef::parameters,
                  &FunctionDef::returns, &FunctionDef::body)
QUORV_CHILD_SLOTS(ClassDef, &ClassDef::decorators, &ClassDef::type_params,
                  Interleaved<ClassDef, Expr, Keyword>{&ClassDef::bases, &ClassDef::keywords}, &ClassDef::body)
QUORV_CHILD_SLOTS(Return, &Return::value)
QUORV_CHILD_SLOTS(Delete, &Delete::targets)
QUORV_CHILD_SLOTS(Assign, &Assign::targets, &Assign::value)
QUORV_CHILD_SLOTS(AugAssign, &AugAssign::target, &AugAssign::value)
QUORV_CHILD_SLOTS(AnnAssign, &AnnAssign::target, &AnnAssign::annotation, &AnnAssign::value)
QUORV_CHILD_SLOTS(TypeAlias, &TypeAlias::name, &TypeAlias::type_params, &TypeAlias::value)
QUORV_CHILD_SLOTS(For, &For::target, &For::iter, &For::body, &For::orelse)
QUORV_CHILD_SLOTS(While, &While::test, &While::body, &While::orelse)
QUORV_CHILD_SLOTS(If, &If::test, &If::body, &If::elif_else_clauses)
QUORV_CHILD_SLOTS(With, &With::items, &With::body)
QUORV_CHILD_SLOTS(Match, &Match::subject, &Match::cases)
QUORV_CHILD_SLOTS(Raise, &Raise::exc, &Raise::cause)
QUORV_CHILD_SLOTS(Try, &Try::body, &Try::handlers, &Try::orelse, &Try::finalbody)
QUORV_CHILD_SLOTS(Assert, &Assert::test, &Assert::msg)
QUORV_CHILD_SLOTS(Import, &Import::names)
QUORV_CHILD_SLOTS(ImportFrom, &ImportFrom::names)
QUORV_CHILD_SLOTS(ExprStmt, &ExprStmt::value)

// Expressions.
QUORV_CHILD_SLOTS(BoolOp, &BoolOp::values)
QUORV_CHILD_SLOTS(NamedExpr, &NamedExpr::target, &NamedExpr::value)
QUORV_CHILD_SLOTS(BinOp, &BinOp::left, &BinOp::right)
QUORV_CHILD_SLOTS(UnaryOp, &UnaryOp::operand)
QUORV_CHILD_SLOTS(Lambda, &Lambda::parameters, &Lambda::body)
QUORV_CHILD_SLOTS(IfExp, &IfExp::body, &IfExp::test, &IfExp::orelse)
QUORV_CHILD_SLOTS(Dict, Paired<Dict, Expr, Expr>{&Dict::keys, &Dict::values})
QUORV_CHILD_SLOTS(Set, &Set::elts)
QUORV_CHILD_SLOTS(ListComp, &ListComp::elt, &ListComp::generators)
QUORV_CHILD_SLOTS(SetComp, &SetComp::elt, &SetComp::generators)
QUORV_CHILD_SLOTS(DictComp, &DictComp::key, &DictComp::value, &DictComp::generators)
QUORV_CHILD_SLOTS(GeneratorExp, &GeneratorExp::elt, &GeneratorExp::generators)
QUORV_CHILD_SLOTS(Await, &Await::value)
QUORV_CHILD_SLOTS(Yield, &Yield::value)
QUORV_CHILD_SLOTS(YieldFrom, &YieldFrom::value)
QUORV_CHILD_SLOTS(Compare, &Compare::left, &Compare::comparators)
QUORV_CHILD_SLOTS(Call, &Call::func, Interleaved<Call, Expr, Keyword>{&Call::args, &Call::keywords})
QUORV_CHILD_SLOTS(FString, &FString::parts)
QUORV_CHILD_SLOTS(TString, &TString::parts)
QUORV_CHILD_SLOTS(StringLiteral, &StringLiteral::parts)
QUORV_CHILD_SLOTS(BytesLiteral, &BytesLiteral::parts)
QUORV_CHILD_SLOTS(Attribute, &Attribute::value)
QUORV_CHILD_SLOTS(Subscript, &Subscript::value, &Subscript::slice)
QUORV_CHILD_SLOTS(Starred, &Starred::value)
QUORV_CHILD_SLOTS(List, &List::elts)
QUORV_CHILD_SLOTS(Tuple, &Tuple::elts)
QUORV_CHILD_SLOTS(Slice, &Slice::lower, &Slice::upper, &Slice::step)

// Patterns.
QUORV_CHILD_SLOTS(MatchValue, &MatchValue::value)
QUORV_CHILD_SLOTS(MatchSequence, &MatchSequence::patterns)
QUORV_CHILD_SLOTS(MatchMapping, Paired<MatchMapping, Expr, Pattern>{&MatchMapping::keys, &MatchMapping::patterns})
QUORV_CHILD_SLOTS(MatchClass, &MatchClass::cls, &MatchClass::patterns, &MatchClass::keywords)
QUORV_CHILD_SLOTS(MatchAs, &MatchAs::pattern)
QUORV_CHILD_SLOTS(MatchOr, &MatchOr::patterns)

// Other nodes.
QUORV_CHILD_SLOTS(Parameters, WithDefaults<Parameters>{&Parameters::posonly},
                  WithDefaults<Parameters>{&Parameters::args}, &Parameters::vararg,
                  WithDefaults<Parameters>{&Parameters::kwonly}, &Parameters::kwarg)
QUORV_CHILD_SLOTS(Parameter, &Parameter::annotation)
QUORV_CHILD_SLOTS(Keyword, &Keyword::value)
QUORV_CHILD_SLOTS(WithItem, &WithItem::context_expr, &WithItem::optional_vars)
QUORV_CHILD_SLOTS(ExceptHandler, &ExceptHandler::type, &ExceptHandler::body)
QUORV_CHILD_SLOTS(MatchCase, &MatchCase::pattern, &MatchCase::guard, &MatchCase::body)
QUORV_CHILD_SLOTS(Comprehension, &Comprehension::target, &Comprehension::iter, &Comprehension::ifs)
QUORV_CHILD_SLOTS(TypeParam, &TypeParam::bound, &TypeParam::default_value)
QUORV_CHILD_SLOTS(ElifElseClause, &ElifElseClause::test, &ElifElseClause::body)
QUORV_CHILD_SLOTS(FStringPart, &FStringPart::elements)
QUORV_CHILD_SLOTS(TStringPart, &TStringPart::elements)
QUORV_CHILD_SLOTS(Interpolation, &Interpolation::expression, &Interpolation::format_spec)
QUORV_CHILD_SLOTS(FormatSpec, &FormatSpec::elements)
QUORV_CHILD_SLOTS(PatternKeyword, &PatternKeyword::pattern)

#undef QUORV_CHILD_SLOTS

// One slot of `owner`: `visit` gets every child that is there, typed as the
// slot declares it, in source order.
template <class Owner, class Child, class Visit>
void visit_slot(const Owner& owner, Child* Owner::*slot, Visit& visit) {
    if (const Child* child = owner.*slot) visit(child);
}

template <class Owner, class Child, class Visit>
void visit_slot(const Owner& owner, NodeList<Child> Owner::*slot, Visit& visit) {
    for (const Child* child : owner.*slot)
        if (child != nullptr) visit(child);
}

template <class Owner, class First, class Second, class Visit>
void visit_slot(const Owner& owner, const Interleaved<Owner, First, Second>& slot, Visit& visit) {
    NodeList<First> first = owner.*slot.first;
    NodeList<Second> second = owner.*slot.second;
    std::size_t i = 0, k = 0;
    while (i < first.size() || k < second.size()) {
        if (k >= second.size() || (i < first.size() && first[i]->start() <= second[k]->start())) {
            visit(static_cast<const First*>(first[i++]));
        } else {
            visit(static_cast<const Second*>(second[k++]));
        }
    }
}

template <class Owner, class First, class Second, class Visit>
void visit_slot(const Owner& owner, const Paired<Owner, First, Second>& slot, Visit& visit) {
    NodeList<First> first = owner.*slot.first;
    NodeList<Second> second = owner.*slot.second;
    for (std::size_t i = 0; i < first.size() || i < second.size(); ++i) {
        if (i < first.size() && first[i] != nullptr) visit(static_cast<const First*>(first[i]));
        if (i < second.size() && second[i] != nullptr) visit(static_cast<const Second*>(second[i]));
    }
}

template <class Owner, class Visit>
void visit_slot(const Owner& owner, const WithDefaults<Owner>& slot, Visit& visit) {
    for (const Parameter* parameter : owner.*slot.list) {
        if (parameter == nullptr) continue;
        visit(parameter);
        if (const Expr* value = parameter->default_value) visit(value);
    }
}

// Every child of a node of static type T, in source order.
template <class T, class Visit>
void visit_children_of(const T& node, Visit&& visit) {
    std::apply([&](const auto&... slot) { (visit_slot(node, slot, visit), ...); }, ChildSlots<T>::slots);
}

// Every child of any node, in source order: the decorators of a definition
// first, a call's positional and keyword arguments interleaved as written.
// Identifiers are not nodes and are never children.
template <class Visit>
void visit_children(const Node& node, Visit&& visit) {
    switch (node.kind) {
#define QUORV_VISIT_KIND(Name_) \
    case NodeKind::Name_: visit_children_of(static_cast<const Name_&>(node), visit); return;
        QUORV_NODE_KINDS(QUORV_VISIT_KIND)
#undef QUORV_VISIT_KIND
    }
}

}  // namespace quorv::python::syntax
