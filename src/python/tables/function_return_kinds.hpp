#pragma once
// What each function's return annotation declares about its result, the
// annotation as text, and whether its own body returns a value or yields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"
#include "python/syntax/parser.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct FunctionReturnKind {
    std::string name;
    // "missing", "none", "bool", "type-guard", "type-is", "iterator",
    // "generator", "async-iterator", "async-generator" or "other".
    std::string kind;
    // Absent when the annotation cannot be rendered; "missing" without one.
    std::optional<std::string> annotation;
    // The first `return` with a value other than None.
    std::optional<SourcePosition> return_position;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // Outside nested definitions and lambdas.
    bool yields = false;
    friend bool operator==(const FunctionReturnKind&, const FunctionReturnKind&) = default;
};

// Ordered by the start of each definition.
std::vector<FunctionReturnKind> extract_return_kinds(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                                     std::string_view source, syntax::PythonVersion version);

struct ReturnAnnotation {
    std::string kind;
    std::optional<std::string> annotation;
};

// A string annotation is parsed as an expression for `version` and keeps its
// text as written inside the quotes.
ReturnAnnotation classify_return_annotation(const syntax::Expr* annotation, syntax::PythonVersion version);

// Never "missing".
std::string classify_annotation_expression(const syntax::Expr& expression);

struct ReturnScan {
    // Start offset of the first `return` with a value other than None.
    std::optional<std::uint32_t> return_offset;
    bool yields = false;
};

// Nested function and class definitions and lambdas are not entered.
ReturnScan scan_function_returns(SyntaxNodeRef node);

// The table of `facts`, computed on the first request.
const std::vector<FunctionReturnKind>& function_return_kinds(const PythonModuleFacts& facts);

}  // namespace quorv::python
