#pragma once
// The places where a module lacks a type annotation the annotation rules ask
// for: parameters, return types, first bindings of locals, module variables
// and class attributes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct NamedPosition {
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    friend bool operator==(const NamedPosition&, const NamedPosition&) = default;
};

struct LocalBinding {
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // The only target of a plain assignment of a (signed) scalar literal.
    bool scalar_literal = false;
    friend bool operator==(const LocalBinding&, const LocalBinding&) = default;
};

struct AnnotationFacts {
    std::vector<NamedPosition> unannotated_parameters;
    std::vector<NamedPosition> missing_return_annotations;
    std::vector<LocalBinding> unannotated_locals;
    std::vector<NamedPosition> module_variables;
    std::vector<NamedPosition> class_attributes;
};

AnnotationFacts extract_annotation_facts(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                         std::string_view source);

// Positional-only, ordinary and keyword-only parameters, then *args, then **kwargs.
std::vector<const syntax::Parameter*> list_parameters(const syntax::FunctionDef& function);

// The table of `facts`, computed on the first request.
const AnnotationFacts& annotation_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
