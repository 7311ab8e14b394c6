#pragma once
// The top-level functions of a module with whether they return a meaningful
// value, and the calls inside them whose results are thrown away, with where
// the called function comes from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct TopLevelFunction {
    std::string name;
    // A return annotation other than the no-value forms (None, NoReturn, Never).
    bool meaningful_return = false;
    friend bool operator==(const TopLevelFunction&, const TopLevelFunction&) = default;
};

struct DiscardedCall {
    // The name in the defining module: not the alias of a from-import.
    std::string name;
    // Absent for a top-level function of this module; otherwise the dotted
    // module text as the import wrote it.
    std::optional<std::string> module;
    std::uint32_t line = 1;  // the call statement's start
    std::uint32_t column = 0;
    friend bool operator==(const DiscardedCall&, const DiscardedCall&) = default;
};

struct TopLevelDefinitions {
    // Function definitions that are statements of the module body, in order.
    std::vector<TopLevelFunction> functions;
    std::vector<DiscardedCall> discarded_calls;
    friend bool operator==(const TopLevelDefinitions&, const TopLevelDefinitions&) = default;
};

TopLevelDefinitions extract_top_level_definitions(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                                  std::string_view source);

// Nothing for a statement that is not a function definition.
std::optional<TopLevelFunction> describe_top_level_function(const syntax::Stmt& statement);

// The table of `facts`, computed on the first request.
const TopLevelDefinitions& top_level_definitions(const PythonModuleFacts& facts);

}  // namespace quorv::python
