#pragma once
// A lexical walk over script-language text inside markup: it steps over
// strings, template literals, comments and regular expressions, and counts
// brackets, so that the markup reader finds where an expression ends and where
// a block tag's parts (`as`, `then`, `=` …) stand at the top level.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorv::svelte {

class CodeScanner {
public:
    CodeScanner(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    // Moves to the next byte that is code (outside strings, template text,
    // comments and regular expressions, which are stepped over whole); false
    // at the end of the text.
    bool next();
    // Takes the byte at pos(): brackets open and close, a word is taken whole.
    void consume();

    std::size_t pos() const { return pos_; }
    char byte() const { return text_[pos_]; }
    // Brackets (and template substitutions) open before pos().
    std::size_t depth() const { return stack_.size(); }
    // The closer the innermost open bracket expects, or 0.
    char expected_closer() const;

    void open(char closer) { stack_.push_back(closer); }

private:
    void skip_string(char quote);
    void skip_regex();
    void skip_template_text();

    std::string_view text_;
    std::size_t pos_;
    std::vector<char> stack_;  // ')', ']', '}', 'T' (template substitution) or '`' (template text)
    bool regex_allowed_ = true;
};

// The position of the byte that closes the bracket `(`, `[` or `{` at `open`;
// nothing when the text ends first. A closer of another kind is stepped over.
std::optional<std::size_t> matching_bracket(std::string_view text, std::size_t open);

// The position of the `>` that closes the type-parameter list opening at
// `open` (a `<`), with nested `<…>` and brackets counted and `=>` stepped over.
std::optional<std::size_t> matching_angle(std::string_view text, std::size_t open);

// First position in `code` where `word` stands at the top level as a word of
// its own, preceded by white space; with `last`, the last such position.
std::optional<std::size_t> find_top_level_word(std::string_view code, std::string_view word, bool last = false);

// First top-level `=` of `code` that is an assignment (not `==`, `=>`, `<=` …).
std::optional<std::size_t> find_top_level_assignment(std::string_view code);

// First top-level occurrence of one of the bytes of `bytes` in `code`.
std::optional<std::size_t> find_top_level_byte(std::string_view code, std::string_view bytes);

bool is_identifier_byte(unsigned char c);

}  // namespace quorv::svelte
