/*
 * Turns a glob pattern into a flat list of tokens and tests whole texts against it. Pattern and
 * text go through the same UTF-8 decoding first, so a token compares characters and not bytes.
 * Compiling runs left to right and stops at the first bad class; a star run or directory prefix
 * becomes a single token. Matching then walks the tokens from last to first, keeping for every
 * text position whether the rest of the pattern fits from there.
 */
#include "support/glob.hpp"

#include "support/unicode.hpp"

#include <fmt/format.h>

namespace quorv::support {

namespace {

using Token = Glob::Token;
using TokenKind = Glob::TokenKind;

// Decodes UTF-8; a byte that starts no valid sequence stands for itself in
// the low surrogate range, so that it never equals a real character.
std::u32string decode_characters(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot lead a sequence and
        // gets length 0, which makes it invalid below.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        if (!valid) {
            // 0xFF becomes 0xDCFF. Only this one byte is skipped, so a good sequence right after
            // it is still decoded.
            out.push_back(0xDC00 + lead);
            ++i;
            continue;
        }
        out.push_back(value);
        i += length;
    }
    return out;
}

std::string encode_character(char32_t c) {
    std::string out;
    unicode::append_utf8(out, c);
    return out;
}

struct ClassParse {
    Token token;
    std::size_t end = 0;  // index just past the closing "]"
};

// `start` is the index just past "[". A "]" first in the class and a "-"
// first or last are members; "a-z" is a range.
Result<ClassParse> parse_class(const std::u32string& pattern, std::size_t start) {
    Token token;
    token.kind = TokenKind::Class;
    std::size_t i = start;
    if (i < pattern.size() && pattern[i] == U'!') {
        token.negated = true;
        ++i;
    }
    bool first = true;
    bool in_range = false;
    auto extend_range = [&token](char32_t high) -> Status {
        auto& range = token.ranges.back();
        range.high = high;
        if (range.high < range.low) {
            return fail(
                fmt::format("invalid range; '{}' > '{}'", encode_character(range.low), encode_character(range.high)));
        }
        return {};
    };
    // For "a-z" the "a" adds the range a to a, the dash sets in_range, and the "z" raises the high
    // end of that last range.
    while (true) {
        if (i >= pattern.size()) return fail("unclosed character class; missing ']'");
        const char32_t c = pattern[i++];
        // In "[]a]" the first bracket is a member and the second one closes; "first" is still set
        // after a "!", so "[!]a]" works the same way.
        if (c == U']' && !first) break;
        if (c == U'-' && !first) {
            // A dash while a range is open is its high end: "[+--]" runs from "+" to "-".
            if (in_range) {
                if (auto ok = extend_range(U'-'); !ok) return std::unexpected(ok.error());
                in_range = false;
            } else {
                in_range = true;
            }
        } else if (in_range) {
            if (auto ok = extend_range(c); !ok) return std::unexpected(ok.error());
            in_range = false;
        } else {
            token.ranges.push_back({c, c});
        }
        first = false;
    }
    // The class closed with a dash still waiting for its high end, as in "[a-]", so the dash is a
    // member.
    if (in_range) token.ranges.push_back({U'-', U'-'});
    return ClassParse{std::move(token), i};
}

Token simple_token(TokenKind kind, bool crosses = false, char32_t literal = 0) {
    Token token;
    token.kind = kind;
    token.crosses = crosses;
    token.literal = literal;
    return token;
}

bool is_literal_slash(const std::vector<Token>& tokens) {
    return !tokens.empty() && tokens.back().kind == TokenKind::Literal && tokens.back().literal == U'/';
}

// Appends the tokens of a "**" at index `i`; returns the index after it.
std::size_t push_double_star(const std::u32string& pattern, std::size_t i, bool literal_separator,
                             std::vector<Token>& tokens) {
    const bool at_start = i == 0;
    const bool after_slash = i > 0 && pattern[i - 1] == U'/';
    const std::size_t next = i + 2;
    const bool at_end = next == pattern.size();
    const bool before_slash = !at_end && pattern[next] == U'/';
    // "a**b" and "**b" come here, so with literal separators they stay within one component.
    if (!(at_start || after_slash) || !(at_end || before_slash)) {
        // Not a whole component: it reads as a plain star.
        tokens.push_back(simple_token(TokenKind::AnyRun, !literal_separator));
        return next;
    }
    if (at_end) {
        // "**" alone, or a trailing "/**": everything (below the directory).
        tokens.push_back(simple_token(TokenKind::AnyRun, true));
        return next;
    }
    // A leading "**/" or an inner "/**/": zero or more whole directories.
    if (!at_start && !is_literal_slash(tokens) && !tokens.empty() && tokens.back().kind == TokenKind::OptionalPrefix) {
        return next + 1;
    }
    tokens.push_back(simple_token(TokenKind::OptionalPrefix));
    return next + 1;
}

bool class_contains(const Token& token, char32_t c) {
    bool member = false;
    for (const auto& range : token.ranges) {
        if (range.low <= c && c <= range.high) {
            member = true;
            break;
        }
    }
    return member != token.negated;
}

bool single_matches(const Token& token, char32_t c) {
    switch (token.kind) {
        case TokenKind::Literal: return c == token.literal;
        case TokenKind::AnyChar: return token.crosses || c != U'/';
        // A class makes no exception for the separator: "[!a]" matches "/" whatever the options
        // say.
        case TokenKind::Class: return class_contains(token, c);
        default: return false;
    }
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern, GlobOptions options) {
    const std::u32string chars = decode_characters(pattern);
    Glob glob;
    glob.pattern_ = std::string(pattern);
    auto error = [&](const std::string& problem) {
        return fail(fmt::format("error parsing glob '{}': {}", pattern, problem));
    };
    std::size_t i = 0;
    while (i < chars.size()) {
        const char32_t c = chars[i];
        if (c == U'*') {
            if (i + 1 < chars.size() && chars[i + 1] == U'*') {
                i = push_double_star(chars, i, options.literal_separator, glob.tokens_);
            } else {
                glob.tokens_.push_back(simple_token(TokenKind::AnyRun, !options.literal_separator));
                ++i;
            }
        } else if (c == U'?') {
            glob.tokens_.push_back(simple_token(TokenKind::AnyChar, !options.literal_separator));
            ++i;
        } else if (c == U'[') {
            auto parsed = parse_class(chars, i + 1);
            if (!parsed) return error(parsed.error());
            glob.tokens_.push_back(std::move(parsed->token));
            i = parsed->end;
        } else {
            glob.tokens_.push_back(simple_token(TokenKind::Literal, false, c));
            ++i;
        }
    }
    return glob;
}

// Dynamic programming over (token, position), from the last token back:
// linear in the product of pattern and text lengths, never exponential.
bool Glob::matches(std::string_view text) const {
    const std::u32string chars = decode_characters(text);
    const std::size_t n = chars.size();
    std::vector<char> after(n + 1, 0);
    // after[p] says whether the tokens behind the current one match the text from p to its end.
    // With no tokens left, only the end position does.
    after[n] = 1;
    std::vector<char> current(n + 1, 0);
    for (std::size_t t = tokens_.size(); t-- > 0;) {
        const Token& token = tokens_[t];
        switch (token.kind) {
            case TokenKind::AnyRun:
                current[n] = after[n];
                for (std::size_t p = n; p-- > 0;) {
                    // The run either stops here or takes this character and goes on, which needs
                    // current[p + 1] first; so p counts down.
                    current[p] = after[p] || ((token.crosses || chars[p] != U'/') && current[p + 1]);
                }
                break;
            case TokenKind::OptionalPrefix: {
                // `reach` says whether some "/" at or after p ends a prefix.
                bool reach = false;
                current[n] = after[n];
                for (std::size_t p = n; p-- > 0;) {
                    reach = reach || (chars[p] == U'/' && after[p + 1]);
                    current[p] = after[p] || reach;
                }
                break;
            }
            default:
                // A token for one character has nothing to match at the end of the text.
                current[n] = 0;
                for (std::size_t p = 0; p < n; ++p) {
                    current[p] = single_matches(token, chars[p]) && after[p + 1];
                }
                break;
        }
        // What is left in current is stale, so each case above has to write all n + 1 entries.
        std::swap(after, current);
    }
    return after[0] != 0;
}

bool GlobSet::matches(std::string_view text) const {
    // An empty set matches nothing.
    for (const auto& glob : globs_) {
        if (glob.matches(text)) return true;
    }
    return false;
}

}  // namespace quorv::support
