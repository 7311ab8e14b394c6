#pragma once
// A lexical walk over TypeScript/JavaScript text: it steps over strings,
// template literals, comments and regular expressions, and counts brackets.
// The Svelte markup reader finds with it where an expression ends and where a
// block tag's parts stand at the top level; the grammar repairs find template
// text and the `<…>` list of a class's type parameters.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorv::web::syntax {

// When a `/` that starts no comment starts a regular expression rather than
// a division.
enum class RegexRule {
    // After any byte but a closing bracket, and after a name only when it is
    // a keyword that takes an operand (`return`, `typeof`, `in` …).
    AfterOperatorsAndKeywords,
    // At the start, and after one of ( , = : [ ! & | ? { } ; + - * % < > ~ ^
    // only.
    AfterPunctuators,
};

class CodeScanner {
public:
    CodeScanner(std::string_view text, std::size_t pos, RegexRule rule = RegexRule::AfterOperatorsAndKeywords)
        : text_(text), pos_(pos), rule_(rule) {}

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

    // From now on, the position of each escape's backslash in the template
    // text stepped over is appended to `escapes`.
    void record_template_escapes(std::vector<std::size_t>& escapes) { escapes_ = &escapes; }

private:
    void skip_string(char quote);
    void skip_regex();
    void skip_template_text();
    bool regex_after(char c) const;

    std::string_view text_;
    std::size_t pos_;
    RegexRule rule_;
    std::vector<char> stack_;  // ')', ']', '}', 'T' (template substitution) or '`' (template text)
    bool regex_allowed_ = true;
    std::vector<std::size_t>* escapes_ = nullptr;
};

// The position of the byte that closes the bracket `(`, `[` or `{` at `open`;
// nothing when the text ends first. A closer of another kind is stepped over.
std::optional<std::size_t> matching_bracket(std::string_view text, std::size_t open);

// The position of the `>` that closes the type-parameter list opening at
// `open` (a `<`), with nested `<…>` and brackets counted and `=>` stepped over.
std::optional<std::size_t> matching_angle(std::string_view text, std::size_t open,
                                          RegexRule rule = RegexRule::AfterOperatorsAndKeywords);

bool is_identifier_byte(unsigned char c);

}  // namespace quorv::web::syntax
