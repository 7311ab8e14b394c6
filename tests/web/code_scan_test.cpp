#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/syntax/code_scan.hpp"

namespace {

using namespace quorv::web::syntax;

// The code the scanner stops at, one piece per consume() (a word whole),
// joined by spaces.
std::string code_pieces(std::string_view text, RegexRule rule) {
    std::string pieces;
    CodeScanner scan(text, 0, rule);
    while (scan.next()) {
        std::size_t at = scan.pos();
        scan.consume();
        if (!pieces.empty()) pieces += ' ';
        pieces += text.substr(at, scan.pos() - at);
    }
    return pieces;
}

// Each caller keeps its own rule for when a `/` starts a regular expression.
TEST(CodeScanner, ReadsASlashByTheCallersRule) {
    struct Case {
        std::string_view text;
        std::string_view after_operators_and_keywords;
        std::string_view after_punctuators;
    };
    // A quote after the slash shows how it was read: inside a regular
    // expression it is stepped over, after a division it opens a string that
    // runs to the end of the line.
    const Case cases[] = {
        {"a = b / c / d", "a = b / c / d", "a = b / c / d"},
        {"x = /[/]'/g; y", "x = ; y", "x = ; y"},
        {"return /'/ + 1", "return + 1", "return /"},
        {"} /'/ + 1", "} /", "} + 1"},
        {"a. /'/ + 1", "a . + 1", "a . /"},
        {"x) /'/ + 1", "x ) /", "x ) /"},
        {"f(`${/'}/}`, 2)", "f ( } , 2 )", "f ( } , 2 )"},
        {"a = // b /'\n/'/ c", "a = c", "a = c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code_pieces(c.text, RegexRule::AfterOperatorsAndKeywords), c.after_operators_and_keywords) << c.text;
        EXPECT_EQ(code_pieces(c.text, RegexRule::AfterPunctuators), c.after_punctuators) << c.text;
    }
}

// The escapes of template text, nested templates included, and no backslash
// of a string, comment or regular expression.
TEST(CodeScanner, RecordsTemplateEscapes) {
    const std::string_view text = "'\\`' + `a\\`${/\\//.x + `\\${b}`}\\\\` /* `\\x` */ + `\\u{41}`";
    std::vector<std::size_t> escapes;
    CodeScanner scan(text, 0, RegexRule::AfterPunctuators);
    scan.record_template_escapes(escapes);
    while (scan.next()) scan.consume();
    std::vector<std::string_view> escaped;
    for (std::size_t at : escapes) escaped.push_back(text.substr(at, 2));
    EXPECT_EQ(escaped, (std::vector<std::string_view>{"\\`", "\\$", "\\\\", "\\u"}));
}

}  // namespace
