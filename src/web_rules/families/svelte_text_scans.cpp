/*
 * Answers counting and yes/no questions about Svelte module text by substring search, without
 * parsing it. The public scans look up a fixed word or a dollar sign, then pass the position to
 * small helpers that test the bytes around it: word boundaries, ASCII white space and an opening
 * parenthesis. Nothing is remembered between calls, and the helpers pass positions into the same
 * text view.
 */
#include "web_rules/families/svelte_text_scans.hpp"

#include <array>

namespace quorv::web_rules {
namespace {

// A dollar sign and the bytes of non-ASCII letters are not word bytes, so a word right after `$`
// still counts as starting there.
bool is_word_byte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
}

bool is_ascii_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r'; }

// Returns text.size() when nothing but white space is left, so callers test the bound before they
// read the byte.
std::size_t skip_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_ascii_space(text[at])) ++at;
    return at;
}

// Optional white space and then the byte at `at`.
bool followed_by(std::string_view text, std::size_t at, char byte) {
    at = skip_space(text, at);
    return at < text.size() && text[at] == byte;
}

bool word_starts_at(std::string_view text, std::size_t at) { return at == 0 || !is_word_byte(text[at - 1]); }

// A whole word at `at`: no word byte before it nor right after it.
bool whole_word_at(std::string_view text, std::size_t at, std::string_view word) {
    // The caller has already matched `word` at `at`, so `end` cannot pass the end of the text and
    // only the neighbouring bytes need a look.
    const std::size_t end = at + word.size();
    return word_starts_at(text, at) && (end == text.size() || !is_word_byte(text[end]));
}

bool word_call_at(std::string_view text, std::size_t at, std::string_view word) {
    return whole_word_at(text, at, word) && followed_by(text, at + word.size(), '(');
}

// Each occurrence of `needle` in order; the callback returns true to stop.
template <class Visit>
bool any_occurrence(std::string_view text, std::string_view needle, Visit visit) {
    // A callback that returns false throughout turns this into a full walk, which is how
    // count_named_functions uses it.
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        if (visit(at)) return true;
    return false;
}

constexpr std::array<std::string_view, 6> rune_words{"state", "derived", "effect", "props", "bindable", "inspect"};

bool rune_call_after_dollar(std::string_view text, std::size_t after) {
    for (std::string_view word : rune_words) {
        // `after` may equal text.size() when the dollar sign is the last byte; substr then gives
        // an empty view instead of throwing.
        if (text.substr(after, word.size()) != word) continue;
        std::size_t at = after + word.size();
        // One member is stepped over: `$derived.by (` moves `at` past `by`, and the parenthesis is
        // then found after the space. In `$state.a.b(` the second dot stops the match.
        if (at < text.size() && text[at] == '.') {
            std::size_t member = at + 1;
            while (member < text.size() && is_word_byte(text[member])) ++member;
            if (member == at + 1) continue;
            at = member;
        }
        if (followed_by(text, at, '(')) return true;
    }
    return false;
}

}  // namespace

std::uint64_t count_rune_calls(std::string_view text) {
    std::uint64_t count = 0;
    for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1))
        if (rune_call_after_dollar(text, at + 1)) ++count;
    return count;
}

std::uint64_t count_named_functions(std::string_view text) {
    constexpr std::string_view keyword = "function";
    std::uint64_t count = 0;
    any_occurrence(text, keyword, [&](std::size_t at) {
        const std::size_t after = at + keyword.size();
        // White space must follow the keyword, so `function(` and `function* gen(` are not
        // counted. `function (` gets past this test but has an empty name and fails below.
        if (!word_starts_at(text, at) || after >= text.size() || !is_ascii_space(text[after])) return false;
        const std::size_t name_start = skip_space(text, after);
        std::size_t name_end = name_start;
        while (name_end < text.size() && is_word_byte(text[name_end])) ++name_end;
        if (name_end > name_start && followed_by(text, name_end, '(')) ++count;
        return false;
    });
    return count;
}

bool has_lifecycle_call(std::string_view text) {
    if (any_occurrence(text, "onMount", [&](std::size_t at) { return word_call_at(text, at, "onMount"); })) return true;
    // The 7 is the length of `$effect`. The parenthesis must come next, so `$effect.pre(` does not
    // match here.
    return any_occurrence(text, "$effect", [&](std::size_t at) { return followed_by(text, at + 7, '('); });
}

bool has_cleanup_marker(std::string_view text) {
    // These words count without a call, so `timer.stop` is enough while `stopped` is not.
    for (std::string_view word : {"stop", "destroy", "cleanup"})
        if (any_occurrence(text, word, [&](std::size_t at) { return whole_word_at(text, at, word); })) return true;
    for (std::string_view word : {"clearTimeout", "clearInterval"})
        if (any_occurrence(text, word, [&](std::size_t at) { return word_call_at(text, at, word); })) return true;
    constexpr std::string_view remove = ".removeEventListener";
    if (any_occurrence(text, remove, [&](std::size_t at) { return followed_by(text, at + remove.size(), '('); }))
        return true;
    // Walks `return () => stop()` token by token: 6 bytes of `return`, the two parentheses, then
    // the arrow. `return (x) =>` fails at the closing parenthesis.
    return any_occurrence(text, "return", [&](std::size_t at) {
        if (!whole_word_at(text, at, "return")) return false;
        std::size_t next = skip_space(text, at + 6);
        if (next >= text.size() || text[next] != '(') return false;
        next = skip_space(text, next + 1);
        if (next >= text.size() || text[next] != ')') return false;
        next = skip_space(text, next + 1);
        return text.substr(next, 2) == "=>";
    });
}

}  // namespace quorv::web_rules
