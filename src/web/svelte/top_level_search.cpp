/*
 * Finds words, assignments and single bytes in script code by stepping a CodeScanner over it from
 * offset 0. The scanner passes over strings, comments and regular expressions itself, so each
 * search only tests the positions where it stops, at depth 0, and calls consume to move on. A
 * result is an offset into the given code.
 */
#include "web/svelte/top_level_search.hpp"

#include "web/syntax/code_scan.hpp"

namespace quorv::web::svelte {

namespace {

using web::syntax::CodeScanner;
using web::syntax::is_identifier_byte;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// In items as item the word as is found at 6: a space stands at 5 and no identifier byte at 8. A
// word at offset 0 never matches, as no white space precedes it.
std::optional<std::size_t> find_top_level_word(std::string_view code, std::string_view word, bool last) {
    std::optional<std::size_t> found;
    CodeScanner scan(code, 0);
    while (scan.next()) {
        std::size_t pos = scan.pos();
        if (scan.depth() == 0 && code.substr(pos, word.size()) == word && pos > 0 && is_space(code[pos - 1])) {
            std::size_t after = pos + word.size();
            if (after == code.size() || !is_identifier_byte(static_cast<unsigned char>(code[after]))) {
                found = pos;
                if (!last) return found;
            }
        }
        scan.consume();
    }
    return found;
}

std::optional<std::size_t> find_top_level_assignment(std::string_view code) {
    CodeScanner scan(code, 0);
    while (scan.next()) {
        std::size_t pos = scan.pos();
        if (scan.depth() == 0 && code[pos] == '=') {
            char before = pos > 0 ? code[pos - 1] : '\0';
            char after = pos + 1 < code.size() ? code[pos + 1] : '\0';
            // Rules out the last byte of operators such as == and +=, while the test of the byte
            // after rules out the first byte of == and =>.
            bool compound = before == '=' || before == '!' || before == '<' || before == '>' || before == '+' ||
                            before == '-' || before == '*' || before == '/' || before == '%' || before == '&' ||
                            before == '|' || before == '^' || before == '?';
            if (!compound && after != '=' && after != '>') return pos;
        }
        scan.consume();
    }
    return std::nullopt;
}

std::optional<std::size_t> find_top_level_byte(std::string_view code, std::string_view bytes) {
    CodeScanner scan(code, 0);
    while (scan.next()) {
        if (scan.depth() == 0 && bytes.find(scan.byte()) != std::string_view::npos) return scan.pos();
        scan.consume();
    }
    return std::nullopt;
}

}  // namespace quorv::web::svelte
