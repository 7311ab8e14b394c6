/*
 * Compiles shell-style patterns into tokens and matches whole names against them, on decoded
 * characters. The constructor decodes the pattern and compile_name_glob walks it, handing the body
 * of each closed bracket to class_token. That splits the body at its range hyphens, drops reversed
 * ranges and then reads members and ranges from the remaining chunks. matches compares leading
 * literals directly and uses a table for the rest, so several stars cause no backtracking.
 */
#include "python_rules/families/naming_glob.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "support/unicode.hpp"

namespace quorv::python_rules {
namespace {

struct Star {};
struct AnyCharacter {};
struct Literal {
    char32_t character;
};
struct CharacterClass {
    std::u32string members;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;

    // The comparison with negated flips the result: for [!a-c] the character b is a member, so it
    // is refused, while x is accepted.
    bool contains(char32_t c) const {
        const bool member =
            members.find(c) != std::u32string::npos ||
            std::ranges::any_of(ranges, [c](const auto& range) { return range.first <= c && c <= range.second; });
        return member != negated;
    }
};
// What is left of a class such as [c-a] once its reversed range is gone. It accepts no character,
// so a pattern that contains it matches no name.
struct EmptyClass {};

using GlobToken = std::variant<Star, AnyCharacter, Literal, CharacterClass, EmptyClass>;

// A "-" directly after "[" or "[!" is a member, and so is the character
// right after a range's end.
std::vector<ClassChunk> split_class_body(const std::u32string& body) {
    std::vector<ClassChunk> chunks;
    std::size_t chunk_start = 0;
    std::size_t search = body.starts_with(U'!') ? 2 : 1;
    while (search < body.size()) {
        std::size_t hyphen = body.find(U'-', search);
        if (hyphen == std::u32string::npos) break;
        chunks.push_back(body.substr(chunk_start, hyphen - chunk_start));
        chunk_start = hyphen + 1;
        // Steps over the range's end and the character after it. In a-c-e the second hyphen is
        // skipped, which gives the chunks "a" and "c-e" and makes that hyphen a member.
        search = hyphen + 3;
    }
    ClassChunk rest = body.substr(std::min(chunk_start, body.size()));
    if (!rest.empty() || chunks.empty()) {
        chunks.push_back(std::move(rest));
    } else {
        // A hyphen at the very end opens no range and goes back as a member: "ab-" stays one
        // chunk.
        chunks.back().push_back(U'-');
    }
    return chunks;
}

// A reversed range (c-a) matches nothing; its ends disappear and the
// neighbouring chunks merge.
void remove_reversed_ranges(std::vector<ClassChunk>& chunks) {
    // Runs from the back so that erasing a chunk does not move the ones still to be visited. For
    // "xc-ay" the chunks "xc" and "ay" lose c and a and merge into "xy".
    for (std::size_t later = chunks.size(); later-- > 1;) {
        ClassChunk& earlier = chunks[later - 1];
        if (earlier.empty() || chunks[later].empty() || earlier.back() <= chunks[later].front()) continue;
        earlier.pop_back();
        earlier.append(chunks[later], 1);
        chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(later));
    }
}

GlobToken class_token(const std::u32string& body) {
    std::vector<ClassChunk> chunks = split_class_body(body);
    remove_reversed_ranges(chunks);
    // Joined only after the reversed ranges are gone, because the two special cases below depend
    // on what remains: [c-a] leaves nothing, and [!c-a] leaves just "!", which excludes nothing.
    const std::u32string text = join_class_chunks(chunks);
    if (text.empty()) return EmptyClass{};
    if (text == U"!") return AnyCharacter{};
    CharacterClass token;
    if (text.front() == U'!') {
        token.negated = true;
        // The "!" has to leave the first chunk before the members are read, or it would count as
        // one of the excluded characters.
        chunks.front().erase(0, 1);
    }
    token.members = class_characters(chunks);
    token.ranges = class_range_pairs(chunks);
    return token;
}

// The index of the "]" that closes a class opened at `open`, if any.
std::size_t class_end(const std::u32string& pattern, std::size_t open) {
    std::size_t search = open + 1;
    if (search < pattern.size() && pattern[search] == U'!') ++search;
    // A "]" in first place is a member and does not close the class, so []a] has the body "]a" and
    // [] alone has no end.
    if (search < pattern.size() && pattern[search] == U']') ++search;
    return pattern.find(U']', search);
}

std::vector<GlobToken> compile_name_glob(const std::u32string& pattern) {
    std::vector<GlobToken> tokens;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        const char32_t c = pattern[index];
        if (c == U'*') {
            // Neighbouring stars collapse into one, which keeps "prefix**" on the short path in
            // matches and saves table rows.
            if (tokens.empty() || !std::holds_alternative<Star>(tokens.back())) tokens.emplace_back(Star{});
        } else if (c == U'?') {
            tokens.emplace_back(AnyCharacter{});
        } else if (std::size_t end = c == U'[' ? class_end(pattern, index) : std::u32string::npos;
                   end != std::u32string::npos) {
            tokens.push_back(class_token(pattern.substr(index + 1, end - index - 1)));
            // Leaves index on the "]"; the loop's own increment then moves past it.
            index = end;
        } else {
            tokens.emplace_back(Literal{c});
        }
    }
    return tokens;
}

// Stars are handled by the caller, and an EmptyClass falls through to the last line and gives
// false.
bool matches_one(const GlobToken& token, char32_t c) {
    if (const auto* literal = std::get_if<Literal>(&token)) return literal->character == c;
    if (const auto* members = std::get_if<CharacterClass>(&token)) return members->contains(c);
    return std::holds_alternative<AnyCharacter>(token);
}

}  // namespace

// Gives the header a type it can declare without knowing the token kinds, which are local to this
// source.
struct NameGlobToken {
    GlobToken token;
};

std::u32string name_characters(std::string_view text) {
    std::u32string characters;
    characters.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();)
        characters.push_back(support::unicode::next_code_point(text, offset));
    return characters;
}

std::u32string join_class_chunks(const std::vector<ClassChunk>& chunks) {
    std::u32string text;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        if (index > 0) text.push_back(U'-');
        text += chunks[index];
    }
    return text;
}

// The chunks "a", "cx" and "z" of a-cx-z give the ranges a to c and x to z.
std::vector<std::pair<char32_t, char32_t>> class_range_pairs(const std::vector<ClassChunk>& chunks) {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    for (std::size_t index = 1; index < chunks.size(); ++index) {
        if (chunks[index - 1].empty() || chunks[index].empty()) continue;
        ranges.emplace_back(chunks[index - 1].back(), chunks[index].front());
    }
    return ranges;
}

std::u32string class_characters(const std::vector<ClassChunk>& chunks) {
    std::u32string characters;
    for (const ClassChunk& chunk : chunks) characters += chunk;
    return characters;
}

NameGlob::NameGlob(std::string_view pattern) {
    for (GlobToken& token : compile_name_glob(name_characters(pattern))) tokens_.push_back({std::move(token)});
}

// Defaulted here and not in the header because destroying or moving the vector needs the complete
// NameGlobToken. Since the moves are declared, the class has no copy operations.
NameGlob::~NameGlob() = default;
NameGlob::NameGlob(NameGlob&&) noexcept = default;
NameGlob& NameGlob::operator=(NameGlob&&) noexcept = default;

// One row of the match table per token: row[i] is true when the tokens so
// far match the first i characters.
bool NameGlob::matches(std::u32string_view characters) const {
    // Most names already fail on a pattern's leading literal characters, and
    // "prefix*" needs no table at all.
    std::size_t fixed = 0;
    for (; fixed < tokens_.size(); ++fixed) {
        const auto* literal = std::get_if<Literal>(&tokens_[fixed].token);
        if (literal == nullptr) break;
        if (fixed >= characters.size() || characters[fixed] != literal->character) return false;
    }
    // Only literals, so the lengths must agree; an empty pattern therefore matches only an empty
    // name.
    if (fixed == tokens_.size()) return fixed == characters.size();
    // The star may also stand for nothing: get_* matches get_ itself.
    if (fixed + 1 == tokens_.size() && std::holds_alternative<Star>(tokens_[fixed].token)) return true;
    characters.remove_prefix(fixed);
    std::vector<char> row(characters.size() + 1, 0);
    // Before any token is applied, only the empty beginning of the name is matched. For a*b and
    // the name acb, the rest "cb" starts as 1 0 0, becomes 1 1 1 after the star and 0 0 1 after b,
    // which is a match.
    row[0] = 1;
    std::vector<char> next(row.size());
    for (std::size_t index = fixed; index < tokens_.size(); ++index) {
        const GlobToken& token = tokens_[index].token;
        const bool star = std::holds_alternative<Star>(token);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (star) {
                // A star either takes nothing, row[i], or one more character, next[i - 1]. The
                // second case reads the row being built, so i must run upwards.
                next[i] = row[i] || (i > 0 && next[i - 1]);
            } else {
                next[i] = i > 0 && row[i - 1] && matches_one(token, characters[i - 1]);
            }
        }
        // next now holds the old row; the following pass writes each cell before reading it, so it
        // needs no clearing.
        row.swap(next);
    }
    return row.back() != 0;
}

bool match_name_glob(std::string_view name, std::string_view pattern) {
    return NameGlob(pattern).matches(name_characters(name));
}

}  // namespace quorv::python_rules
