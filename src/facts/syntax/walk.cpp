/*
 * Lists the direct children of a Python syntax node and maps node kinds to printable names.
 * append_children switches on the node's kind, casts to the matching type and passes its fields to
 * Out, which writes to the caller's list and drops null pointers. Fields go out in the order
 * Python source spells them, so swapping two lines here changes the order callers see. One call
 * covers one level; deeper levels come from calling it again on the nodes it appended.
 * node_kind_name stands apart and relies on its table following the order of the NodeKind
 * enumerators.
 */
#include "facts/syntax/walk.hpp"

#include <algorithm>

namespace quorv::facts::syntax {
namespace {

// Thin writer over the caller's vector. It holds a reference, so it must not outlive that vector,
// and it adds at the end without clearing what is there.
struct Out {
    std::vector<const Node*>& list;
    // The null check lets the cases below pass optional fields straight in. An absent field leaves
    // no gap, so a child's index doesn't tell which field it came from.
    void add(const Node* n) {
        if (n != nullptr) list.push_back(n);
    }
    template <class T>
    void all(NodeList<T> nodes) {
        for (const T* n : nodes) add(n);
    }
    // Positional and keyword arguments, interleaved by position.
    void arguments(NodeList<Expr> args, NodeList<Keyword> keywords) {
        // Merges two lists that must each be sorted by start offset already. In `f(a, k=1, *rest)`
        // args holds a (2) and *rest (10), keywords holds k (5): 2 <= 5 takes a, 10 <= 5 fails and
        // takes k, then *rest follows because keywords is used up.
        std::size_t i = 0, k = 0;
        while (i < args.size() || k < keywords.size()) {
            // The size checks come first so that neither list is indexed past its end. Both
            // elements are dereferenced here, so unlike in `all`, a null entry is not tolerated.
            if (k >= keywords.size() || (i < args.size() && args[i]->start() <= keywords[k]->start())) {
                add(args[i++]);
            } else {
                add(keywords[k++]);
            }
        }
    }
};

}  // namespace

// Appends to `list` without clearing it and does not recurse. The vector stores pointers, so
// growth may invalidate iterators into it but not `node`; a breadth-first loop over the same list
// should therefore go by index.
void append_children(const Node& node, std::vector<const Node*>& list) {
    Out out{list};
    // The static_casts trust `kind`, so a node whose tag disagrees with its real type is undefined
    // behaviour. There is no default label: a kind without a case would append nothing, and
    // compilers can warn about the missing enumerator.
    switch (node.kind) {
        case NodeKind::FunctionDef: {
            // For `@d def f(a) -> int: pass` this gives d, the Parameters node, int and the Pass
            // statement. The single parameters sit one level lower, under Parameters.
            const auto& n = static_cast<const FunctionDef&>(node);
            out.all(n.decorators);
            out.all(n.type_params);
            out.add(n.parameters);
            out.add(n.returns);
            out.all(n.body);
            return;
        }
        case NodeKind::ClassDef: {
            const auto& n = static_cast<const ClassDef&>(node);
            out.all(n.decorators);
            out.all(n.type_params);
            // Bases and keywords are merged by position, as in a call, because a starred base may
            // follow a keyword in the class header.
            out.arguments(n.bases, n.keywords);
            out.all(n.body);
            return;
        }
        // A bare `return` has a null value and so appends nothing.
        case NodeKind::Return: out.add(static_cast<const Return&>(node).value); return;
        case NodeKind::Delete: out.all(static_cast<const Delete&>(node).targets); return;
        case NodeKind::Assign: {
            // Written order, not evaluation order: `a = b = f()` lists a, b and then the call,
            // though Python evaluates the call first.
            const auto& n = static_cast<const Assign&>(node);
            out.all(n.targets);
            out.add(n.value);
            return;
        }
        case NodeKind::AugAssign: {
            const auto& n = static_cast<const AugAssign&>(node);
            out.add(n.target);
            out.add(n.value);
            return;
        }
        case NodeKind::AnnAssign: {
            // `x: int` gives two children and `x: int = 3` gives three, since a missing value is
            // null.
            const auto& n = static_cast<const AnnAssign&>(node);
            out.add(n.target);
            out.add(n.annotation);
            out.add(n.value);
            return;
        }
        case NodeKind::TypeAlias: {
            const auto& n = static_cast<const TypeAlias&>(node);
            out.add(n.name);
            out.all(n.type_params);
            out.add(n.value);
            return;
        }
        case NodeKind::For: {
            // The target precedes the iterable as written, even though the iterable is evaluated
            // first.
            const auto& n = static_cast<const For&>(node);
            out.add(n.target);
            out.add(n.iter);
            out.all(n.body);
            out.all(n.orelse);
            return;
        }
        case NodeKind::While: {
            const auto& n = static_cast<const While&>(node);
            out.add(n.test);
            out.all(n.body);
            out.all(n.orelse);
            return;
        }
        case NodeKind::If: {
            const auto& n = static_cast<const If&>(node);
            out.add(n.test);
            out.all(n.body);
            // Each elif or else branch is a node of its own, so its test and body appear one level
            // below those of the `if`.
            out.all(n.elif_else_clauses);
            return;
        }
        case NodeKind::With: {
            const auto& n = static_cast<const With&>(node);
            out.all(n.items);
            out.all(n.body);
            return;
        }
        case NodeKind::Match: {
            const auto& n = static_cast<const Match&>(node);
            out.add(n.subject);
            out.all(n.cases);
            return;
        }
        case NodeKind::Raise: {
            const auto& n = static_cast<const Raise&>(node);
            out.add(n.exc);
            out.add(n.cause);
            return;
        }
        case NodeKind::Try: {
            // The four groups are laid end to end with no marker between them; a caller that must
            // tell the else block from the finally block has to read the Try fields.
            const auto& n = static_cast<const Try&>(node);
            out.all(n.body);
            out.all(n.handlers);
            out.all(n.orelse);
            out.all(n.finalbody);
            return;
        }
        case NodeKind::Assert: {
            const auto& n = static_cast<const Assert&>(node);
            out.add(n.test);
            out.add(n.msg);
            return;
        }
        case NodeKind::Import: out.all(static_cast<const Import&>(node).names); return;
        case NodeKind::ImportFrom: out.all(static_cast<const ImportFrom&>(node).names); return;
        case NodeKind::ExprStmt: out.add(static_cast<const ExprStmt&>(node).value); return;
        // These statements append nothing, so the names in `global x` can't be found by walking
        // children.
        case NodeKind::Global:
        case NodeKind::Nonlocal:
        case NodeKind::Pass:
        case NodeKind::Break:
        case NodeKind::Continue: return;

        case NodeKind::BoolOp: out.all(static_cast<const BoolOp&>(node).values); return;
        case NodeKind::NamedExpr: {
            const auto& n = static_cast<const NamedExpr&>(node);
            out.add(n.target);
            out.add(n.value);
            return;
        }
        case NodeKind::BinOp: {
            const auto& n = static_cast<const BinOp&>(node);
            out.add(n.left);
            out.add(n.right);
            return;
        }
        case NodeKind::UnaryOp: out.add(static_cast<const UnaryOp&>(node).operand); return;
        case NodeKind::Lambda: {
            const auto& n = static_cast<const Lambda&>(node);
            out.add(n.parameters);
            out.add(n.body);
            return;
        }
        case NodeKind::IfExp: {
            const auto& n = static_cast<const IfExp&>(node);
            // Follows the spelling `body if test else orelse`: for `a if c else b` the list is a,
            // c, b, with the test in the middle.
            out.add(n.body);
            out.add(n.test);
            out.add(n.orelse);
            return;
        }
        case NodeKind::Dict: {
            const auto& n = static_cast<const Dict&>(node);
            // `keys` is indexed by the size of `values`, so it needs at least as many entries. A
            // null key, which is how Python's ast marks `**d`, is dropped, and that entry adds
            // just its value; children therefore can't be read as strict pairs.
            for (std::size_t i = 0; i < n.values.size(); ++i) {
                out.add(n.keys[i]);
                out.add(n.values[i]);
            }
            return;
        }
        case NodeKind::Set: out.all(static_cast<const Set&>(node).elts); return;
        case NodeKind::ListComp: {
            const auto& n = static_cast<const ListComp&>(node);
            // The element comes before the generators that bind its names, as in `[x for x in
            // xs]`. Code that needs the bindings first can't rely on list order here.
            out.add(n.elt);
            out.all(n.generators);
            return;
        }
        case NodeKind::SetComp: {
            const auto& n = static_cast<const SetComp&>(node);
            out.add(n.elt);
            out.all(n.generators);
            return;
        }
        case NodeKind::GeneratorExp: {
            const auto& n = static_cast<const GeneratorExp&>(node);
            out.add(n.elt);
            out.all(n.generators);
            return;
        }
        case NodeKind::DictComp: {
            const auto& n = static_cast<const DictComp&>(node);
            out.add(n.key);
            out.add(n.value);
            out.all(n.generators);
            return;
        }
        case NodeKind::Await: out.add(static_cast<const Await&>(node).value); return;
        case NodeKind::Yield: out.add(static_cast<const Yield&>(node).value); return;
        case NodeKind::YieldFrom: out.add(static_cast<const YieldFrom&>(node).value); return;
        case NodeKind::Compare: {
            // Operators are not listed: `a < b < c` gives a, b, c, and the operators have to be
            // read from the Compare node.
            const auto& n = static_cast<const Compare&>(node);
            out.add(n.left);
            out.all(n.comparators);
            return;
        }
        case NodeKind::Call: {
            const auto& n = static_cast<const Call&>(node);
            out.add(n.func);
            // Merging by position keeps `f(k=1, *rest)` in written order, with the keyword ahead
            // of the starred argument.
            out.arguments(n.args, n.keywords);
            return;
        }
        // Expressions inside the string lie deeper: this level gives the parts, an FStringPart
        // gives its elements, and an Interpolation gives its expression.
        case NodeKind::FString: out.all(static_cast<const FString&>(node).parts); return;
        case NodeKind::TString: out.all(static_cast<const TString&>(node).parts); return;
        case NodeKind::StringLiteral: out.all(static_cast<const StringLiteral&>(node).parts); return;
        case NodeKind::BytesLiteral: out.all(static_cast<const BytesLiteral&>(node).parts); return;
        case NodeKind::NumberLiteral:
        case NodeKind::BooleanLiteral:
        case NodeKind::NoneLiteral:
        case NodeKind::EllipsisLiteral:
        case NodeKind::Name: return;
        case NodeKind::Attribute: out.add(static_cast<const Attribute&>(node).value); return;
        case NodeKind::Subscript: {
            const auto& n = static_cast<const Subscript&>(node);
            out.add(n.value);
            out.add(n.slice);
            return;
        }
        case NodeKind::Starred: out.add(static_cast<const Starred&>(node).value); return;
        case NodeKind::List: out.all(static_cast<const List&>(node).elts); return;
        case NodeKind::Tuple: out.all(static_cast<const Tuple&>(node).elts); return;
        case NodeKind::Slice: {
            // Absent bounds are skipped, so `a[5:]` and `a[:5]` both yield the single child 5.
            // Read lower, upper and step from the node to tell them apart.
            const auto& n = static_cast<const Slice&>(node);
            out.add(n.lower);
            out.add(n.upper);
            out.add(n.step);
            return;
        }

        case NodeKind::MatchValue: out.add(static_cast<const MatchValue&>(node).value); return;
        case NodeKind::MatchSingleton:
        case NodeKind::MatchStar: return;
        case NodeKind::MatchSequence: out.all(static_cast<const MatchSequence&>(node).patterns); return;
        case NodeKind::MatchMapping: {
            const auto& n = static_cast<const MatchMapping&>(node);
            // Pairs each key with its pattern. The loop is bounded by `keys`, and the inner check
            // allows `patterns` to be shorter, in which case the remaining keys go out alone.
            for (std::size_t i = 0; i < n.keys.size(); ++i) {
                out.add(n.keys[i]);
                if (i < n.patterns.size()) out.add(n.patterns[i]);
            }
            return;
        }
        case NodeKind::MatchClass: {
            const auto& n = static_cast<const MatchClass&>(node);
            out.add(n.cls);
            // No merge is needed here, because Python's grammar puts positional patterns before
            // keyword patterns.
            out.all(n.patterns);
            out.all(n.keywords);
            return;
        }
        // A null pattern appends nothing, so such a node is a leaf in the walk.
        case NodeKind::MatchAs: out.add(static_cast<const MatchAs&>(node).pattern); return;
        case NodeKind::MatchOr: out.all(static_cast<const MatchOr&>(node).patterns); return;

        case NodeKind::Parameters: {
            // Each parameter followed by its default, as written.
            const auto& n = static_cast<const Parameters&>(node);
            // The default becomes a sibling of its parameter, not a child. The Parameter case
            // lists just the annotation; adding the default there too would make it appear twice
            // in a full walk.
            auto with_default = [&](const Parameter* p) {
                out.add(p);
                if (p != nullptr) out.add(p->default_value);
            };
            // The five groups follow the signature: `def f(a, /, b=1, *args, c, **kw)` gives a, b,
            // 1, args, c, kw.
            for (const Parameter* p : n.posonly) with_default(p);
            for (const Parameter* p : n.args) with_default(p);
            // Starred parameters can't have defaults in Python, so they skip with_default.
            out.add(n.vararg);
            for (const Parameter* p : n.kwonly) with_default(p);
            out.add(n.kwarg);
            return;
        }
        case NodeKind::Parameter: out.add(static_cast<const Parameter&>(node).annotation); return;
        case NodeKind::Keyword: out.add(static_cast<const Keyword&>(node).value); return;
        case NodeKind::Alias: return;
        case NodeKind::WithItem: {
            const auto& n = static_cast<const WithItem&>(node);
            out.add(n.context_expr);
            // Null for an item without `as`, which then has one child.
            out.add(n.optional_vars);
            return;
        }
        case NodeKind::ExceptHandler: {
            const auto& n = static_cast<const ExceptHandler&>(node);
            out.add(n.type);
            out.all(n.body);
            return;
        }
        case NodeKind::MatchCase: {
            const auto& n = static_cast<const MatchCase&>(node);
            out.add(n.pattern);
            // The guard sits between pattern and body, as written; a case without one goes
            // straight from pattern to body.
            out.add(n.guard);
            out.all(n.body);
            return;
        }
        case NodeKind::Comprehension: {
            const auto& n = static_cast<const Comprehension&>(node);
            out.add(n.target);
            out.add(n.iter);
            // Conditions follow in order: `for x in xs if a if b` gives x, xs, a, b.
            out.all(n.ifs);
            return;
        }
        case NodeKind::TypeParam: {
            const auto& n = static_cast<const TypeParam&>(node);
            out.add(n.bound);
            // Here the default is a child of the type parameter itself, unlike the default of a
            // function parameter.
            out.add(n.default_value);
            return;
        }
        case NodeKind::ElifElseClause: {
            const auto& n = static_cast<const ElifElseClause&>(node);
            // A clause with a null test contributes just its body statements.
            out.add(n.test);
            out.all(n.body);
            return;
        }
        case NodeKind::StringPart:
        case NodeKind::BytesPart:
        case NodeKind::InterpolatedLiteral: return;
        case NodeKind::FStringPart: out.all(static_cast<const FStringPart&>(node).elements); return;
        case NodeKind::TStringPart: out.all(static_cast<const TStringPart&>(node).elements); return;
        case NodeKind::Interpolation: {
            const auto& n = static_cast<const Interpolation&>(node);
            out.add(n.expression);
            // The format spec is a node with its own elements, so in `f"{x:{w}}"` x is found at
            // this level and w further down, below the FormatSpec.
            out.add(n.format_spec);
            return;
        }
        case NodeKind::FormatSpec: out.all(static_cast<const FormatSpec&>(node).elements); return;
        case NodeKind::PatternKeyword: out.add(static_cast<const PatternKeyword&>(node).pattern); return;
    }
}

// The view points into static storage and stays valid for the life of the program.
std::string_view node_kind_name(NodeKind kind) {
    // Indexed by the enumerator's numeric value, so entries must keep the order of NodeKind: value
    // 0 gives "FunctionDef" and value 2 gives "Return". A kind inserted in the enum but not at the
    // same place here shifts the names after it without a compile error. The switch above uses a
    // different order in places and is no guide.
    static constexpr std::string_view names[] = {
        "FunctionDef",
        "ClassDef",
        "Return",
        "Delete",
        "Assign",
        "AugAssign",
        "AnnAssign",
        "TypeAlias",
        "For",
        "While",
        "If",
        "With",
        "Match",
        "Raise",
        "Try",
        "Assert",
        "Import",
        "ImportFrom",
        "Global",
        "Nonlocal",
        "ExprStmt",
        "Pass",
        "Break",
        "Continue",
        "BoolOp",
        "NamedExpr",
        "BinOp",
        "UnaryOp",
        "Lambda",
        "IfExp",
        "Dict",
        "Set",
        "ListComp",
        "SetComp",
        "DictComp",
        "GeneratorExp",
        "Await",
        "Yield",
        "YieldFrom",
        "Compare",
        "Call",
        "FString",
        "TString",
        "StringLiteral",
        "BytesLiteral",
        "NumberLiteral",
        "BooleanLiteral",
        "NoneLiteral",
        "EllipsisLiteral",
        "Attribute",
        "Subscript",
        "Starred",
        "Name",
        "List",
        "Tuple",
        "Slice",
        "MatchValue",
        "MatchSingleton",
        "MatchSequence",
        "MatchMapping",
        "MatchClass",
        "MatchStar",
        "MatchAs",
        "MatchOr",
        "Parameters",
        "Parameter",
        "Keyword",
        "Alias",
        "WithItem",
        "ExceptHandler",
        "MatchCase",
        "Comprehension",
        "TypeParam",
        "ElifElseClause",
        "StringPart",
        "BytesPart",
        "FStringPart",
        "TStringPart",
        "InterpolatedLiteral",
        "Interpolation",
        "FormatSpec",
        "PatternKeyword",
    };
    auto index = static_cast<std::size_t>(kind);
    // A value past the table's end gives "?" instead of an out-of-bounds read.
    return index < std::size(names) ? names[index] : std::string_view("?");
}

}  // namespace quorv::facts::syntax
