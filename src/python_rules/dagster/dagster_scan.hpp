#pragma once

// Line scans of a unit's source text for what the fact tables do not carry
// (decorators, headers, bodies, parameters, string literals), the module
// names the Dagster checks compare, and the finding constructors they share.
// Every line argument is 1-based, as the fact tables record lines.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "python_rules/engine/native_finding.hpp"
#include "python_rules/engine/rule_context.hpp"
#include "python_rules/engine/unit_path_parts.hpp"

namespace quorv::python_rules::dagster {

using Lines = std::vector<std::string_view>;

// Without the line breaks; a "\r" before a "\n" is dropped, and a final
// "\n" does not start an empty line.
Lines split_lines(std::string_view text);

// The line numbered `line`, or the empty text past either end.
std::string_view line_at(const Lines& lines, std::uint32_t line);

std::string_view trim_text(std::string_view text);
std::string_view trim_text_end(std::string_view text);
// Bytes of leading white space.
std::size_t indentation_of(std::string_view line);

// Nearest first; each name cut at "(" and after its last ".".
std::vector<std::string> decorator_names_above(const Lines& lines, std::uint32_t line);
bool has_decorator_named(const Lines& lines, std::uint32_t line, std::span<const std::string_view> names);

// Header and body of the definition starting at `line`, joined with "\n".
std::string definition_text(const Lines& lines, std::uint32_t line);
// The header's trimmed lines glued without separator.
std::string signature_text(const Lines& lines, std::uint32_t line);
// Positional parameter names, without self, cls and the "/" marker.
std::vector<std::string> asset_callback_parameters(const Lines& lines, std::uint32_t line);

struct QuotedString {
    // Of the opening quote, in the scanned text.
    std::size_t offset = 0;
    // Between the quotes, escapes kept as written.
    std::string_view contents;

    friend bool operator==(const QuotedString&, const QuotedString&) = default;
};

std::vector<QuotedString> quoted_strings(std::string_view text);

// `package` followed by "." and dotted parts of ASCII letters, digits and
// "_" only, none empty.
bool is_module_reference_string(std::string_view text, std::string_view package);

// The source root name followed by the parts below it, without ".py" and a
// final "__init__", joined with ".".
std::string unit_module_name(const NativeRuleContext& context);

// A from-import names its module, a plain import each name as written.
std::vector<std::string> imported_module_names(std::span<const std::string> module_parts,
                                               std::span<const std::string> written_names, bool is_from);

// The text before the last "/", or the empty text without one.
std::string_view directory_of(std::string_view path);

// The file name with every trailing ".py" removed.
std::string_view file_stem(std::string_view file_name);

NativeFinding new_coded_finding(std::string_view code, std::uint32_t line, std::uint32_t column);
// Line 1, column 0; without a path the unit's own file is meant.
NativeFinding new_path_finding(std::string_view code, std::optional<std::string> path = std::nullopt);

// Component by component: equal, or `base` a leading run of `path`.
bool path_equals_or_within(const std::filesystem::path& path, const std::filesystem::path& base);

using DirectoryListingEntry = std::expected<std::filesystem::directory_entry, std::error_code>;

std::optional<std::filesystem::path> dir_entry_path(const DirectoryListingEntry& entry);

}  // namespace quorv::python_rules::dagster
