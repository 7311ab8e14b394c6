/*
 * Wraps the parser so that a caller gets either a whole module or one syntax error. Both public
 * parse functions go through parse_checked, which runs the parser and asks
 * report_first_syntax_error for the earliest error; a single error, unsupported syntax included,
 * discards the module. The error's byte offset becomes a line and column through a LineIndex,
 * which is built only once an error exists.
 */
#include "python/syntax/python_parse.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorv::python::syntax {
namespace {

std::uint32_t saturate(std::size_t value) {
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

}  // namespace

std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    const char* data = text.data();
    const char* end = data + text.size();
    for (const char* p = data; p < end;) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (nl == nullptr) break;
        p = static_cast<const char*>(nl) + 1;
        starts.push_back(static_cast<std::size_t>(p - data));
    }
    return starts;
}

LinePosition LineIndex::position(std::size_t offset) const {
    offset = std::min(offset, text_length);
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    std::size_t line = static_cast<std::size_t>(it - line_starts.begin());
    std::size_t column = offset - line_starts[line - 1];
    return {saturate(line), saturate(column)};
}

std::optional<PythonSyntaxError> report_first_syntax_error(const ParsedModule& parsed, std::string_view source) {
    std::vector<std::pair<std::uint32_t, const std::string*>> errors;
    for (const ParseError& e : parsed.parse_errors) errors.emplace_back(e.range.start, &e.message);
    for (const ParseError& e : parsed.unsupported_syntax_errors) errors.emplace_back(e.range.start, &e.message);
    if (errors.empty()) return std::nullopt;
    // Errors at the same offset are ordered by message text, so the choice does not depend on
    // which list they came from.
    auto first = std::min_element(errors.begin(), errors.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return *a.second < *b.second;
    });
    LinePosition at = LineIndex::of(source).position(first->first);
    return PythonSyntaxError{*first->second, at.line, at.column};
}

namespace {

std::expected<ParsedModule, PythonSyntaxError> parse_checked(std::string_view source, ParseMode mode,
                                                             PythonVersion version) {
    ParsedModule parsed = parse(source, mode, version);
    if (auto error = report_first_syntax_error(parsed, source)) return std::unexpected(std::move(*error));
    return parsed;
}

}  // namespace

std::expected<ParsedModule, PythonSyntaxError> parse_python_module(std::string_view source, PythonVersion version) {
    return parse_checked(source, ParseMode::Module, version);
}

std::expected<ParsedModule, PythonSyntaxError> parse_python_expression(std::string_view source, PythonVersion version) {
    return parse_checked(source, ParseMode::Expression, version);
}

}  // namespace quorv::python::syntax
