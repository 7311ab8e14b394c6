#pragma once

// Path helpers of the web preparation: lexical normalisation for paths that
// may not exist yet, import alias pattern matching, and the path texts the
// configuration messages show.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace quorv::web_rules {

// "." dropped, ".." removes the last name and never climbs above the start
// (so "a/../../b" is "b" and "/.." is "/"). Never touches the disk.
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

// The text the pattern's first "*" stands for (empty for an exact match), or
// nothing when the specifier does not match. Later stars are literal.
std::optional<std::string> match_path_pattern(std::string_view pattern, std::string_view specifier);

// `path` relative to `base` as "/"-separated text, or "{path} is outside {base}".
support::Result<std::string> relative_posix_path(const std::filesystem::path& path, const std::filesystem::path& base);

// True when `path` is `base` or lies beneath it, compared by components.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& base);

// The text after the last "." of the file name; none for a name without one,
// a name whose only "." leads, and "." or "..".
std::optional<std::string> file_extension(const std::filesystem::path& path);

// Whether the path's metadata can be read (it exists, links followed).
bool metadata_readable(const std::filesystem::path& path);

// A regular file, links followed.
bool is_regular_file_at(const std::filesystem::path& path);

// Canonical when the path exists, else lexically normalised.
std::filesystem::path canonical_or_normalized(const std::filesystem::path& path);

}  // namespace quorv::web_rules
