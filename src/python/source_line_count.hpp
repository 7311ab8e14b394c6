#pragma once
// The number of lines of a source, counted as Python's str.splitlines does.

#include <cstddef>
#include <string_view>

namespace quorv::python {

class PythonModuleFacts;

std::size_t source_line_count(std::string_view text);
std::size_t source_line_count(const PythonModuleFacts& facts);

}  // namespace quorv::python
