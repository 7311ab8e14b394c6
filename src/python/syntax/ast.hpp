#pragma once
// The typed Python syntax tree. Every node records its kind and its byte range
// in the source; nodes live in the arena of their ParsedModule and are never
// freed one by one (all fields are trivially destructible).

#include <cstdint>
#include <span>
#include <string_view>

namespace quorv::python::syntax {

// Every node kind, once, grouped as `is_statement` and its siblings expect;
// the enumeration, the kind names and the child table are built from these.
// clang-format off
#define QUORV_STATEMENT_KINDS(X)                                                                            \
    X(FunctionDef) X(ClassDef) X(Return) X(Delete) X(Assign) X(AugAssign) X(AnnAssign) X(TypeAlias) X(For)  \
    X(While) X(If) X(With) X(Match) X(Raise) X(Try) X(Assert) X(Import) X(ImportFrom) X(Global) X(Nonlocal) \
    X(ExprStmt) X(Pass) X(Break) X(Continue)
#define QUORV_EXPRESSION_KINDS(X)                                                                         \
    X(BoolOp) X(NamedExpr) X(BinOp) X(UnaryOp) X(Lambda) X(IfExp) X(Dict) X(Set) X(ListComp) X(SetComp)   \
    X(DictComp) X(GeneratorExp) X(Await) X(Yield) X(YieldFrom) X(Compare) X(Call) X(FString) X(TString)   \
    X(StringLiteral) X(BytesLiteral) X(NumberLiteral) X(BooleanLiteral) X(NoneLiteral) X(EllipsisLiteral) \
    X(Attribute) X(Subscript) X(Starred) X(Name) X(List) X(Tuple) X(Slice)
#define QUORV_PATTERN_KINDS(X)                                                                             \
    X(MatchValue) X(MatchSingleton) X(MatchSequence) X(MatchMapping) X(MatchClass) X(MatchStar) X(MatchAs) \
    X(MatchOr)
#define QUORV_OTHER_NODE_KINDS(X)                                                                             \
    X(Parameters) X(Parameter) X(Keyword) X(Alias) X(WithItem) X(ExceptHandler) X(MatchCase) X(Comprehension) \
    X(TypeParam) X(ElifElseClause) X(StringPart) X(BytesPart) X(FStringPart) X(TStringPart)                   \
    X(InterpolatedLiteral) X(Interpolation) X(FormatSpec) X(PatternKeyword)
#define QUORV_NODE_KINDS(X) \
    QUORV_STATEMENT_KINDS(X) QUORV_EXPRESSION_KINDS(X) QUORV_PATTERN_KINDS(X) QUORV_OTHER_NODE_KINDS(X)
// clang-format on

enum class NodeKind : std::uint8_t {
#define QUORV_NODE_KIND_ENUMERATOR(Name_) Name_,
    QUORV_NODE_KINDS(QUORV_NODE_KIND_ENUMERATOR)
#undef QUORV_NODE_KIND_ENUMERATOR
};

std::string_view node_kind_name(NodeKind kind);

inline bool is_statement(NodeKind k) { return k <= NodeKind::Continue; }
inline bool is_expression(NodeKind k) { return k >= NodeKind::BoolOp && k <= NodeKind::Slice; }
inline bool is_pattern(NodeKind k) { return k >= NodeKind::MatchValue && k <= NodeKind::MatchOr; }

struct TextRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// An identifier: its NFKC-normalised text and where it stands.
struct Identifier {
    std::string_view text;
    TextRange range;
    bool empty() const { return text.empty(); }
};

template <class T>
using NodeList = std::span<T* const>;

struct Node {
    NodeKind kind;
    std::uint8_t flags = 0;
    TextRange range;
    std::uint32_t start() const { return range.start; }
    std::uint32_t end() const { return range.end; }
};

struct Stmt : Node {
    static bool matches(NodeKind k) { return is_statement(k); }
};
struct Expr : Node {
    static bool matches(NodeKind k) { return is_expression(k); }
    // The expression was written inside its own parentheses (which its range excludes).
    bool parenthesized() const { return (flags & 1) != 0; }
};
struct Pattern : Node {
    static bool matches(NodeKind k) { return is_pattern(k); }
};

template <class T>
const T* node_cast(const Node* node) {
    return node != nullptr && T::matches(node->kind) ? static_cast<const T*>(node) : nullptr;
}

#define QUORV_NODE(Name_, Base_)                           \
    struct Name_ : Base_ {                                 \
        static constexpr NodeKind kKind = NodeKind::Name_; \
        static bool matches(NodeKind k) { return k == kKind; }
#define QUORV_END_NODE \
    }                  \
    ;

enum class ExprContext : std::uint8_t { Load, Store, Del };
enum class BoolOperator : std::uint8_t { And, Or };
enum class Operator : std::uint8_t {
    Add,
    Sub,
    Mult,
    MatMult,
    Div,
    Mod,
    Pow,
    LShift,
    RShift,
    BitOr,
    BitXor,
    BitAnd,
    FloorDiv,
};
enum class UnaryOperator : std::uint8_t { Invert, Not, UAdd, USub };
enum class CmpOperator : std::uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

// ---- Auxiliary nodes ----------------------------------------------------------

QUORV_NODE(Parameter, Node)
Identifier name;
Expr* annotation = nullptr;     // may be a Starred for *args: *Ts
Expr* default_value = nullptr;  // the range of the node excludes the default
QUORV_END_NODE

QUORV_NODE(Parameters, Node)
NodeList<Parameter> posonly;
NodeList<Parameter> args;
Parameter* vararg = nullptr;
NodeList<Parameter> kwonly;
Parameter* kwarg = nullptr;
QUORV_END_NODE

QUORV_NODE(Keyword, Node)
Identifier arg;  // empty for **value
Expr* value = nullptr;
QUORV_END_NODE

QUORV_NODE(Alias, Node)
Identifier name;  // dotted for plain imports, "*" for a star import
Identifier asname;
QUORV_END_NODE

QUORV_NODE(WithItem, Node)
Expr* context_expr = nullptr;
Expr* optional_vars = nullptr;
QUORV_END_NODE

QUORV_NODE(ExceptHandler, Node)
Expr* type = nullptr;
Identifier name;
NodeList<Stmt> body;
QUORV_END_NODE

QUORV_NODE(MatchCase, Node)
Pattern* pattern = nullptr;
Expr* guard = nullptr;
NodeList<Stmt> body;
QUORV_END_NODE

QUORV_NODE(Comprehension, Node)
Expr* target = nullptr;
Expr* iter = nullptr;
NodeList<Expr> ifs;
bool is_async = false;
QUORV_END_NODE

enum class TypeParamKind : std::uint8_t { TypeVar, ParamSpec, TypeVarTuple };

QUORV_NODE(TypeParam, Node)
TypeParamKind param_kind = TypeParamKind::TypeVar;
Identifier name;
Expr* bound = nullptr;  // TypeVar only
Expr* default_value = nullptr;
QUORV_END_NODE

// One `elif` (test set) or `else` (test null) clause of an if statement.
QUORV_NODE(ElifElseClause, Node)
Expr* test = nullptr;
NodeList<Stmt> body;
QUORV_END_NODE

// String prefix flags of a literal part.
enum StringFlags : std::uint8_t {
    kStringRaw = 1,
    kStringUnicode = 2,
    kStringTriple = 4,
    kStringBytes = 8,
    kStringFormat = 16,
    kStringTemplate = 32,
};

// One written piece of a (possibly implicitly concatenated) string or bytes literal.
QUORV_NODE(StringPart, Node)
std::uint8_t string_flags = 0;
std::string_view value;  // decoded UTF-8 (surrogates kept as 3-byte forms)
QUORV_END_NODE

QUORV_NODE(BytesPart, Node)
std::uint8_t string_flags = 0;
std::string_view value;  // decoded bytes
QUORV_END_NODE

// A run of literal text inside an f-string, a t-string or a format spec.
QUORV_NODE(InterpolatedLiteral, Node)
std::string_view value;  // decoded, doubled braces undone
QUORV_END_NODE

struct FormatSpec;

// A replacement field `{...}`.
QUORV_NODE(Interpolation, Node)
Expr* expression = nullptr;
TextRange debug_text;  // for {x = }: from after '{' to after '=' (and the blanks after it)
bool has_debug = false;
char conversion = 0;  // 0, 's', 'r' or 'a'
FormatSpec* format_spec = nullptr;
QUORV_END_NODE

// The format spec after ':' up to the closing '}'; its range excludes the ':'.
QUORV_NODE(FormatSpec, Node)
NodeList<Node> elements;  // InterpolatedLiteral and Interpolation
QUORV_END_NODE

QUORV_NODE(FStringPart, Node)
std::uint8_t string_flags = 0;
NodeList<Node> elements;  // InterpolatedLiteral and Interpolation
QUORV_END_NODE

QUORV_NODE(TStringPart, Node)
std::uint8_t string_flags = 0;
NodeList<Node> elements;
QUORV_END_NODE

QUORV_NODE(PatternKeyword, Node)
Identifier attr;
Pattern* pattern = nullptr;
QUORV_END_NODE

// ---- Statements ---------------------------------------------------------------

QUORV_NODE(FunctionDef, Stmt)
// The range starts at the first decorator's '@'; `def_start` is the `def`
// (or `async`) keyword.
std::uint32_t def_start = 0;
bool is_async = false;
Identifier name;
NodeList<TypeParam> type_params;
bool has_type_params = false;
Parameters* parameters = nullptr;
Expr* returns = nullptr;
NodeList<Expr> decorators;
NodeList<Stmt> body;
QUORV_END_NODE

QUORV_NODE(ClassDef, Stmt)
std::uint32_t def_start = 0;  // the `class` keyword
Identifier name;
NodeList<TypeParam> type_params;
bool has_type_params = false;
bool has_arguments = false;  // an argument list was written, maybe empty
TextRange arguments_range;   // the parentheses
NodeList<Expr> bases;
NodeList<Keyword> keywords;
NodeList<Expr> decorators;
NodeList<Stmt> body;
QUORV_END_NODE

QUORV_NODE(Return, Stmt) Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(Delete, Stmt) NodeList<Expr> targets;
QUORV_END_NODE
QUORV_NODE(Assign, Stmt) NodeList<Expr> targets;
Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(AugAssign, Stmt) Expr* target = nullptr;
Operator op{};
Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(AnnAssign, Stmt)
Expr* target = nullptr;
Expr* annotation = nullptr;
Expr* value = nullptr;
bool simple = false;  // a bare name target without parentheses
QUORV_END_NODE
QUORV_NODE(TypeAlias, Stmt)
Expr* name = nullptr;  // a Name in store context
NodeList<TypeParam> type_params;
Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(For, Stmt)
bool is_async = false;
Expr* target = nullptr;
Expr* iter = nullptr;
NodeList<Stmt> body;
NodeList<Stmt> orelse;
QUORV_END_NODE
QUORV_NODE(While, Stmt) Expr* test = nullptr;
NodeList<Stmt> body;
NodeList<Stmt> orelse;
QUORV_END_NODE
QUORV_NODE(If, Stmt)
Expr* test = nullptr;
NodeList<Stmt> body;
NodeList<ElifElseClause> elif_else_clauses;
QUORV_END_NODE
QUORV_NODE(With, Stmt) bool is_async = false;
NodeList<WithItem> items;
NodeList<Stmt> body;
QUORV_END_NODE
QUORV_NODE(Match, Stmt) Expr* subject = nullptr;
NodeList<MatchCase> cases;
QUORV_END_NODE
QUORV_NODE(Raise, Stmt) Expr* exc = nullptr;
Expr* cause = nullptr;
QUORV_END_NODE
QUORV_NODE(Try, Stmt)
bool is_star = false;  // except* handlers
NodeList<Stmt> body;
NodeList<ExceptHandler> handlers;
NodeList<Stmt> orelse;
NodeList<Stmt> finalbody;
QUORV_END_NODE
QUORV_NODE(Assert, Stmt) Expr* test = nullptr;
Expr* msg = nullptr;
QUORV_END_NODE
QUORV_NODE(Import, Stmt) NodeList<Alias> names;
QUORV_END_NODE
QUORV_NODE(ImportFrom, Stmt)
Identifier module;  // dotted, empty for `from . import x`
NodeList<Alias> names;
std::uint32_t level = 0;
QUORV_END_NODE
QUORV_NODE(Global, Stmt) std::span<const Identifier> names;
QUORV_END_NODE
QUORV_NODE(Nonlocal, Stmt) std::span<const Identifier> names;
QUORV_END_NODE
QUORV_NODE(ExprStmt, Stmt) Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(Pass, Stmt)
QUORV_END_NODE QUORV_NODE(Break, Stmt) QUORV_END_NODE QUORV_NODE(Continue, Stmt) QUORV_END_NODE

    // ---- Expressions --------------------------------------------------------------

    QUORV_NODE(BoolOp, Expr) BoolOperator op{};
NodeList<Expr> values;
QUORV_END_NODE
QUORV_NODE(NamedExpr, Expr) Expr* target = nullptr;
Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(BinOp, Expr) Expr* left = nullptr;
Operator op{};
Expr* right = nullptr;
QUORV_END_NODE
QUORV_NODE(UnaryOp, Expr) UnaryOperator op{};
Expr* operand = nullptr;
QUORV_END_NODE
QUORV_NODE(Lambda, Expr)
Parameters* parameters = nullptr;  // null when written without parameters
Expr* body = nullptr;
QUORV_END_NODE
QUORV_NODE(IfExp, Expr) Expr* test = nullptr;
Expr* body = nullptr;
Expr* orelse = nullptr;
QUORV_END_NODE
// Dict: keys[i] is null for a **mapping entry.
QUORV_NODE(Dict, Expr) NodeList<Expr> keys;
NodeList<Expr> values;
QUORV_END_NODE
QUORV_NODE(Set, Expr) NodeList<Expr> elts;
QUORV_END_NODE
QUORV_NODE(ListComp, Expr) Expr* elt = nullptr;
NodeList<Comprehension> generators;
QUORV_END_NODE
QUORV_NODE(SetComp, Expr) Expr* elt = nullptr;
NodeList<Comprehension> generators;
QUORV_END_NODE
QUORV_NODE(DictComp, Expr)
Expr* key = nullptr;
Expr* value = nullptr;
NodeList<Comprehension> generators;
QUORV_END_NODE
// A generator expression. One written as the sole argument of a call without
// parentheses of its own has the range of the call's argument list and
// `parenthesized_by_call` set.
QUORV_NODE(GeneratorExp, Expr)
Expr* elt = nullptr;
NodeList<Comprehension> generators;
bool parenthesized_by_call = false;
QUORV_END_NODE
QUORV_NODE(Await, Expr) Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(Yield, Expr) Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(YieldFrom, Expr) Expr* value = nullptr;
QUORV_END_NODE
QUORV_NODE(Compare, Expr)
Expr* left = nullptr;
std::span<const CmpOperator> ops;
NodeList<Expr> comparators;
QUORV_END_NODE
QUORV_NODE(Call, Expr)
Expr* func = nullptr;
NodeList<Expr> args;         // positional arguments, Starred for *args
NodeList<Keyword> keywords;  // keyword arguments and **kwargs
TextRange arguments_range;   // the parentheses
QUORV_END_NODE
// An f-string, possibly implicitly concatenated with plain strings:
// parts are StringPart and FStringPart nodes.
QUORV_NODE(FString, Expr) NodeList<Node> parts;
QUORV_END_NODE
// A template string (3.14): parts are TStringPart nodes.
QUORV_NODE(TString, Expr) NodeList<Node> parts;
QUORV_END_NODE
QUORV_NODE(StringLiteral, Expr)
NodeList<StringPart> parts;
std::string_view value;  // the decoded value of all parts, joined
QUORV_END_NODE
QUORV_NODE(BytesLiteral, Expr)
NodeList<BytesPart> parts;
std::string_view value;
QUORV_END_NODE
enum class NumberKind : std::uint8_t { Int, Float, Complex };
QUORV_NODE(NumberLiteral, Expr)
NumberKind number_kind = NumberKind::Int;
std::string_view int_value;  // Int: the value in decimal digits, any size
double float_value = 0;      // Float: the value; Complex: the imaginary part
QUORV_END_NODE
QUORV_NODE(BooleanLiteral, Expr) bool value = false;
QUORV_END_NODE
QUORV_NODE(NoneLiteral, Expr)
QUORV_END_NODE QUORV_NODE(EllipsisLiteral, Expr) QUORV_END_NODE QUORV_NODE(Attribute, Expr) Expr* value = nullptr;
Identifier attr;
ExprContext ctx = ExprContext::Load;
QUORV_END_NODE
QUORV_NODE(Subscript, Expr)
Expr* value = nullptr;
Expr* slice = nullptr;
ExprContext ctx = ExprContext::Load;
QUORV_END_NODE
QUORV_NODE(Starred, Expr) Expr* value = nullptr;
ExprContext ctx = ExprContext::Load;
QUORV_END_NODE
QUORV_NODE(Name, Expr) std::string_view id;
ExprContext ctx = ExprContext::Load;
QUORV_END_NODE
QUORV_NODE(List, Expr) NodeList<Expr> elts;
ExprContext ctx = ExprContext::Load;
QUORV_END_NODE
QUORV_NODE(Tuple, Expr) NodeList<Expr> elts;
ExprContext ctx = ExprContext::Load;
QUORV_END_NODE
QUORV_NODE(Slice, Expr) Expr* lower = nullptr;
Expr* upper = nullptr;
Expr* step = nullptr;
QUORV_END_NODE

// ---- Patterns -----------------------------------------------------------------

QUORV_NODE(MatchValue, Pattern) Expr* value = nullptr;
QUORV_END_NODE
enum class Singleton : std::uint8_t { None, True, False };
QUORV_NODE(MatchSingleton, Pattern) Singleton value = Singleton::None;
QUORV_END_NODE
QUORV_NODE(MatchSequence, Pattern) NodeList<Pattern> patterns;
QUORV_END_NODE
QUORV_NODE(MatchMapping, Pattern)
NodeList<Expr> keys;
NodeList<Pattern> patterns;
Identifier rest;
QUORV_END_NODE
QUORV_NODE(MatchClass, Pattern)
Expr* cls = nullptr;
NodeList<Pattern> patterns;
NodeList<PatternKeyword> keywords;
QUORV_END_NODE
QUORV_NODE(MatchStar, Pattern) Identifier name;
QUORV_END_NODE  // empty name for *_
    QUORV_NODE(MatchAs, Pattern) Pattern* pattern = nullptr;
Identifier name;
QUORV_END_NODE  // `_` alone: both empty
    QUORV_NODE(MatchOr, Pattern) NodeList<Pattern> patterns;
QUORV_END_NODE

#undef QUORV_NODE
#undef QUORV_END_NODE

}  // namespace quorv::python::syntax
