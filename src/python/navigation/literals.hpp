#pragma once
// The value of a literal expression, as the rule-call facts record it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "python/syntax/ast.hpp"

namespace quorv::python {

namespace literal {
struct Text {
    std::string text;  // the literal as written, quotes and prefixes included
    friend bool operator==(const Text&, const Text&) = default;
};
struct Bytes {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};
struct Integer {
    std::string digits;  // decimal, any size
    friend bool operator==(const Integer&, const Integer&) = default;
};
struct Float {
    double value = 0;
    friend bool operator==(const Float&, const Float&) = default;
};
struct Complex {
    double real = 0;
    double imaginary = 0;
    friend bool operator==(const Complex&, const Complex&) = default;
};
struct Boolean {
    bool value = false;
    friend bool operator==(const Boolean&, const Boolean&) = default;
};
struct NoValue {
    friend bool operator==(const NoValue&, const NoValue&) = default;
};
}  // namespace literal

using LiteralValue = std::variant<literal::Text, literal::Bytes, literal::Integer, literal::Float, literal::Complex,
                                  literal::Boolean, literal::NoValue>;

struct ExpressionLiteral {
    std::string kind;  // "string", "bytes", "integer", "float", "complex", "boolean", "none", "ellipsis"
    LiteralValue value;
    std::size_t index = 0;  // numbered by the caller
    friend bool operator==(const ExpressionLiteral&, const ExpressionLiteral&) = default;
};

// Nothing for an expression that is not a literal, and for a string whose
// range does not cut the source at character boundaries.
std::optional<ExpressionLiteral> literal_of_expression(std::string_view source, std::size_t index,
                                                       const syntax::Expr& expression);

}  // namespace quorv::python
