/*
 * Checks the rule code grammar against a table of texts, marked as selector, exact code, both or
 * neither. A selector may stop early, as QFA0 does, while an exact code is complete, as QFA001 is.
 * The helpers that match letters followed by digits are tested on their own.
 */
#include <gtest/gtest.h>

#include "policy/grammar.hpp"
#include "policy/rule_codes.hpp"

using namespace quorv::policy;

namespace {

struct Shape {
    std::string text;
    bool selector;
    bool exact;
};

TEST(RuleCodeGrammar, SelectorsAndExactCodes) {
    // After QF come one letter and up to three digits: QFA12 is only a selector, QFA001 is exact,
    // QFA0001 is neither. After QP an exact code needs a letter before its digits, so QP12 is only
    // a selector; X needs none, so X1 is exact.
    const std::vector<Shape> shapes{
        {"X", true, false},
        {"QF", true, false},
        {"QP", true, false},
        {"QFA", true, false},
        {"QFA0", true, false},
        {"QFA00", true, false},
        {"QFA12", true, false},
        {"QFA001", true, true},
        {"QFA123", true, true},
        {"QPDG", true, false},
        {"QPDG022", true, true},
        {"QPDGA001", true, true},
        {"QP12", true, false},
        {"XAPI", true, false},
        {"XAB1", true, true},
        {"X1", true, true},
        {"XAPI001", true, true},
        {"QPABCDEFG123456789", true, true},
        {"QF1", false, false},
        {"QFAB01", false, false},
        {"QFAB", false, false},
        {"QFA0001", false, false},
        {"QFA1234", false, false},
        {"qfa001", false, false},
        {"qfa", false, false},
        {"Q", false, false},
        {"", false, false},
        {"QPDG1A", false, false},
        {"X1A", false, false},
        {"Xapi1", false, false},
        {"QWT001", false, false},
        {"RSA001", false, false},
        {"ABC", false, false},
        {"QFA 001", false, false},
        {"QFA00\xC3\xA9", false, false},
        {"XÄ1", false, false},
        {"QF_A001", false, false},
        {"QPDG-001", false, false},
    };
    for (const Shape& shape : shapes) {
        EXPECT_EQ(rule_selector_is_valid(shape.text), shape.selector) << '"' << shape.text << '"';
        EXPECT_EQ(is_exact_rule_code(shape.text), shape.exact) << '"' << shape.text << '"';
        if (shape.exact) {
            EXPECT_TRUE(shape.selector) << "every exact code is a selector: " << shape.text;
        }
    }
}

TEST(RuleCodeGrammar, Helpers) {
    // Either part may be missing, so even empty text passes.
    EXPECT_TRUE(letters_then_digits(""));
    EXPECT_TRUE(letters_then_digits("AB"));
    EXPECT_TRUE(letters_then_digits("12"));
    EXPECT_TRUE(letters_then_digits("AB12"));
    EXPECT_FALSE(letters_then_digits("A1B"));
    EXPECT_FALSE(letters_then_digits("ab"));

    // The last argument asks for a letter between prefix and digits: QPDG1 has DG, QP1 has none,
    // and X1 may do without. XAB and the bare QP fail for want of a digit.
    EXPECT_TRUE(match_prefix_letters_digits("QPDG1", "QP", true));
    EXPECT_FALSE(match_prefix_letters_digits("QP1", "QP", true));
    EXPECT_TRUE(match_prefix_letters_digits("X1", "X", false));
    EXPECT_FALSE(match_prefix_letters_digits("XAB", "X", false));
    EXPECT_FALSE(match_prefix_letters_digits("Q", "QP", false));
    EXPECT_FALSE(match_prefix_letters_digits("QP", "QP", false));
}

}  // namespace
