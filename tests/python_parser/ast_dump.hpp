#pragma once
// Prints our syntax tree in the normalised form of dump_ast.py (CPython's tree).

#include <string>
#include <string_view>

#include "python/syntax/parser.hpp"

namespace quorv::tests {

// "OK <dump>" or "ERROR <line>:<col> <message>" for one source.
std::string dump_source(std::string_view source, python::syntax::PythonVersion target);

}  // namespace quorv::tests
