#pragma once
// The two parse operations the rest of the system uses for Python text, the
// syntax-error record they return and the line index that turns byte offsets
// into positions.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/syntax/parser.hpp"

namespace quorv::python::syntax {

struct PythonSyntaxError {
    std::string message;
    std::uint32_t line = 1;    // 1-based
    std::uint32_t column = 0;  // 0-based, in bytes
    friend bool operator==(const PythonSyntaxError&, const PythonSyntaxError&) = default;
};

// 0, then the offset after every "\n" of the text.
std::vector<std::size_t> line_starts(std::string_view text);

struct LinePosition {
    std::uint32_t line = 1;
    std::uint32_t column = 0;
};

struct LineIndex {
    std::vector<std::size_t> line_starts;
    std::size_t text_length = 0;

    static LineIndex of(std::string_view text) { return {syntax::line_starts(text), text.size()}; }
    // The offset is clamped to the text; line and column saturate at 2^32-1.
    LinePosition position(std::size_t offset) const;
};

// The first error of a parse (parse errors, then unsupported syntax, sorted
// by offset and message), or nothing.
std::optional<PythonSyntaxError> report_first_syntax_error(const ParsedModule& parsed, std::string_view source);

// `source` must outlive the returned module, whose names may point into it.
std::expected<ParsedModule, PythonSyntaxError> parse_python_module(std::string_view source, PythonVersion version);
std::expected<ParsedModule, PythonSyntaxError> parse_python_expression(std::string_view source, PythonVersion version);

}  // namespace quorv::python::syntax
