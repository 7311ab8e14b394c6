/*
 * Steps through script text while keeping track of brackets and literals, without building a
 * syntax tree. A caller alternates next, which passes over white space, comments and literals and
 * stops on a byte of code, with consume, which takes that byte or the whole word and updates the
 * stack of awaited closers. Whether a slash begins a regular expression depends on regex_allowed_,
 * as the code before it has left it. The two matching functions at the end are loops of this kind.
 */
#include "web/syntax/code_scan.hpp"

#include <array>

namespace quorv::web::syntax {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Words after which a `/` begins a regular expression rather than a division.
bool word_allows_regex(std::string_view word) {
    static constexpr std::array<std::string_view, 14> kWords = {
        "return", "typeof", "instanceof", "in", "of",   "new",   "delete",
        "void",   "throw",  "case",       "do", "else", "yield", "await",
    };
    for (std::string_view w : kWords) {
        if (w == word) return true;
    }
    return false;
}

}  // namespace

// Bytes from 0x80 up count as well, so a name with UTF-8 letters outside ASCII stays one word.
bool is_identifier_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

char CodeScanner::expected_closer() const { return stack_.empty() ? '\0' : stack_.back(); }

void CodeScanner::skip_string(char quote) {
    ++pos_;
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\\') {
            // Jumps over the escaped byte, which may be the quote. A backslash that ends the text
            // takes the position one past the end, hence the cut after the loop.
            pos_ += 2;
            continue;
        }
        ++pos_;
        if (c == quote || c == '\n') break;
    }
    if (pos_ > text_.size()) pos_ = text_.size();
    regex_allowed_ = false;
}

void CodeScanner::skip_regex() {
    ++pos_;
    // A slash inside a character class does not end the expression: in /[/]/g the class closes at
    // 3, the slash at 4 ends the body and g is taken as a flag.
    bool in_class = false;
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\\') {
            pos_ += 2;
            continue;
        }
        if (c == '\n') break;
        ++pos_;
        if (in_class) {
            if (c == ']') in_class = false;
        } else if (c == '[') {
            in_class = true;
        } else if (c == '/') {
            while (pos_ < text_.size() && is_identifier_byte(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            break;
        }
    }
    if (pos_ > text_.size()) pos_ = text_.size();
    regex_allowed_ = false;
}

// Inside template text: stops after the closing backtick or after `${`.
void CodeScanner::skip_template_text() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\\') {
            if (escapes_ != nullptr) escapes_->push_back(pos_);
            pos_ += 2;
            continue;
        }
        if (c == '`') {
            ++pos_;
            stack_.pop_back();
            regex_allowed_ = false;
            return;
        }
        if (c == '$' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '{') {
            pos_ += 2;
            // T marks a substitution. The backtick's entry stays below it and is on top again once
            // the closing brace pops T, so next goes on with template text.
            stack_.push_back('T');
            regex_allowed_ = true;
            return;
        }
        ++pos_;
    }
    if (pos_ > text_.size()) pos_ = text_.size();
}

bool CodeScanner::next() {
    while (pos_ < text_.size()) {
        // Comes first, since spaces, quotes and slashes in template text are text and not code.
        if (!stack_.empty() && stack_.back() == '`') {
            skip_template_text();
            continue;
        }
        char c = text_[pos_];
        if (is_space(c)) {
            ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
            std::size_t close = text_.find("*/", pos_ + 2);
            pos_ = close == std::string_view::npos ? text_.size() : close + 2;
            continue;
        }
        if (c == '/' && regex_allowed_) {
            skip_regex();
            continue;
        }
        if (c == '\'' || c == '"') {
            skip_string(c);
            continue;
        }
        if (c == '`') {
            stack_.push_back('`');
            ++pos_;
            continue;
        }
        return true;
    }
    return false;
}

bool CodeScanner::regex_after(char c) const {
    if (rule_ == RegexRule::AfterPunctuators) {
        static constexpr std::string_view kPunctuators = "(,=:[!&|?{};+-*%<>~^";
        return kPunctuators.find(c) != std::string_view::npos;
    }
    // Under this rule only a closing bracket makes the next slash a division; words never get
    // here, as consume handles them itself.
    return c != ')' && c != ']' && c != '}';
}

// Call it only after next has returned true, as it reads the byte at pos_ unchecked.
void CodeScanner::consume() {
    char c = text_[pos_];
    switch (c) {
        case '(': stack_.push_back(')'); break;
        case '[': stack_.push_back(']'); break;
        case '{': stack_.push_back('}'); break;
        case ')':
        case ']':
            // A closer that does not match the top of the stack leaves the depth as it is.
            if (!stack_.empty() && stack_.back() == c) stack_.pop_back();
            break;
        case '}':
            // A substitution's closer returns to the template text around it.
            if (!stack_.empty() && (stack_.back() == '}' || stack_.back() == 'T')) stack_.pop_back();
            break;
        default: break;
    }
    auto u = static_cast<unsigned char>(c);
    if (is_identifier_byte(u)) {
        std::size_t start = pos_;
        while (pos_ < text_.size() && is_identifier_byte(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // After return a slash begins a regular expression, after count it divides; under
        // AfterPunctuators a slash after a word is always a division.
        regex_allowed_ = rule_ == RegexRule::AfterOperatorsAndKeywords && !is_digit(c) &&
                         word_allows_regex(text_.substr(start, pos_ - start));
        return;
    }
    ++pos_;
    regex_allowed_ = regex_after(c);
}

// The index must be that of an opening bracket in the text. In (a[0]) from 0 the depth goes 1, 2,
// 1 and 5 is returned; the test comes before consume, which would pop the closer.
std::optional<std::size_t> matching_bracket(std::string_view text, std::size_t open) {
    char closer = text[open] == '(' ? ')' : text[open] == '[' ? ']' : '}';
    CodeScanner scan(text, open + 1);
    scan.open(closer);
    while (scan.next()) {
        if (scan.depth() == 1 && scan.byte() == closer) return scan.pos();
        scan.consume();
    }
    return std::nullopt;
}

// Angles are counted apart from the scanner's brackets, and only at depth 0: in <T extends Map<K,
// V>> the count is 2 at 14, 1 again at 19, and 20 is returned.
std::optional<std::size_t> matching_angle(std::string_view text, std::size_t open, RegexRule rule) {
    CodeScanner scan(text, open + 1, rule);
    std::size_t angles = 1;
    while (scan.next()) {
        std::size_t pos = scan.pos();
        if (scan.depth() == 0) {
            // The > of an arrow => is not a closing angle, so a function type in the list does not
            // end it.
            char c = scan.byte();
            if (c == '<') {
                ++angles;
            } else if (c == '>' && !(pos > 0 && text[pos - 1] == '=')) {
                if (--angles == 0) return pos;
            }
        }
        scan.consume();
    }
    return std::nullopt;
}

}  // namespace quorv::web::syntax
