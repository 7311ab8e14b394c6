#pragma once

// Shell-style matching of function names against naming-contract patterns:
// "*" any run, "?" one character, "[...]" a class ("!" negates), no escape
// character, case-sensitive, over characters rather than bytes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::python_rules {

struct NameGlobToken;

// A pattern compiled once and matched against many names. Every pattern is
// accepted: a "[" without its "]" is an ordinary character.
class NameGlob {
public:
    explicit NameGlob(std::string_view pattern);
    ~NameGlob();
    NameGlob(NameGlob&&) noexcept;
    NameGlob& operator=(NameGlob&&) noexcept;

    // True when the whole name, as characters, matches the whole pattern.
    bool matches(std::u32string_view characters) const;

private:
    std::vector<NameGlobToken> tokens_;
};

// The characters of UTF-8 `text`, as the matcher compares them.
std::u32string name_characters(std::string_view text);

// True when the whole name matches the whole pattern.
bool match_name_glob(std::string_view name, std::string_view pattern);

// A bracket body split at the hyphens that separate range ends.
using ClassChunk = std::u32string;

// The chunks in order with one "-" between neighbours.
std::u32string join_class_chunks(const std::vector<ClassChunk>& chunks);

// One inclusive range per pair of neighbouring non-empty chunks: the last
// character of the first to the first character of the second.
std::vector<std::pair<char32_t, char32_t>> class_range_pairs(const std::vector<ClassChunk>& chunks);

// Every character of every chunk, range ends included.
std::u32string class_characters(const std::vector<ClassChunk>& chunks);

}  // namespace quorv::python_rules
