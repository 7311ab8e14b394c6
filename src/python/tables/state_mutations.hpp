#pragma once
// Parameters that each function mutates (receivers excepted), at their
// first mutation, with whether the function also returns them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/navigation/syntax_node_ref.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct StateMutation {
    std::string function_name;
    // Never "self" or "cls".
    std::string name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    // The name occurs in the value of some `return` inside the function,
    // nested functions included.
    bool returned = false;
    bool dunder_method = false;
    // A decorator whose dotted name ends with ".setter".
    bool property_setter = false;
    friend bool operator==(const StateMutation&, const StateMutation&) = default;
};

// Per function (synchronous ones breadth-first, then asynchronous ones),
// each name once, at its first mutation in breadth-first order. A mutation
// in a nested function also counts for every enclosing function that has
// the name as a parameter.
std::vector<StateMutation> extract_state_mutations(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                                   std::string_view source);

// One of "add", "pop", "clear", "append", "extend", "insert", "remove",
// "update", "setdefault".
bool is_mutating_method_name(std::string_view name);

// The bare name under a chain of attribute accesses and subscripts
// (a.b[0].c gives a); nothing when the chain ends elsewhere.
std::optional<std::string_view> root_name(const syntax::Expr* expression);

// The table of `facts`, computed on the first request.
const std::vector<StateMutation>& state_mutations(const PythonModuleFacts& facts);

}  // namespace quorv::python
