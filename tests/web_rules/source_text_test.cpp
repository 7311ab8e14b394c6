/*
 * Pins down three helpers that work on plain source text: blanking comments and literals, telling
 * whether an offset lies in an export head or a `Props` body, and matching names against patterns.
 * The tests are independent tables that share no state.
 */
#include <gtest/gtest.h>

#include "web_rules/source_text.hpp"

namespace quorv::web_rules {
namespace {

// Line feeds survive and each other blanked byte becomes one space, so offsets and line numbers
// found in the blanked text also hold in the source. `'é'` becomes four spaces because the letter
// takes two bytes. An unclosed comment or quote blanks to the end of the text.
TEST(SourceText, CommentsAndLiteralsBlankByteForByte) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a // b\nc", "a     \nc"},
        {"a /* b\nc */ d", "a     \n     d"},
        {"a /* open", "a        "},
        {"x = 'it''s'", "x =        "},
        {R"(x = "a\"b" + y)", "x =        + y"},
        {"x = `a ${'b'} c`;", "x =             ;"},
        {"x = 'open\nline", "x =      \n    "},
        // A quote in a regular expression opens a literal.
        {"r = /'/; y", "r = /     "},
        {"s = 'é' + t", "s =      + t"},
        {"\xff // x", ""},
    };
    for (const auto& [text, blanked] : cases) {
        EXPECT_EQ(blank_comments_and_strings(text), blanked) << text;
        // Text that is not valid UTF-8 yields an empty result, so its length cannot match.
        if (!blanked.empty()) {
            EXPECT_EQ(blank_comments_and_strings(text).size(), text.size()) << text;
        }
    }
}

// A head ends where the function body opens. `Props` must be the whole interface name with its
// brace next, apart from white space.
TEST(SourceText, ExportHeadsAndPropsBodies) {
    struct Case {
        std::string text;
        std::string marker;
        bool inside;
    };
    const std::vector<Case> cases{
        {"export function f(a: any) {}", "any", true},
        {"export function f(a: number) { const b: any = 1; }", "any", false},
        {"export interface User { name: any }", "any", false},
        {"export interface User\n  extends Base<any> {}", "any", false},
        {"export type Handler = (a: any) => void;", "any", true},
        {"exported(a as any);", "any", false},
        {"const x = 1; interface Props { value: any }", "any", true},
        {"interface  Props\n{\n  value: any }", "any", true},
        {"interface Props { value: string }\nlet a: any;", "any", false},
        {"interface PropsExtra { value: any }", "any", false},
        {"interface Props extends Base { value: any }", "any", false},
        {"_export function f(a: any) {}", "any", false},
    };
    for (const Case& entry : cases) {
        // The first occurrence counts, so a marker must not appear earlier in its text.
        const std::size_t offset = entry.text.find(entry.marker);
        EXPECT_EQ(inside_export_or_props_interface(entry.text, offset), entry.inside) << entry.text;
    }
}

// The underscore in `is_*` also accepts a capital letter in its place, which lets `isValid` match
// but not `island`. A star may match nothing.
TEST(SourceText, NamePatterns) {
    struct Case {
        std::string name;
        std::string pattern;
        bool matches;
    };
    const std::vector<Case> cases{
        {"is_valid", "is_*", true},
        {"isValid", "is_*", true},
        {"island", "is_*", false},
        {"is", "is_*", false},
        {"isÉtat", "is_*", true},
        {"validateUser", "validate*", true},
        {"validate", "validate*", true},
        {"revalidate", "validate*", false},
        {"getUserName", "get*Name", true},
        {"getUser", "get*Name", false},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"a*b", "a*b", true},
        {"ab", "a**b", true},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(matches_name_pattern(entry.name, entry.pattern), entry.matches)
            << entry.name << " ~ " << entry.pattern;
}

}  // namespace
}  // namespace quorv::web_rules
