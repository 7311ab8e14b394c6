/*
 * Checks how the bytes of a Python file become UTF-8 text with plain newlines. The encoding comes
 * from a byte order mark, from a declaration in the first two lines, or else is UTF-8. Tables of
 * small contents cover the accepted cases and the error messages, and a last test covers a first
 * line that is not UTF-8.
 */
#include "mapping/source_decoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::mapping {
namespace {

TEST(PythonSourceDecoding, DecodesByMarkDeclarationOrDefault) {
    struct Case {
        std::string name;
        std::string content;
        std::string text;
    };
    // The byte 80 tells two close encodings apart: latin-1 makes it U+0080, written C2 80, and
    // cp1252 makes it the euro sign, written E2 82 AC. Where the mark wins, C3 A9 stays as it is;
    // read as latin-1 it would become four bytes. In the last case a lone return and a return with
    // newline each become one newline, so c is followed by an empty line.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"mark alone", "\xEF\xBB\xBF", ""},
        {"mark wins over a declaration", "\xEF\xBB\xBF# coding: latin-1\nx = '\xC3\xA9'\n",
         "# coding: latin-1\nx = '\xC3\xA9'\n"},
        {"latin-1 spelled Latin_1", "# coding: Latin_1\n\x80\n", "# coding: Latin_1\n\xC2\x80\n"},
        {"latin-1 spelled ISO-8859-1", "#coding=ISO-8859-1\n\xE9\n", "#coding=ISO-8859-1\n\xC3\xA9\n"},
        {"latin-1 spelled l1", "# coding: l1\n\xE9\n", "# coding: l1\n\xC3\xA9\n"},
        {"cp1252 through the codec table", "# coding: cp1252\n\x80\n", "# coding: cp1252\n\xE2\x82\xAC\n"},
        {"windows-1252 alias", "# -*- coding: windows-1252 -*-\n\x80\n",
         "# -*- coding: windows-1252 -*-\n\xE2\x82\xAC\n"},
        {"utf-8-sig without a mark", "# coding: utf-8-sig\nx\n", "# coding: utf-8-sig\nx\n"},
        {"declaration on the second line", "#!/usr/bin/python\n# vim: set fileencoding=latin-1 :\n\xE9",
         "#!/usr/bin/python\n# vim: set fileencoding=latin-1 :\n\xC3\xA9"},
        {"no comment sign needed", "x = 1  # coding: latin-1\n\xE9", "x = 1  # coding: latin-1\n\xC3\xA9"},
        {"no separator declares nothing", "# coding utf-8\nx\n", "# coding utf-8\nx\n"},
        {"line ends", "a\r\nb\rc\r\r\nd", "a\nb\nc\n\nd"},
    };
    for (const Case& c : cases) {
        auto text = decode_python_source("p.py", c.content);
        // The test must stop here on a failure, since the next line reads the text.
        ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error();
        EXPECT_EQ(*text, c.text) << c.name;
    }
}

TEST(PythonSourceDecoding, FailuresNameTheFileAndTheProblem) {
    struct Case {
        std::string name;
        std::string content;
        std::string message;
    };
    // The byte 81 has no character in cp1252, and 82 in shift_jis opens a pair that a newline
    // cannot complete. Both must fail rather than be replaced.
    const std::vector<Case> cases = {
        {"no declaration, not UTF-8", "x = '\xE9'\n", "Could not parse p.py: invalid or missing encoding declaration"},
        {"ascii declared", "# coding: ascii\n\xE9\n", "Could not parse p.py: source is not valid ASCII"},
        {"third line is not read", "\n\n# coding: latin-1\n\xE9\n",
         "Could not parse p.py: invalid or missing encoding declaration"},
        {"an undecodable first line is not searched", "# coding: latin-1 \xE9\n\xE9\n",
         "Could not parse p.py: invalid or missing encoding declaration"},
        {"strict codec", "# coding: cp1252\n\x81\n", "Could not parse p.py: source is not valid cp1252"},
        {"multi-byte codec", "# coding: shift_jis\n\x82\n", "Could not parse p.py: source is not valid shift_jis"},
    };
    for (const Case& c : cases) {
        auto text = decode_python_source("p.py", c.content);
        ASSERT_FALSE(text.has_value()) << c.name;
        EXPECT_EQ(text.error(), c.message) << c.name;
    }
    auto unsupported = decode_python_source("p.py", "# coding: rot13\nx\n");
    ASSERT_FALSE(unsupported.has_value());
    // Only the start is compared, which leaves the wording after the semicolon free.
    EXPECT_TRUE(unsupported.error().starts_with("Could not parse p.py: unsupported Python source encoding 'rot13'; "))
        << unsupported.error();
}

TEST(PythonSourceDecoding, TheSecondLineIsSearchedWhenTheFirstIsNotUtf8) {
    // The declaration on the second line governs the whole file, so the E9 in the line before it
    // is decoded as latin-1 too.
    auto text = decode_python_source("p.py", "#\xE9\n# coding: latin-1\n");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, "#\xC3\xA9\n# coding: latin-1\n");
}

}  // namespace
}  // namespace quorv::mapping
