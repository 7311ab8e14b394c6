/*
 * Turns a literal expression into a kind word, a variant value and the caller's index. The
 * dispatch is on the node kind: strings are cut from the source as written, while bytes, numbers
 * and booleans take their value from the parser's node.
 */
#include "python/navigation/literals.hpp"

namespace quorv::python {
namespace {

using namespace syntax;

// UTF-8 continuation bytes look like 10xxxxxx, so the mask gives 0x80 only inside a character: in
// "é" (C3 A9) offset 0 passes and offset 1 fails. The end of the text is a boundary and is
// answered before the byte is read.
bool is_character_boundary(std::string_view text, std::size_t offset) {
    if (offset > text.size()) return false;
    if (offset == text.size()) return true;
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

std::optional<LiteralValue> string_source_text(std::string_view source, const Expr& expression) {
    std::size_t start = expression.start();
    std::size_t end = expression.end();
    // Must precede substr, which throws on a start past the end; a start above the end would also
    // wrap the unsigned length.
    if (start > end || !is_character_boundary(source, start) || !is_character_boundary(source, end)) {
        return std::nullopt;
    }
    return literal::Text{std::string(source.substr(start, end - start))};
}

LiteralValue bytes_value(const BytesLiteral& literal) {
    return literal::Bytes{std::vector<std::uint8_t>(literal.value.begin(), literal.value.end())};
}

std::optional<ExpressionLiteral> number_literal(std::size_t index, const NumberLiteral& number) {
    switch (number.number_kind) {
        case NumberKind::Int:
            return ExpressionLiteral{"integer", literal::Integer{std::string(number.int_value)}, index};
        case NumberKind::Float: return ExpressionLiteral{"float", literal::Float{number.float_value}, index};
        // Python writes only the imaginary part as a literal: 3j becomes real 0.0, imaginary 3.0.
        case NumberKind::Complex: return ExpressionLiteral{"complex", literal::Complex{0.0, number.float_value}, index};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ExpressionLiteral> literal_of_expression(std::string_view source, std::size_t index,
                                                       const Expr& expression) {
    switch (expression.kind) {
        case NodeKind::StringLiteral: {
            std::optional<LiteralValue> text = string_source_text(source, expression);
            if (!text) return std::nullopt;
            return ExpressionLiteral{"string", std::move(*text), index};
        }
        case NodeKind::BytesLiteral:
            return ExpressionLiteral{"bytes", bytes_value(static_cast<const BytesLiteral&>(expression)), index};
        case NodeKind::NumberLiteral: return number_literal(index, static_cast<const NumberLiteral&>(expression));
        case NodeKind::BooleanLiteral:
            return ExpressionLiteral{"boolean", literal::Boolean{static_cast<const BooleanLiteral&>(expression).value},
                                     index};
        case NodeKind::NoneLiteral: return ExpressionLiteral{"none", literal::NoValue{}, index};
        // Carries the same empty value as None, so only the kind word tells the two apart.
        case NodeKind::EllipsisLiteral: return ExpressionLiteral{"ellipsis", literal::NoValue{}, index};
        default: return std::nullopt;
    }
}

}  // namespace quorv::python
