#pragma once
// Every class of a module with its base names, decorator names and methods.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct MethodDeclaration {
    std::string name;
    std::vector<std::string> decorators;
    std::string class_name;
    std::uint32_t class_line = 1;
    std::uint32_t class_column = 0;
    // After the decorators.
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    friend bool operator==(const MethodDeclaration&, const MethodDeclaration&) = default;
};

struct ClassDeclaration {
    std::string name;
    // The final name of each positional base that has one.
    std::vector<std::string> bases;
    std::vector<std::string> decorators;
    // The class body's own function definitions, in body order.
    std::vector<MethodDeclaration> methods;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    bool top_level = false;
    friend bool operator==(const ClassDeclaration&, const ClassDeclaration&) = default;
};

// Breadth-first: module-level classes first, then one level deeper, and so on.
std::vector<ClassDeclaration> extract_class_declarations(syntax::NodeList<syntax::Stmt> body,
                                                         const LineIndex& line_index, std::string_view source);

// The non-empty decorator name of each decorator, in order.
std::vector<std::string> decorator_names(syntax::NodeList<syntax::Expr> decorators);

// The final name of each positional base that has one, in order.
std::vector<std::string> class_base_names(const syntax::ClassDef& definition);

// The table of `facts`, computed on the first request.
const std::vector<ClassDeclaration>& class_declarations(const PythonModuleFacts& facts);

}  // namespace quorv::python
