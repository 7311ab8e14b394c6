#pragma once

// Our glob matcher. One glob is compiled from a brace-free pattern:
// "*" matches a run of characters and "?" one character, neither crossing
// "/" when separators are literal; "**" as a whole path component spans any
// number of components; "[...]" is a character class with ranges and "!"
// negation. Matching is case-sensitive over Unicode characters, always of
// the whole text, and a backslash is an ordinary character.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace quorv::support {

struct GlobOptions {
    // When true, "*", "?" never match "/" and "**" has its path meaning.
    bool literal_separator = true;
};

class Glob {
public:
    // Failures read "error parsing glob '{pattern}': {problem}".
    static Result<Glob> compile(std::string_view pattern, GlobOptions options = {});

    bool matches(std::string_view text) const;
    const std::string& pattern() const { return pattern_; }

    struct ClassRange {
        char32_t low = 0;
        char32_t high = 0;
    };
    enum class TokenKind {
        Literal,         // one character
        AnyChar,         // "?"
        AnyRun,          // "*" (or everything, when `crosses` is set)
        Class,           // "[...]"
        OptionalPrefix,  // "" or any text ending in "/": the "**/" forms
    };
    struct Token {
        TokenKind kind = TokenKind::Literal;
        char32_t literal = 0;
        bool crosses = false;  // may match "/"
        bool negated = false;
        std::vector<ClassRange> ranges;
    };

private:
    std::string pattern_;
    std::vector<Token> tokens_;
};

// A list of globs matched as one: true when any glob matches.
class GlobSet {
public:
    void add(Glob glob) { globs_.push_back(std::move(glob)); }
    bool matches(std::string_view text) const;
    bool empty() const { return globs_.empty(); }
    std::size_t size() const { return globs_.size(); }

private:
    std::vector<Glob> globs_;
};

}  // namespace quorv::support
