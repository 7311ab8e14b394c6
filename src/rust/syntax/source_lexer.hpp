#pragma once

// The flat tokens the Rust parser reads. Punctuation comes one character a
// token, so that the parser joins `>>` or splits `&&` as its context needs;
// comments are kept aside, each token knowing how many came before it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::rust::syntax {

enum class LexKind : std::uint8_t {
    Identifier,
    RawIdentifier,
    Lifetime,
    Integer,
    Float,
    Char,
    String,
    RawString,
    Punctuation,
    End,
};

struct LexToken {
    LexKind kind = LexKind::End;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // Comments lexed before this token, in all.
    std::uint32_t comments_before = 0;
};

struct LexComment {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool block = false;
};

struct LexedSource {
    std::vector<LexToken> tokens;  // ends with one End token
    std::vector<LexComment> comments;
    // The end of a `#!` first line that is no inner attribute; 0 for none.
    std::uint32_t shebang_end = 0;
};

struct LexFailure {
    std::string message;
    std::uint32_t offset = 0;
};

// Into `out`, whose vectors keep their capacity.
std::expected<void, LexFailure> lex_rust_source(std::string_view text, LexedSource& out);

}  // namespace quorv::rust::syntax
