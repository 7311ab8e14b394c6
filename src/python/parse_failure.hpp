#pragma once
// Why a Python source did not parse, in the words shown to users.

#include <optional>
#include <string>
#include <string_view>

#include "python/syntax/python_parse.hpp"

namespace quorv::python {

// "MESSAGE at line L, column C".
std::string syntax_error_text(const syntax::PythonSyntaxError& error);

// The error that makes `build_module_facts` give nothing, read the same way
// (after a leading byte order mark); nothing when the source parses.
std::optional<syntax::PythonSyntaxError> module_syntax_error(std::string_view source, syntax::PythonVersion version);

}  // namespace quorv::python
