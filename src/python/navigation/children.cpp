/*
 * Appends the direct children of one node to a caller's vector, the single step that the
 * breadth-first listings repeat. syntax_children dispatches on the listing's own tag and hands
 * nodes backed by a parser node to node_children, which uses a dedicated function for a few kinds
 * and a compile-time tuple of slots for the others. Everything is written through ChildList, which
 * wraps each child in a tagged SyntaxNodeRef. Merged literal text, elif tails and absent lambda
 * parameters get refs made here, so the listing has a different shape from the parser's tree.
 */
#include "python/navigation/children.hpp"

#include <tuple>
#include <type_traits>

#include "python/syntax/node_children.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// The fact lists follow the field order of the reference tree they were
// written against, not source order. Where the two differ, the kind's slots
// are listed here in that order; every other kind takes its child table.
template <class T>
struct NavigationSlots {
    // A reference to the parser's child table, not a copy, so a kind without an entry below
    // follows changes to that table.
    static constexpr const auto& slots = ChildSlots<T>::slots;
};

// The order of the members given is the order of the children, and a field left out is not listed.
// With no members the tuple is empty and the kind becomes a leaf. An entry must stand before the
// first use of NavigationSlots for its kind.
#define QUORV_NAVIGATION_SLOTS(Type_, ...)                     \
    template <>                                                \
    struct NavigationSlots<Type_> {                            \
        static constexpr auto slots = std::tuple{__VA_ARGS__}; \
    };

// The body comes before the decorators and the return annotation, although the source has it last.
// The same holds for other entries here: a conditional expression lists its test first, and {k: v,
// m: n} lists k, m, v, n.
QUORV_NAVIGATION_SLOTS(FunctionDef, &FunctionDef::parameters, &FunctionDef::body, &FunctionDef::decorators,
                       &FunctionDef::returns, &FunctionDef::type_params)
QUORV_NAVIGATION_SLOTS(ClassDef, &ClassDef::bases, &ClassDef::keywords, &ClassDef::body, &ClassDef::decorators,
                       &ClassDef::type_params)
QUORV_NAVIGATION_SLOTS(IfExp, &IfExp::test, &IfExp::body, &IfExp::orelse)
QUORV_NAVIGATION_SLOTS(Dict, &Dict::keys, &Dict::values)
QUORV_NAVIGATION_SLOTS(MatchMapping, &MatchMapping::keys, &MatchMapping::patterns)
// String literals are leaves of the listing; f-strings and format specs list
// their literal runs (below).
QUORV_NAVIGATION_SLOTS(TString)
QUORV_NAVIGATION_SLOTS(StringLiteral)
QUORV_NAVIGATION_SLOTS(BytesLiteral)
// Never listed: their parents list what stands inside them.
QUORV_NAVIGATION_SLOTS(ElifElseClause)
QUORV_NAVIGATION_SLOTS(FStringPart)
QUORV_NAVIGATION_SLOTS(TStringPart)
QUORV_NAVIGATION_SLOTS(PatternKeyword)

#undef QUORV_NAVIGATION_SLOTS

// Appends children, each tagged by the type its slot declares.
class ChildList {
public:
    explicit ChildList(std::vector<SyntaxNodeRef>& out) : out_(out) {}

    // This overload and the next dereference their argument, so it must not be null; those that go
    // through other() accept null and append nothing.
    void operator()(const Stmt* node) { out_.push_back(SyntaxNodeRef::statement(*node)); }
    void operator()(const Expr* node) { out_.push_back(SyntaxNodeRef::expression(*node)); }
    void operator()(const syntax::Pattern* node) { other(SyntaxKind::Pattern, node); }
    void operator()(const Parameters* node) { other(SyntaxKind::Parameters, node); }
    void operator()(const Parameter* node) { other(SyntaxKind::Parameter, node); }
    void operator()(const syntax::Keyword* node) { other(SyntaxKind::Keyword, node); }
    void operator()(const Comprehension* node) { other(SyntaxKind::Comprehension, node); }
    void operator()(const ExceptHandler* node) { other(SyntaxKind::ExceptHandler, node); }
    void operator()(const MatchCase* node) { other(SyntaxKind::MatchCase, node); }
    void operator()(const WithItem* node) { other(SyntaxKind::WithItem, node); }
    void operator()(const syntax::Alias* node) { other(SyntaxKind::Alias, node); }
    void operator()(const TypeParam* node) { other(SyntaxKind::TypeParam, node); }
    void operator()(const FormatSpec* node) { other(SyntaxKind::FormatSpec, node); }

    // Takes the tag as an argument for children whose pointer type does not settle it, such as
    // interpolations and call generators. The null test lets callers pass optional fields
    // directly.
    void other(SyntaxKind kind, const Node* node) {
        if (node != nullptr) out_.push_back(SyntaxNodeRef::of(kind, *node));
    }
    void ref(SyntaxNodeRef node) { out_.push_back(node); }

private:
    std::vector<SyntaxNodeRef>& out_;
};

// The kinds whose listing is not a run of slots: they have their own
// functions below.
template <class T>
constexpr bool listed_by_function =
    std::is_same_v<T, If> || std::is_same_v<T, FString> || std::is_same_v<T, FormatSpec> || std::is_same_v<T, Lambda> ||
    std::is_same_v<T, Call> || std::is_same_v<T, MatchClass> || std::is_same_v<T, Parameters>;

template <class T>
void listed_children(ChildList& out, const T& node) {
    // The fold over the comma operator runs left to right, which makes tuple order the child
    // order. For kinds in listed_by_function the branch is discarded, so their slots are not
    // instantiated.
    if constexpr (!listed_by_function<T>)
        std::apply([&](const auto&... slot) { (visit_slot(node, slot, out), ...); }, NavigationSlots<T>::slots);
}

// Literal runs of an f-string or format spec: adjacent literal
// text, even across string parts, merges into one run.
class LiteralRuns {
public:
    explicit LiteralRuns(ChildList& out) : out_(out) {}

    // Only the first range after a flush sets the start; later ones just move the end. Ranges 3 to
    // 5 and 8 to 9 become one run from 3 to 9, including whatever lies between them, so ranges
    // must arrive in source order.
    void literal(TextRange range) {
        if (!pending_) {
            run_.start = range.start;
            pending_ = true;
        }
        run_.end = range.end;
    }
    // Leaves the last run pending on purpose, so that it can continue into the next string part.
    // The caller has to flush after the final part, or trailing text is lost.
    void elements(NodeList<Node> elements) {
        for (const Node* element : elements) {
            if (element == nullptr) continue;
            if (element->kind == NodeKind::Interpolation) {
                // The text before an interpolation must go out first, both to keep source order
                // and to stop the run from growing across it: f"a{x}b" lists a, the interpolation,
                // then b.
                flush();
                out_.other(SyntaxKind::Interpolation, element);
            } else {
                literal(element->range);
            }
        }
    }
    // Does nothing without a pending run, so two adjacent interpolations get no empty literal
    // between them.
    void flush() {
        if (pending_) out_.ref(SyntaxNodeRef::literal_text(run_));
        pending_ = false;
    }

private:
    ChildList& out_;
    // Meaningful only while pending_ is true; literal() sets both ends again for a new run.
    TextRange run_{};
    bool pending_ = false;
};

void fstring_children(ChildList& out, const FString& node) {
    // One collector serves all parts, which is what merges text across them: 'a' f'b{x}' gives one
    // run and then the interpolation.
    LiteralRuns runs(out);
    for (const Node* part : node.parts) {
        if (part == nullptr) continue;
        if (const auto* fstring = node_cast<FStringPart>(part)) {
            runs.elements(fstring->elements);
        } else {
            // A part that is not an f-string counts as literal text over its whole range.
            runs.literal(part->range);
        }
    }
    runs.flush();
}

void format_spec_children(ChildList& out, const FormatSpec& node) {
    LiteralRuns runs(out);
    runs.elements(node.elements);
    runs.flush();
}

// An elif clause and everything after it form one nested node; a final
// else contributes its statements directly.
void clause_chain_children(ChildList& out, NodeList<ElifElseClause> clauses) {
    if (clauses.empty()) return;
    // Only the first clause is examined; a clause without a test is the final else. Later clauses
    // are reached when the chain node made below is itself expanded.
    if (clauses.front()->test == nullptr) {
        for (const Stmt* statement : clauses.front()->body) out(statement);
    } else {
        out.ref(SyntaxNodeRef::elif_else_chain(clauses));
    }
}

void if_children(ChildList& out, const If& node) {
    if (node.test != nullptr) out(node.test);
    for (const Stmt* statement : node.body) out(statement);
    clause_chain_children(out, node.elif_else_clauses);
}

void elif_else_chain_children(ChildList& out, NodeList<ElifElseClause> clauses) {
    if (clauses.empty()) return;
    const ElifElseClause* first = clauses.front();
    if (first->test != nullptr) out(first->test);
    for (const Stmt* statement : first->body) out(statement);
    // Each level passes on one clause fewer. For two elifs and an else, the if lists a chain of
    // three clauses, that chain lists a chain of two, and the last chain lists the else statements
    // directly.
    if (clauses.size() >= 2) clause_chain_children(out, clauses.subspan(1));
}

void lambda_children(ChildList& out, const Lambda& node) {
    if (node.parameters != nullptr) {
        out(node.parameters);
    } else {
        // A lambda without parameters still gets a first child, a placeholder leaf, so its body
        // stays in second place.
        out.ref(SyntaxNodeRef::no_parameters());
    }
    if (node.body != nullptr) out(node.body);
}

// A generator written as a call's sole argument is listed apart.
void call_children(ChildList& out, const Call& node) {
    if (node.func != nullptr) out(node.func);
    for (const Expr* argument : node.args) {
        const auto* generator = node_cast<GeneratorExp>(argument);
        if (generator != nullptr && generator->parenthesized_by_call) {
            // Tagged explicitly, because the plain overload would list the generator as an
            // ordinary expression.
            out.other(SyntaxKind::CallGenerator, generator);
        } else if (argument != nullptr) {
            out(argument);
        }
    }
    // Keywords come after all positional arguments, even where the source mixes them: f(k=1, *a)
    // lists *a before k.
    for (const syntax::Keyword* keyword : node.keywords) out(keyword);
}

// Keyword patterns are listed as their patterns.
void match_class_children(ChildList& out, const MatchClass& node) {
    if (node.cls != nullptr) out(node.cls);
    for (const syntax::Pattern* pattern : node.patterns) out(pattern);
    for (const PatternKeyword* keyword : node.keywords) {
        // The keyword itself gets no node, so Point(x=0) lists Point and the pattern 0, and the
        // name x does not appear.
        if (keyword != nullptr && keyword->pattern != nullptr) out(keyword->pattern);
    }
}

// The parameters, then the keyword-only defaults before `**kwargs`, then
// the positional defaults.
void parameters_children(ChildList& out, const Parameters& node) {
    auto defaults = [&](NodeList<Parameter> parameters) {
        for (const Parameter* parameter : parameters)
            if (parameter->default_value != nullptr) out(parameter->default_value);
    };
    auto parameters = [&](NodeList<Parameter> list) {
        for (const Parameter* parameter : list) out(parameter);
    };
    // The order of these calls is the order consumers see. For (a=1, /, b=2, *c, d=3, **e) the
    // children are a, b, c, d, 3, e, 1, 2.
    parameters(node.posonly);
    parameters(node.args);
    out.other(SyntaxKind::Parameter, node.vararg);
    parameters(node.kwonly);
    defaults(node.kwonly);
    out.other(SyntaxKind::Parameter, node.kwarg);
    defaults(node.posonly);
    defaults(node.args);
}

void node_children(ChildList& out, const Node& node) {
    // These cases must match listed_by_function. A kind named there but missing here would fall
    // through to listed_children, whose body is empty for it, and would silently list no children.
    switch (node.kind) {
        case NodeKind::If: if_children(out, static_cast<const If&>(node)); return;
        case NodeKind::FString: fstring_children(out, static_cast<const FString&>(node)); return;
        case NodeKind::FormatSpec: format_spec_children(out, static_cast<const FormatSpec&>(node)); return;
        case NodeKind::Lambda: lambda_children(out, static_cast<const Lambda&>(node)); return;
        case NodeKind::Call: call_children(out, static_cast<const Call&>(node)); return;
        case NodeKind::MatchClass: match_class_children(out, static_cast<const MatchClass&>(node)); return;
        case NodeKind::Parameters: parameters_children(out, static_cast<const Parameters&>(node)); return;
        default: break;
    }
    // The case label and the cast type come from the same macro argument, so the cast always fits
    // the node's kind.
    switch (node.kind) {
#define QUORV_LISTED_KIND(Name_) \
    case NodeKind::Name_: listed_children(out, static_cast<const Name_&>(node)); return;
        QUORV_NODE_KINDS(QUORV_LISTED_KIND)
#undef QUORV_LISTED_KIND
    }
}

}  // namespace

// The node is taken by value because callers pass an element of the very vector that grows here; a
// reference to it would dangle once an append reallocates the storage.
void syntax_children(std::vector<SyntaxNodeRef>& out, SyntaxNodeRef node) {
    ChildList children(out);
    switch (node.kind()) {
        case SyntaxKind::Module:
            for (const Stmt* statement : node.module_body()) children(statement);
            return;
        case SyntaxKind::ElifElseChain: elif_else_chain_children(children, node.clauses()); return;
        // The first two have no parser node to expand. An alias does have one, but it is kept as a
        // leaf.
        case SyntaxKind::NoParameters:
        case SyntaxKind::LiteralText:
        case SyntaxKind::Alias: return;
        default:
            // Dispatch goes on by the parser's kind and not by the tag, so a call generator lists
            // the same children as any other generator.
            if (const syntax::Node* parser_node = node.node()) node_children(children, *parser_node);
            return;
    }
}

}  // namespace quorv::python
