#pragma once

// The symbol names of a fault's position, which exceptions with symbols are
// matched against: the innermost Python function around it, or the
// innermost web declaration.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "configuration/project_rules/exception_symbols.hpp"
#include "model/check_result.hpp"
#include "python/module_facts.hpp"

namespace quorv::configuration {

// The dotted path of the innermost function definition around a position
// (line from 1, byte column), or nothing.
using PythonSymbolLookup = std::function<std::optional<std::string>(const python::PythonModuleFacts& facts,
                                                                    std::uint32_t line, std::uint32_t column)>;

// The declarations of one TypeScript or JavaScript module or Svelte
// component. `text` views the source file's text, whose offsets the spans
// count in; it must outlive the matching.
struct ScriptDeclarations {
    std::string_view text;
    std::vector<DeclarationSpan> declarations;
};

// What the analysis left of a source file: Python module facts, web
// declarations, or nothing usable.
using ExceptionAnalysis = std::variant<std::monostate, python::PythonModuleFactsHandle, ScriptDeclarations>;

struct ExceptionSourceFile {
    std::string repository_path;
    ExceptionAnalysis analysis;
};

// The one dotted path of the function around the fault; none without a
// line or outside every function.
std::vector<std::string> python_fault_symbols(const python::PythonModuleFacts& facts, const model::Fault& fault,
                                              const PythonSymbolLookup& lookup);

// The names of the smallest declaration span around the fault's byte
// offset; none when two different declarations of that size contain it.
// `line_starts` holds the offset of every line of `text`.
std::vector<std::string> declaration_fault_symbols(const ScriptDeclarations& script,
                                                   std::span<const std::size_t> line_starts, const model::Fault& fault);

}  // namespace quorv::configuration
