#pragma once

// Configured path patterns: repository-relative POSIX globs with brace
// groups. Brace groups are expanded first; each alternative is one glob.

#include <string>
#include <string_view>
#include <vector>

#include "support/glob.hpp"
#include "support/result.hpp"

namespace quorv::support {

// The largest number of alternatives one pattern may stand for.
inline constexpr std::size_t max_path_pattern_expansions = 256;

// The brace-free alternatives of `pattern`, left to right: "{a,b}/{c,d}"
// gives a/c, a/d, b/c, b/d. Groups may nest; there is no escape character.
Result<std::vector<std::string>> expand_path_pattern(std::string_view pattern);

// True when some alternative of `pattern` matches the whole path. An
// alternative without "/" (other than "**") matches its name at any depth;
// a pattern that does not expand or compile matches nothing.
bool path_matches_glob(std::string_view path, std::string_view pattern);

// The globs `path_matches_glob` tries, compiled once for many paths:
// alternatives that do not compile left out, none when the pattern does not
// expand.
GlobSet compile_path_pattern(std::string_view pattern);

// One compiled list of path patterns.
struct PathGlobs {
    GlobSet matcher;
    // True when the list of patterns was empty.
    bool empty = true;

    bool matches(std::string_view path) const { return matcher.matches(path); }
};

// Compiles every alternative of every pattern into one set. Failures are
// the expansion's message or "Invalid path glob {pattern}: {problem}".
Result<PathGlobs> compile_path_globs(const std::vector<std::string>& patterns);

}  // namespace quorv::support
