/*
 * Turns Python source into a compact text form of its syntax tree, using the node and field names
 * of CPython's ast module. dump_source parses the text and hands the tree to a Dumper, which walks
 * it recursively and appends to one output string. stmt, expr and pattern each pick the node kind,
 * call open, write the fields in a fixed order and call close; key puts in the commas with the
 * help of a stack of flags. Empty and null fields are mostly left out, so the order of the fields
 * and the rules for leaving them out are part of the format and must stay stable.
 */
#include "python_parser/ast_dump.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "python/syntax/python_parse.hpp"

namespace quorv::tests {
namespace {

using namespace python::syntax;

// The enum value is used directly as an index, so the table must list the names in the order of
// the enumerators. A new operator needs an entry at the same place, as there is no range check.
const char* operator_name(Operator op) {
    static const char* names[] = {"Add",    "Sub",    "Mult",  "MatMult", "Div",    "Mod",     "Pow",
                                  "LShift", "RShift", "BitOr", "BitXor",  "BitAnd", "FloorDiv"};
    return names[static_cast<int>(op)];
}
// Depends on the enumerator order in the same way as operator_name.
const char* unary_name(UnaryOperator op) {
    static const char* names[] = {"Invert", "Not", "UAdd", "USub"};
    return names[static_cast<int>(op)];
}
// Also indexed by enum value; a name out of place would silently print the wrong comparison.
const char* compare_name(CmpOperator op) {
    static const char* names[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
    return names[static_cast<int>(op)];
}
const char* context_name(ExprContext ctx) {
    static const char* names[] = {"Load", "Store", "Del"};
    return names[static_cast<int>(ctx)];
}

// Gives two lowercase digits per byte, so "A" becomes 41. In this form quotes, commas, brackets
// and line breaks inside a string cannot be confused with the dump's own punctuation.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Plain char may be signed. Without the cast a byte above 127 would become negative and
        // index outside the digit table.
        auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Prints the raw bytes of the number in memory order, which avoids rounding and keeps -0.0 apart
// from 0.0. The text depends on the byte order of the machine: on a little-endian one 1.0 gives
// 000000000000f03f.
std::string double_hex(double value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    return hex(std::string_view(bytes, 8));
}

// Holds the output and the state for one walk over one tree. It keeps views of the source and the
// tokens without owning them, so both must outlive it.
class Dumper {
public:
    Dumper(std::string_view source, bool legacy_fstrings)
        : src_(source), index_(LineIndex::of(source)), legacy_fstrings_(legacy_fstrings) {}

    // Built up by appending. The caller puts its prefix in before the walk and takes the string
    // out afterwards.
    std::string out;

    void module(NodeList<Stmt> body) {
        // The null range leaves out the position, because the module node has none in this format.
        open("Module", nullptr);
        stmts("body", body);
        close();
    }

private:
    std::string_view src_;
    LineIndex index_;
    // CPython before 3.12 parses a replacement field as if it were written in
    // parentheses, so a bare tuple there spans one more byte on each side.
    bool legacy_fstrings_;
    // Null until set_tokens is called. debug_text reads through it without a check, so the tokens
    // must be set before a tree with f-string debug fields is dumped.
    const std::vector<Token>* tokens_ = nullptr;

public:
    void set_tokens(const std::vector<Token>& tokens) { tokens_ = &tokens; }

private:
    // One flag per node still open, true until that node's first field is written. open pushes and
    // close pops, so the top belongs to the innermost node, and key may be called just between the
    // two.
    std::vector<bool> first_;

    // CPython's debug text leaves out comments.
    std::string debug_text(TextRange r) const {
        std::string text;
        std::uint32_t at = r.start;
        // A binary search for the first token starting inside the range, which needs the tokens
        // sorted by start offset.
        auto it = std::lower_bound(tokens_->begin(), tokens_->end(), r.start,
                                   [](const Token& t, std::uint32_t offset) { return t.start < offset; });
        for (; it != tokens_->end() && it->start < r.end; ++it) {
            if (it->kind != TokenKind::Comment) continue;
            text += src_.substr(at, it->start - at);
            // Copying resumes after the comment. For a range from 10 to 30 with a comment from 15
            // to 20, the pieces 10 to 15 and 20 to 30 are joined.
            at = it->end;
        }
        // Adds what follows the last comment, or the complete range when there was none.
        text += src_.substr(at, r.end - at);
        return text;
    }

    void position(TextRange r) {
        LinePosition a = index_.position(r.start), b = index_.position(r.end);
        out += fmt::format("@{}:{}-{}:{}", a.line, a.column, b.line, b.column);
    }
    void open(std::string_view name, const TextRange* range) {
        out += name;
        if (range != nullptr) position(*range);
        out += '(';
        // Every open needs a matching close; a missing one would leave the parent's commas
        // governed by the wrong flag.
        first_.push_back(true);
    }
    void close() {
        out += ')';
        first_.pop_back();
    }
    // Writes the comma before a field and not after it, so fields that are left out never leave a
    // stray comma behind.
    void key(std::string_view field) {
        if (!first_.back()) out += ',';
        first_.back() = false;
        out += field;
        out += '=';
    }
    // Leaves the field out when the value is empty, as for an import without an alias. Use raw for
    // a value that must show up in any case.
    void text(std::string_view field, std::string_view value) {
        if (value.empty()) return;
        key(field);
        out += value;
    }
    void raw(std::string_view field, std::string_view value) {
        key(field);
        out += value;
    }
    // This overload writes a named field and skips a null expression along with its name. The one
    // with a single argument writes just the node and must not be given null.
    void expr(std::string_view field, const Expr* e) {
        if (e == nullptr) return;
        key(field);
        expr(e);
    }
    template <class T, class F>
    void list(std::string_view field, NodeList<T> items, F each) {
        // An empty list leaves no trace, not even its field name.
        if (items.empty()) return;
        key(field);
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ',';
            // A null item keeps its place as None, so that lists running in parallel stay aligned;
            // each is therefore not called with null.
            if (items[i] == nullptr) {
                out += "None";
            } else {
                each(items[i]);
            }
        }
        out += ']';
    }
    void exprs(std::string_view field, NodeList<Expr> items) {
        list(field, items, [&](const Expr* e) { expr(e); });
    }
    void stmts(std::string_view field, NodeList<Stmt> items) {
        list(field, items, [&](const Stmt* s) { stmt(s); });
    }
    void names(std::string_view field, std::span<const Identifier> ids) {
        if (ids.empty()) return;
        key(field);
        out += '[';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) out += ',';
            out += ids[i].text;
        }
        out += ']';
    }

    // Takes null for a function or lambda without parameters and then writes arguments(). It has
    // no position.
    void arguments(const Parameters* ps) {
        out += "arguments(";
        // The name and bracket above are written by hand, so the flag that open would push is
        // pushed here for the close at the end.
        first_.push_back(true);
        if (ps != nullptr) {
            // Defaults are not written with their parameter. They are collected into separate
            // lists further down.
            auto arg = [&](const Parameter* p) {
                open("arg", &p->range);
                text("arg", p->name.text);
                expr("annotation", p->annotation);
                close();
            };
            list("posonlyargs", ps->posonly, arg);
            list("args", ps->args, arg);
            if (ps->vararg != nullptr) {
                key("vararg");
                arg(ps->vararg);
            }
            list("kwonlyargs", ps->kwonly, arg);
            // Has one entry per keyword-only parameter, with None where there is no default, so
            // the entries match kwonlyargs by index. For (*, a, b=1) the list is None followed by
            // the constant 1.
            if (!ps->kwonly.empty()) {
                key("kw_defaults");
                out += '[';
                for (std::size_t i = 0; i < ps->kwonly.size(); ++i) {
                    if (i) out += ',';
                    if (ps->kwonly[i]->default_value == nullptr) {
                        out += "None";
                    } else {
                        expr(ps->kwonly[i]->default_value);
                    }
                }
                out += ']';
            }
            if (ps->kwarg != nullptr) {
                key("kwarg");
                arg(ps->kwarg);
            }
            // Positional defaults go into one list without gaps, positional-only parameters first.
            // Python allows no parameter without a default after one that has it, so the list
            // belongs to the last parameters: for (a, /, b=1, c=2) its two entries are for b and
            // c.
            std::vector<const Expr*> defaults;
            for (const Parameter* p : ps->posonly) {
                if (p->default_value) defaults.push_back(p->default_value);
            }
            for (const Parameter* p : ps->args) {
                if (p->default_value) defaults.push_back(p->default_value);
            }
            if (!defaults.empty()) {
                key("defaults");
                out += '[';
                for (std::size_t i = 0; i < defaults.size(); ++i) {
                    if (i) out += ',';
                    expr(defaults[i]);
                }
                out += ']';
            }
        }
        close();
    }

    void type_params(NodeList<TypeParam> params) {
        list("type_params", params, [&](const TypeParam* p) {
            const char* kind = p->param_kind == TypeParamKind::TypeVar     ? "TypeVar"
                               : p->param_kind == TypeParamKind::ParamSpec ? "ParamSpec"
                                                                           : "TypeVarTuple";
            open(kind, &p->range);
            text("name", p->name.text);
            expr("bound", p->bound);
            expr("default_value", p->default_value);
            close();
        });
    }

    // An argument without a name writes just its value, because text drops the empty name.
    void keyword(const Keyword* k) {
        open("keyword", &k->range);
        text("arg", k->arg.text);
        expr("value", k->value);
        close();
    }

    // The parser keeps elif and else as a flat list, while the dump nests them: each elif becomes
    // an If inside the orelse of the one before. For if a, elif b, else, the orelse of a holds
    // If(b), and the else body is the orelse of that inner If.
    void elif_chain(NodeList<ElifElseClause> clauses, std::size_t from, std::uint32_t end) {
        if (from >= clauses.size()) return;
        const ElifElseClause* c = clauses[from];
        // A clause without a test is the else. Its body goes straight into the enclosing If and
        // the recursion ends.
        if (c->test == nullptr) {
            stmts("orelse", c->body);
            return;
        }
        key("orelse");
        out += '[';
        // A nested If starts at its own elif but ends where the complete statement ends, since the
        // clauses after it are part of it. That is why end is passed down unchanged.
        TextRange r{c->range.start, end};
        open("If", &r);
        expr("test", c->test);
        stmts("body", c->body);
        elif_chain(clauses, from + 1, end);
        close();
        out += ']';
    }

    // Writes one statement. Each case opens exactly one node and leaves it open for the single
    // close after the switch.
    void stmt(const Stmt* s) {
        const TextRange* r = &s->range;
        switch (s->kind) {
            case NodeKind::FunctionDef: {
                auto* n = static_cast<const FunctionDef*>(s);
                // The node's position begins at def_start instead of the statement's own start,
                // and the decorators are written in a list of their own. ClassDef does the same.
                TextRange own{n->def_start, n->range.end};
                open(n->is_async ? "AsyncFunctionDef" : "FunctionDef", &own);
                text("name", n->name.text);
                // arguments writes no field name itself, so it is put in here.
                key("args");
                arguments(n->parameters);
                stmts("body", n->body);
                exprs("decorator_list", n->decorators);
                expr("returns", n->returns);
                type_params(n->type_params);
                break;
            }
            case NodeKind::ClassDef: {
                auto* n = static_cast<const ClassDef*>(s);
                TextRange own{n->def_start, n->range.end};
                open("ClassDef", &own);
                text("name", n->name.text);
                exprs("bases", n->bases);
                list("keywords", n->keywords, [&](const Keyword* k) { keyword(k); });
                stmts("body", n->body);
                exprs("decorator_list", n->decorators);
                type_params(n->type_params);
                break;
            }
            case NodeKind::Return:
                open("Return", r);
                expr("value", static_cast<const Return*>(s)->value);
                break;
            case NodeKind::Delete:
                open("Delete", r);
                exprs("targets", static_cast<const Delete*>(s)->targets);
                break;
            case NodeKind::Assign: {
                auto* n = static_cast<const Assign*>(s);
                open("Assign", r);
                exprs("targets", n->targets);
                expr("value", n->value);
                break;
            }
            case NodeKind::AugAssign: {
                auto* n = static_cast<const AugAssign*>(s);
                open("AugAssign", r);
                expr("target", n->target);
                raw("op", operator_name(n->op));
                expr("value", n->value);
                break;
            }
            case NodeKind::AnnAssign: {
                auto* n = static_cast<const AnnAssign*>(s);
                open("AnnAssign", r);
                expr("target", n->target);
                expr("annotation", n->annotation);
                expr("value", n->value);
                // Written as 1 or 0 in both cases, so a false value does not vanish from the dump.
                raw("simple", n->simple ? "1" : "0");
                break;
            }
            case NodeKind::TypeAlias: {
                auto* n = static_cast<const TypeAlias*>(s);
                open("TypeAlias", r);
                expr("name", n->name);
                type_params(n->type_params);
                expr("value", n->value);
                break;
            }
            case NodeKind::For: {
                auto* n = static_cast<const For*>(s);
                open(n->is_async ? "AsyncFor" : "For", r);
                expr("target", n->target);
                expr("iter", n->iter);
                stmts("body", n->body);
                stmts("orelse", n->orelse);
                break;
            }
            case NodeKind::While: {
                auto* n = static_cast<const While*>(s);
                open("While", r);
                expr("test", n->test);
                stmts("body", n->body);
                stmts("orelse", n->orelse);
                break;
            }
            case NodeKind::If: {
                auto* n = static_cast<const If*>(s);
                open("If", r);
                expr("test", n->test);
                stmts("body", n->body);
                // Starts at the first clause; with no clauses it writes nothing, and the If has no
                // orelse.
                elif_chain(n->elif_else_clauses, 0, n->range.end);
                break;
            }
            case NodeKind::With: {
                auto* n = static_cast<const With*>(s);
                open(n->is_async ? "AsyncWith" : "With", r);
                list("items", n->items, [&](const WithItem* item) {
                    // This node carries no position, and neither do match_case, comprehension and
                    // arguments.
                    open("withitem", nullptr);
                    expr("context_expr", item->context_expr);
                    expr("optional_vars", item->optional_vars);
                    close();
                });
                stmts("body", n->body);
                break;
            }
            case NodeKind::Match: {
                auto* n = static_cast<const Match*>(s);
                open("Match", r);
                expr("subject", n->subject);
                list("cases", n->cases, [&](const MatchCase* c) {
                    open("match_case", nullptr);
                    // pattern has no overload that takes a field name, so the key is written
                    // first.
                    key("pattern");
                    pattern(c->pattern);
                    expr("guard", c->guard);
                    stmts("body", c->body);
                    close();
                });
                break;
            }
            case NodeKind::Raise: {
                auto* n = static_cast<const Raise*>(s);
                open("Raise", r);
                expr("exc", n->exc);
                expr("cause", n->cause);
                break;
            }
            case NodeKind::Try: {
                auto* n = static_cast<const Try*>(s);
                open(n->is_star ? "TryStar" : "Try", r);
                stmts("body", n->body);
                list("handlers", n->handlers, [&](const ExceptHandler* h) {
                    open("ExceptHandler", &h->range);
                    expr("type", h->type);
                    text("name", h->name.text);
                    stmts("body", h->body);
                    close();
                });
                stmts("orelse", n->orelse);
                stmts("finalbody", n->finalbody);
                break;
            }
            case NodeKind::Assert: {
                auto* n = static_cast<const Assert*>(s);
                open("Assert", r);
                expr("test", n->test);
                expr("msg", n->msg);
                break;
            }
            case NodeKind::Import:
                open("Import", r);
                aliases(static_cast<const Import*>(s)->names);
                break;
            case NodeKind::ImportFrom: {
                auto* n = static_cast<const ImportFrom*>(s);
                open("ImportFrom", r);
                // Disappears for "from . import x", which has no module name. The level below is
                // written even when it is 0, so the two import forms can be told apart.
                text("module", n->module.text);
                aliases(n->names);
                raw("level", fmt::format("{}", n->level));
                break;
            }
            case NodeKind::Global:
                open("Global", r);
                names("names", static_cast<const Global*>(s)->names);
                break;
            case NodeKind::Nonlocal:
                open("Nonlocal", r);
                names("names", static_cast<const Nonlocal*>(s)->names);
                break;
            case NodeKind::ExprStmt:
                open("Expr", r);
                expr("value", static_cast<const ExprStmt*>(s)->value);
                break;
            case NodeKind::Pass: open("Pass", r); break;
            case NodeKind::Break: open("Break", r); break;
            case NodeKind::Continue: open("Continue", r); break;
            // A kind without a case of its own shows up as a visible marker with its position, and
            // the walk goes on without its children.
            default: open("UnknownStatement", r); break;
        }
        close();
    }

    void aliases(NodeList<Alias> items) {
        list("names", items, [&](const Alias* a) {
            open("alias", &a->range);
            text("name", a->name.text);
            text("asname", a->asname.text);
            close();
        });
    }

    // Writes a complete node, including the close. The callers in expr must therefore return
    // instead of breaking to the shared close. They put a letter before the value to keep types
    // apart: the string "1" gives s31 and the integer 1 gives i1.
    void constant(const TextRange* r, const std::string& value, bool u = false) {
        open("Constant", r);
        raw("value", value);
        if (u) raw("kind", "u");
        close();
    }

    void comprehensions(NodeList<Comprehension> gens) {
        list("generators", gens, [&](const Comprehension* c) {
            open("comprehension", nullptr);
            expr("target", c->target);
            expr("iter", c->iter);
            exprs("ifs", c->ifs);
            // A plain flag on the generator, because an async comprehension has no node name of
            // its own here, unlike AsyncFor and AsyncWith.
            raw("is_async", c->is_async ? "1" : "0");
            close();
        });
    }

    // The values of a JoinedStr: literal runs merged, empty runs dropped.
    void joined_values(std::span<const Node* const> elements_or_parts) {
        std::vector<const Node*> items;
        // Literal text waits here until a replacement field or the end of the string forces it
        // out. That is how neighbouring runs become one Constant.
        std::string pending;
        // Tells whether a value has been written at this level. The commas depend on it and not on
        // first_, because these values are list items and not fields.
        bool any = false;
        auto flush = [&] {
            if (pending.empty()) return;
            if (any) out += ',';
            any = true;
            out += "Constant(value=s" + hex(pending) + ")";
            pending.clear();
        };
        auto element = [&](const Node* el) {
            if (el->kind == NodeKind::InterpolatedLiteral) {
                pending += static_cast<const InterpolatedLiteral*>(el)->value;
                return;
            }
            auto* i = static_cast<const Interpolation*>(el);
            // The debug text of a field like {y=} is added to the literal text before it, so
            // f"x{y=}" gives one constant for both pieces and then the field.
            if (i->has_debug) pending += debug_text(i->debug_text);
            // Pending text has to be written before the field, or the values would come out in the
            // wrong order.
            flush();
            if (any) out += ',';
            any = true;
            // An explicit conversion wins. A debug field without a format spec defaults to 'r',
            // printed as its character code 114, and anything else gives -1.
            int conversion = i->conversion != 0                            ? i->conversion
                             : (i->has_debug && i->format_spec == nullptr) ? 'r'
                                                                           : -1;
            out += "FormattedValue(value=";
            if (legacy_fstrings_ && i->expression->kind == NodeKind::Tuple && !i->expression->parenthesized()) {
                // Works on a local copy, so the parsed tree stays unchanged. A bare tuple from 5
                // to 9 is printed as 4 to 10; one already in parentheses keeps its range.
                Tuple widened = *static_cast<const Tuple*>(i->expression);
                widened.range = {widened.range.start - 1, widened.range.end + 1};
                expr(&widened);
            } else {
                expr(i->expression);
            }
            out += fmt::format(",conversion={}", conversion);
            if (i->format_spec != nullptr) {
                out += ",format_spec=JoinedStr(";
                if (!i->format_spec->elements.empty()) {
                    // The size is remembered before the field name and again after the opening
                    // bracket, to find out below whether the nested call wrote anything.
                    std::size_t before = out.size();
                    out += "values=[";
                    std::size_t inner = out.size();
                    // The nested call has its own pending text and comma flag, so a format spec
                    // cannot mix its text with the string around it.
                    joined_values(i->format_spec->elements);
                    if (out.size() == inner) {
                        // Nothing came out, for example because the literals were empty, so the
                        // field name and bracket are cut off again and JoinedStr() remains.
                        out.resize(before);
                    } else {
                        out += ']';
                    }
                }
                out += ')';
            }
            out += ')';
        };
        // The parts of implicitly joined strings share one pending buffer, so "a" f"b{x}" starts
        // with one constant for ab.
        for (const Node* n : elements_or_parts) {
            switch (n->kind) {
                case NodeKind::StringPart: pending += static_cast<const StringPart*>(n)->value; break;
                case NodeKind::FStringPart:
                    for (const Node* el : static_cast<const FStringPart*>(n)->elements) element(el);
                    break;
                case NodeKind::TStringPart:
                    for (const Node* el : static_cast<const TStringPart*>(n)->elements) element(el);
                    break;
                // Reached for the elements of a format spec, which are passed in directly and not
                // wrapped in a string part.
                default: element(n); break;
            }
        }
        // Writes the literal text after the last field, which no later field would flush.
        flush();
    }

    // Writes one expression node. Most cases open a node and break to the shared close at the end;
    // the literal cases return early, because constant has already closed theirs.
    void expr(const Expr* e) {
        const TextRange* r = &e->range;
        switch (e->kind) {
            case NodeKind::BoolOp: {
                auto* n = static_cast<const BoolOp*>(e);
                open("BoolOp", r);
                raw("op", n->op == BoolOperator::And ? "And" : "Or");
                exprs("values", n->values);
                break;
            }
            case NodeKind::NamedExpr: {
                auto* n = static_cast<const NamedExpr*>(e);
                open("NamedExpr", r);
                expr("target", n->target);
                expr("value", n->value);
                break;
            }
            case NodeKind::BinOp: {
                auto* n = static_cast<const BinOp*>(e);
                open("BinOp", r);
                expr("left", n->left);
                raw("op", operator_name(n->op));
                expr("right", n->right);
                break;
            }
            case NodeKind::UnaryOp: {
                auto* n = static_cast<const UnaryOp*>(e);
                open("UnaryOp", r);
                raw("op", unary_name(n->op));
                expr("operand", n->operand);
                break;
            }
            case NodeKind::Lambda: {
                auto* n = static_cast<const Lambda*>(e);
                open("Lambda", r);
                key("args");
                arguments(n->parameters);
                expr("body", n->body);
                break;
            }
            case NodeKind::IfExp: {
                auto* n = static_cast<const IfExp*>(e);
                open("IfExp", r);
                expr("test", n->test);
                expr("body", n->body);
                expr("orelse", n->orelse);
                break;
            }
            case NodeKind::Dict: {
                auto* n = static_cast<const Dict*>(e);
                open("Dict", r);
                // A null key is printed as None by list, so keys and values keep the same length
                // and still pair up by index.
                exprs("keys", n->keys);
                exprs("values", n->values);
                break;
            }
            case NodeKind::Set:
                open("Set", r);
                exprs("elts", static_cast<const Set*>(e)->elts);
                break;
            case NodeKind::ListComp: {
                auto* n = static_cast<const ListComp*>(e);
                open("ListComp", r);
                expr("elt", n->elt);
                comprehensions(n->generators);
                break;
            }
            case NodeKind::SetComp: {
                auto* n = static_cast<const SetComp*>(e);
                open("SetComp", r);
                expr("elt", n->elt);
                comprehensions(n->generators);
                break;
            }
            case NodeKind::GeneratorExp: {
                auto* n = static_cast<const GeneratorExp*>(e);
                open("GeneratorExp", r);
                expr("elt", n->elt);
                comprehensions(n->generators);
                break;
            }
            case NodeKind::DictComp: {
                auto* n = static_cast<const DictComp*>(e);
                open("DictComp", r);
                expr("key", n->key);
                expr("value", n->value);
                comprehensions(n->generators);
                break;
            }
            case NodeKind::Await:
                open("Await", r);
                expr("value", static_cast<const Await*>(e)->value);
                break;
            case NodeKind::Yield:
                open("Yield", r);
                expr("value", static_cast<const Yield*>(e)->value);
                break;
            case NodeKind::YieldFrom:
                open("YieldFrom", r);
                expr("value", static_cast<const YieldFrom*>(e)->value);
                break;
            case NodeKind::Compare: {
                auto* n = static_cast<const Compare*>(e);
                open("Compare", r);
                expr("left", n->left);
                // The operators are enum values and not nodes, so the list is written by hand. A
                // chain a < b < c gives left a, ops Lt,Lt and comparators b,c.
                key("ops");
                out += '[';
                for (std::size_t i = 0; i < n->ops.size(); ++i) {
                    if (i) out += ',';
                    out += compare_name(n->ops[i]);
                }
                out += ']';
                exprs("comparators", n->comparators);
                break;
            }
            case NodeKind::Call: {
                auto* n = static_cast<const Call*>(e);
                open("Call", r);
                expr("func", n->func);
                exprs("args", n->args);
                list("keywords", n->keywords, [&](const Keyword* k) { keyword(k); });
                break;
            }
            case NodeKind::FString:
            case NodeKind::TString: {
                auto parts = e->kind == NodeKind::FString ? static_cast<const FString*>(e)->parts
                                                          : static_cast<const TString*>(e)->parts;
                open(e->kind == NodeKind::FString ? "JoinedStr" : "TemplateStr", r);
                // Remembers the length so that the field can be taken back if no value is written,
                // as happens with an empty f"".
                std::size_t before = out.size();
                key("values");
                out += '[';
                std::size_t inner = out.size();
                joined_values(std::span<const Node* const>(parts.data(), parts.size()));
                if (out.size() == inner) {
                    out.resize(before);
                    // key has already cleared the flag, so cutting the text alone is not enough:
                    // the node must again count as having no fields.
                    first_.back() = true;
                } else {
                    out += ']';
                }
                break;
            }
            case NodeKind::StringLiteral: {
                auto* n = static_cast<const StringLiteral*>(e);
                // The u marker is taken from the first part alone, so u"a" "b" has it and "a" u"b"
                // does not. The value is the text of the joined literal.
                constant(r, "s" + hex(n->value), !n->parts.empty() && (n->parts[0]->string_flags & kStringUnicode));
                return;
            }
            case NodeKind::BytesLiteral: constant(r, "b" + hex(static_cast<const BytesLiteral*>(e)->value)); return;
            case NodeKind::NumberLiteral: {
                auto* n = static_cast<const NumberLiteral*>(e);
                switch (n->number_kind) {
                    // Integers are printed from their stored text and not from a machine number,
                    // so their size is not limited here.
                    case NumberKind::Int: constant(r, "i" + std::string(n->int_value)); break;
                    case NumberKind::Float: constant(r, "f" + double_hex(n->float_value)); break;
                    // A complex literal in Python source has just an imaginary part, so one double
                    // is enough.
                    case NumberKind::Complex: constant(r, "c" + double_hex(n->float_value)); break;
                }
                return;
            }
            case NodeKind::BooleanLiteral:
                constant(r, static_cast<const BooleanLiteral*>(e)->value ? "True" : "False");
                return;
            case NodeKind::NoneLiteral: constant(r, "None"); return;
            case NodeKind::EllipsisLiteral: constant(r, "..."); return;
            case NodeKind::Attribute: {
                auto* n = static_cast<const Attribute*>(e);
                open("Attribute", r);
                expr("value", n->value);
                text("attr", n->attr.text);
                raw("ctx", context_name(n->ctx));
                break;
            }
            case NodeKind::Subscript: {
                auto* n = static_cast<const Subscript*>(e);
                open("Subscript", r);
                expr("value", n->value);
                expr("slice", n->slice);
                raw("ctx", context_name(n->ctx));
                break;
            }
            case NodeKind::Starred: {
                auto* n = static_cast<const Starred*>(e);
                open("Starred", r);
                expr("value", n->value);
                raw("ctx", context_name(n->ctx));
                break;
            }
            case NodeKind::Name: {
                auto* n = static_cast<const Name*>(e);
                open("Name", r);
                text("id", n->id);
                raw("ctx", context_name(n->ctx));
                break;
            }
            case NodeKind::List: {
                auto* n = static_cast<const List*>(e);
                open("List", r);
                exprs("elts", n->elts);
                raw("ctx", context_name(n->ctx));
                break;
            }
            case NodeKind::Tuple: {
                auto* n = static_cast<const Tuple*>(e);
                open("Tuple", r);
                exprs("elts", n->elts);
                raw("ctx", context_name(n->ctx));
                break;
            }
            case NodeKind::Slice: {
                auto* n = static_cast<const Slice*>(e);
                open("Slice", r);
                expr("lower", n->lower);
                expr("upper", n->upper);
                expr("step", n->step);
                break;
            }
            // An expression kind not handled above is marked in the output instead of ending the
            // dump.
            default: open("UnknownExpression", r); break;
        }
        close();
    }

    // Writes one match pattern in the same way as stmt: one open per case and one close after the
    // switch. Nested patterns come back here through patterns or a direct call.
    void pattern(const Pattern* p) {
        const TextRange* r = &p->range;
        switch (p->kind) {
            case NodeKind::MatchValue:
                open("MatchValue", r);
                expr("value", static_cast<const MatchValue*>(p)->value);
                break;
            case NodeKind::MatchSingleton: {
                auto v = static_cast<const MatchSingleton*>(p)->value;
                open("MatchSingleton", r);
                raw("value", v == Singleton::None ? "None" : v == Singleton::True ? "True" : "False");
                break;
            }
            case NodeKind::MatchSequence:
                open("MatchSequence", r);
                patterns("patterns", static_cast<const MatchSequence*>(p)->patterns);
                break;
            case NodeKind::MatchMapping: {
                auto* n = static_cast<const MatchMapping*>(p);
                open("MatchMapping", r);
                exprs("keys", n->keys);
                patterns("patterns", n->patterns);
                // Left out when the mapping pattern has no ** capture.
                text("rest", n->rest.text);
                break;
            }
            case NodeKind::MatchClass: {
                auto* n = static_cast<const MatchClass*>(p);
                open("MatchClass", r);
                expr("cls", n->cls);
                patterns("patterns", n->patterns);
                // Keyword patterns are stored as pairs but written as two lists that match by
                // index: Point(x=0, y=1) gives the names x,y and then the patterns for 0 and 1.
                // Without keywords neither field appears.
                if (!n->keywords.empty()) {
                    key("kwd_attrs");
                    out += '[';
                    for (std::size_t i = 0; i < n->keywords.size(); ++i) {
                        if (i) out += ',';
                        out += n->keywords[i]->attr.text;
                    }
                    out += ']';
                    key("kwd_patterns");
                    out += '[';
                    for (std::size_t i = 0; i < n->keywords.size(); ++i) {
                        if (i) out += ',';
                        pattern(n->keywords[i]->pattern);
                    }
                    out += ']';
                }
                break;
            }
            case NodeKind::MatchStar:
                open("MatchStar", r);
                text("name", static_cast<const MatchStar*>(p)->name.text);
                break;
            case NodeKind::MatchAs: {
                auto* n = static_cast<const MatchAs*>(p);
                open("MatchAs", r);
                // A plain capture has no inner pattern and writes just its name. With no name
                // either, the node is left with nothing but its position.
                if (n->pattern != nullptr) {
                    key("pattern");
                    pattern(n->pattern);
                }
                text("name", n->name.text);
                break;
            }
            case NodeKind::MatchOr:
                open("MatchOr", r);
                patterns("patterns", static_cast<const MatchOr*>(p)->patterns);
                break;
            default: open("UnknownPattern", r); break;
        }
        close();
    }

    void patterns(std::string_view field, NodeList<Pattern> items) {
        list(field, items, [&](const Pattern* p) { pattern(p); });
    }
};

}  // namespace

// Returns "OK " followed by the tree, or "ERROR line:column message" if the source does not parse,
// so a caller can compare both outcomes as text.
std::string dump_source(std::string_view source, PythonVersion target) {
    auto parsed = parse_python_module(source, target);
    if (!parsed) {
        return fmt::format("ERROR {}:{} {}", parsed.error().line, parsed.error().column, parsed.error().message);
    }
    // The target version also decides how bare tuples in replacement fields are positioned: 3.11
    // takes the legacy form and 3.12 does not.
    Dumper dumper(source, target < PythonVersion{3, 12});
    // Has to come before the walk. The tokens belong to parsed, which lives until this function
    // returns.
    dumper.set_tokens(parsed->tokens);
    dumper.out = "OK ";
    dumper.module(parsed->body);
    // The move is written out because out is a member of a local object, which return would
    // otherwise copy.
    return std::move(dumper.out);
}

}  // namespace quorv::tests
