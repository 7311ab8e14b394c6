#pragma once
// Where a test module holds top-level statements that a test module, a
// scenario model module or a test package __init__.py may not contain.

#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct TestModuleLayout {
    // Neither imports, nor string statements, nor dataclass declarations.
    std::vector<SourcePosition> other_statements;
    // Top-level functions whose name does not begin with "test_".
    std::vector<SourcePosition> non_test_functions;
    // Assignments to a "_" name after the first top-level test function.
    std::vector<SourcePosition> late_private_constants;
    // No statement, or a single string statement.
    bool is_empty_or_docstring_only = false;
    friend bool operator==(const TestModuleLayout&, const TestModuleLayout&) = default;
};

TestModuleLayout extract_test_module_layout(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                            std::string_view source);

// At least five bytes and beginning with "test_".
bool is_test_function_name(std::string_view name);

// The table of `facts`, computed on the first request.
const TestModuleLayout& test_module_layout(const PythonModuleFacts& facts);

}  // namespace quorv::python
