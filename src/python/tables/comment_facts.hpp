#pragma once
// Every comment of a module with its text and position.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/syntax/parser.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct CommentFact {
    std::string text;  // from the "#", trimmed of Unicode white space
    std::uint32_t line = 1;
    std::uint32_t column = 0;  // in characters, not bytes
    friend bool operator==(const CommentFact&, const CommentFact&) = default;
};

std::vector<CommentFact> extract_comment_facts(const syntax::ParsedModule& parsed, std::string_view source,
                                               const LineIndex& line_index);

// The table of `facts`, computed on the first request.
const std::vector<CommentFact>& comment_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
