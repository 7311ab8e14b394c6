/*
 * Turns the expression tree of a type annotation back into Python text by recursive descent. Each
 * entry point creates a fresh Renderer, whose render call checks for null and depth and then
 * dispatches on the node kind; the helpers for compound kinds call back into render for their
 * operands. Failure travels up as an empty optional, so one operand without text leaves the whole
 * expression without text. The required precedence handed down is read only by binary operations,
 * which compare it with their own to decide on parentheses.
 */
#include "python/expression_rendering.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "python/navigation/syntax_node_ref.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// A higher precedence binds tighter. The numbers count only in relation to each other and to the 0
// that is passed where an operation may stand without parentheses.
struct BinaryOperatorText {
    std::string_view symbol;
    std::uint8_t precedence;
};

BinaryOperatorText binary_operator_text(Operator op) {
    switch (op) {
        case Operator::BitOr: return {"|", 1};
        case Operator::BitXor: return {"^", 2};
        case Operator::BitAnd: return {"&", 3};
        case Operator::LShift: return {"<<", 4};
        case Operator::RShift: return {">>", 4};
        case Operator::Add: return {"+", 5};
        case Operator::Sub: return {"-", 5};
        case Operator::Mult: return {"*", 6};
        case Operator::MatMult: return {"@", 6};
        case Operator::Div: return {"/", 6};
        case Operator::Mod: return {"%", 6};
        case Operator::FloorDiv: return {"//", 6};
        case Operator::Pow: return {"**", 7};
    }
    return {"?", 0};
}

// Attribute, subscript and call render only on top of these.
bool is_primary(const Expr* expression) {
    // A missing operand counts as not primary, so callers can pass child pointers unchecked.
    if (expression == nullptr) return false;
    switch (expression->kind) {
        case NodeKind::Name:
        case NodeKind::Attribute:
        case NodeKind::Subscript:
        case NodeKind::Call: return true;
        // Refuses some forms Python accepts, such as a string before a dot. A number would not
        // even read back: in 1.x the point belongs to the number.
        default: return false;
    }
}

// Accepts zero and magnitudes from 0.0001 up to, but not including, 1e16, the span in which
// Python's own repr uses no exponent. So 0.00005 and 1e16 have no text.
bool is_renderable_float(double value) {
    // Zero needs its own test because it would fail the lower bound below.
    if (value == 0) return true;
    const double magnitude = std::fabs(value);
    return std::isfinite(value) && magnitude >= 0.0001 && magnitude < 1e16;
}

// The shortest text that reads back as the same value, never in exponent form.
std::string shortest_fixed(double value) {
    // Callers test the value with is_renderable_float first, which keeps the text well inside the
    // buffer: at most 17 significant digits plus a sign, a point and a few zeros.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc{}) return {};
    // to_chars writes no terminating null, so the length has to come from the end pointer.
    return std::string(buffer, end);
}

// Picks quotes as Python's repr does: single ones, unless the value holds a single quote and no
// double quote. So it's comes out as "it's", while a value with both kinds stays in single quotes
// and has its single quotes escaped.
std::optional<std::string> render_string(std::string_view value) {
    const bool has_single = value.find('\'') != std::string_view::npos;
    const bool has_double = value.find('"') != std::string_view::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string text(1, quote);
    for (char raw : value) {
        // Plain char may be signed; bytes from 128 up would then be negative and fall into the
        // control character branch instead of being refused.
        const auto c = static_cast<unsigned char>(raw);
        if (c == '\t') {
            text += "\\t";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (c == static_cast<unsigned char>(quote)) {
            text += '\\';
            text += quote;
        } else if (c < 32 || c == 127) {
            // Two hex digits with a leading zero, so byte 7 becomes \x07 and byte 127 becomes
            // \x7f.
            text += fmt::format("\\x{:02x}", c);
        } else if (c > 126) {
            // Only bytes from 128 up arrive here, since 127 was taken above. A single one leaves
            // the whole string without text.
            return std::nullopt;
        } else {
            text += raw;
        }
    }
    text += quote;
    return text;
}

std::optional<std::string> render_number(const NumberLiteral& number) {
    switch (number.number_kind) {
        // Integers are copied without passing through a numeric type, so their size has no limit
        // here.
        case NumberKind::Int: return std::string(number.int_value);
        case NumberKind::Float: {
            if (!is_renderable_float(number.float_value)) return std::nullopt;
            std::string text = shortest_fixed(number.float_value);
            // The shortest text of a whole number has no point: 1.0 gives "1", which would read
            // back as an int.
            if (text.find('.') == std::string::npos) text += ".0";
            return text;
        }
        case NumberKind::Complex:
            // A literal's real part is always 0; only the imaginary part is held.
            if (!is_renderable_float(number.float_value)) return std::nullopt;
            // No ".0" is added, because the suffix alone marks the literal: an imaginary part of
            // 2.0 gives 2j.
            return shortest_fixed(number.float_value) + "j";
    }
    return std::nullopt;
}

class Renderer {
public:
    // The depth goes up before the dispatch and down after it, so it measures nesting and not the
    // number of nodes: a list with thousands of flat elements uses one level for each of them in
    // turn.
    std::optional<std::string> render(const Expr* expression, std::uint8_t required) {
        if (expression == nullptr || depth_ >= kMaxWalkDepth) return std::nullopt;
        ++depth_;
        std::optional<std::string> text = render_kind(*expression, required);
        --depth_;
        return text;
    }

    std::optional<std::string> list(NodeList<Expr> expressions) {
        std::optional<std::string> joined = joined_elements(expressions);
        if (joined && expressions.size() == 1) *joined += ',';
        return joined;
    }

private:
    std::optional<std::string> joined_elements(NodeList<Expr> expressions) {
        std::string text;
        for (const Expr* element : expressions) {
            // Commas already delimit an element, so a binary operation needs no parentheses there.
            std::optional<std::string> rendered = render(element, 0);
            if (!rendered) return std::nullopt;
            if (!text.empty()) text += ", ";
            text += *rendered;
        }
        return text;
    }

    std::optional<std::string> render_kind(const Expr& expression, std::uint8_t required) {
        switch (expression.kind) {
            case NodeKind::Name: return std::string(static_cast<const Name&>(expression).id);
            case NodeKind::Attribute: return attribute(static_cast<const Attribute&>(expression));
            case NodeKind::Subscript: return subscript(static_cast<const Subscript&>(expression));
            case NodeKind::Call: return call(static_cast<const Call&>(expression));
            // Python lets the star take a whole bitwise-or expression, so *a | b needs no
            // parentheses and precedence 0 is enough.
            case NodeKind::Starred: return prefixed("*", render(static_cast<const Starred&>(expression).value, 0));
            // Uses joined_elements and not list, because a one-element list needs no trailing
            // comma.
            case NodeKind::List: return wrapped("[", joined_elements(static_cast<const List&>(expression).elts), "]");
            case NodeKind::Tuple: return tuple(static_cast<const Tuple&>(expression));
            case NodeKind::BinOp: return binary(static_cast<const BinOp&>(expression), required);
            case NodeKind::NoneLiteral: return "None";
            case NodeKind::BooleanLiteral:
                return static_cast<const BooleanLiteral&>(expression).value ? "True" : "False";
            case NodeKind::EllipsisLiteral: return "...";
            case NodeKind::NumberLiteral: return render_number(static_cast<const NumberLiteral&>(expression));
            case NodeKind::StringLiteral: return render_string(static_cast<const StringLiteral&>(expression).value);
            default: return std::nullopt;
        }
    }

    static std::optional<std::string> prefixed(std::string_view prefix, std::optional<std::string> text) {
        if (!text) return std::nullopt;
        return std::string(prefix) + *text;
    }

    static std::optional<std::string> wrapped(std::string_view open, std::optional<std::string> text,
                                              std::string_view close) {
        if (!text) return std::nullopt;
        return fmt::format("{}{}{}", open, *text, close);
    }

    std::optional<std::string> attribute(const Attribute& attribute) {
        if (!is_primary(attribute.value)) return std::nullopt;
        // Precedence 0 is enough, since a primary is never a binary operation.
        std::optional<std::string> object = render(attribute.value, 0);
        if (!object) return std::nullopt;
        return fmt::format("{}.{}", *object, attribute.attr.text);
    }

    std::optional<std::string> subscript(const Subscript& subscript) {
        if (!is_primary(subscript.value)) return std::nullopt;
        std::optional<std::string> value = render(subscript.value, 0);
        if (!value) return std::nullopt;
        const auto* tuple_index = node_cast<Tuple>(subscript.slice);
        // A tuple index drops its parentheses, giving dict[str, int], and keeps the comma of a
        // single element, as in x[a,]. An empty tuple must go through render instead, which gives
        // tuple[()]; without parentheses the brackets would be empty.
        std::optional<std::string> index =
            tuple_index != nullptr && !tuple_index->elts.empty() ? list(tuple_index->elts) : render(subscript.slice, 0);
        if (!index) return std::nullopt;
        return fmt::format("{}[{}]", *value, *index);
    }

    std::optional<std::string> call(const Call& call) {
        if (!is_primary(call.func)) return std::nullopt;
        std::optional<std::string> callee = render(call.func, 0);
        std::optional<std::string> arguments = joined_elements(call.args);
        if (!callee || !arguments) return std::nullopt;
        std::string text = *arguments;
        // Keywords follow all positional arguments, whatever their order in the source: f(k=1, *a)
        // comes out as f(*a, k=1).
        for (const Keyword* keyword : call.keywords) {
            std::optional<std::string> value = keyword == nullptr ? std::nullopt : render(keyword->value, 0);
            if (!value) return std::nullopt;
            if (!text.empty()) text += ", ";
            // A keyword without a name is a ** unpacking.
            text +=
                keyword->arg.empty() ? fmt::format("**{}", *value) : fmt::format("{}={}", keyword->arg.text, *value);
        }
        return fmt::format("{}({})", *callee, text);
    }

    std::optional<std::string> tuple(const Tuple& tuple) {
        if (tuple.elts.empty()) return "()";
        // The comma from list is what makes (a,) a tuple; (a) would read back as plain a.
        return wrapped("(", list(tuple.elts), ")");
    }

    std::optional<std::string> binary(const BinOp& binary, std::uint8_t required) {
        const BinaryOperatorText op = binary_operator_text(binary.op);
        std::optional<std::string> left = render(binary.left, op.precedence);
        // The right operand must bind one step tighter than the operator. In a - (b - c) the inner
        // precedence 5 is below the required 6, so the parentheses stay; in a - b - c the left
        // operand requires only 5 and gets none.
        std::optional<std::string> right = render(binary.right, static_cast<std::uint8_t>(op.precedence + 1));
        if (!left || !right) return std::nullopt;
        std::string text = fmt::format("{} {} {}", *left, op.symbol, *right);
        if (op.precedence < required) return fmt::format("({})", text);
        return text;
    }

    // Annotation chains (a | b | c ..., a.b.c ...) are not bounded by the
    // parser's nesting limit, so the renderer bounds itself.
    std::size_t depth_ = 0;
};

}  // namespace

std::optional<std::string> render_expression(const Expr& expression, std::uint8_t required_precedence) {
    return Renderer{}.render(&expression, required_precedence);
}

std::optional<std::string> render_expression_list(NodeList<Expr> expressions) {
    // Tested here because list would return an empty string, not nothing, for an empty list.
    if (expressions.empty()) return std::nullopt;
    return Renderer{}.list(expressions);
}

}  // namespace quorv::python
