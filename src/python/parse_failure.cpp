/*
 * Parses a source again just to obtain its syntax error, and words such an error as one line.
 */
#include "python/parse_failure.hpp"

#include <fmt/format.h>

namespace quorv::python {

std::string syntax_error_text(const syntax::PythonSyntaxError& error) {
    return fmt::format("{} at line {}, column {}", error.message, error.line, error.column);
}

std::optional<syntax::PythonSyntaxError> module_syntax_error(std::string_view source, syntax::PythonVersion version) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    // Dropped before parsing, so the parser sees the source from the first byte after the mark.
    if (source.starts_with(byte_order_mark)) source.remove_prefix(byte_order_mark.size());
    auto parsed = syntax::parse_python_module(source, version);
    if (parsed) return std::nullopt;
    return std::move(parsed.error());
}

}  // namespace quorv::python
