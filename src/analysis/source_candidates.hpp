#pragma once

// Which files an analyzer takes as sources, read off its descriptor row.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/analyzer.hpp"

namespace quorv::analysis {

// The text after the last "." of the file name; none for a name without one,
// one whose only "." leads, or an extension that is not valid UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path);

// By the analyzer's source extensions and name suffixes.
bool is_source_candidate(const std::filesystem::path& path, model::Analyzer analyzer);
// The same of a file name, as a directory listing gives it: a walk asks for
// every entry, and a path object made of each name cost it more than asking.
bool is_source_candidate_name(std::string_view name, model::Analyzer analyzer);

// By the analyzer's declaration name suffixes.
bool is_declaration_source(const std::filesystem::path& path, model::Analyzer analyzer);

// Whether the source is evaluated for itself rather than supporting others,
// by the analyzer's direct extensions and declaration suffixes.
bool is_direct_source(const std::filesystem::path& path, model::Analyzer analyzer);

}  // namespace quorv::analysis
