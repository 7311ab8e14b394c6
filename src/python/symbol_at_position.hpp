#pragma once
// The function a source position lies in: the dotted path of the innermost
// function definition around it, through the enclosing classes and
// functions ("Service.run", "outer.inner"). Not cached: every call walks the
// module again, entering only the definitions that contain the position.

#include <cstdint>
#include <optional>
#include <string>

#include "python/line_index.hpp"
#include "python/module_facts.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

// `line` counts from 1, `column` is a byte offset within the line.
std::optional<std::string> symbol_at_position(const PythonModuleFacts& facts, std::uint32_t line, std::uint32_t column);

std::optional<std::string> find_symbol_at_position(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                                   std::uint32_t line, std::uint32_t column);

// At or after the statement's first byte (a definition's first decorator)
// and strictly before its end.
bool statement_contains_position(const syntax::Stmt& statement, const LineIndex& line_index, SourcePosition position);

}  // namespace quorv::python
