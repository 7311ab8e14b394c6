#pragma once
// The module-level dataclasses of a module: their annotated fields and
// whether they are frozen.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct DataclassDeclaration {
    std::string name;
    // Annotated assignments of the class body to a bare name, in body order.
    std::vector<std::string> fields;
    // The class statement, after its decorators.
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // The decorator call passes frozen=True.
    bool frozen = false;
    // The decorator is spelled exactly "dataclass", not a qualified name.
    bool plain_decorator = false;
    friend bool operator==(const DataclassDeclaration&, const DataclassDeclaration&) = default;
};

// Classes whose first decorator named "...dataclass" marks them; classes
// nested in functions, branches or other classes are left out.
std::vector<DataclassDeclaration> extract_dataclass_facts(syntax::NodeList<syntax::Stmt> body,
                                                          const LineIndex& line_index, std::string_view source);

// The table of `facts`, computed on the first request.
const std::vector<DataclassDeclaration>& dataclass_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
