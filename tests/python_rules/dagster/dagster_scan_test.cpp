/*
 * Pins down the text helpers behind the Dagster rules, which read Python source as plain lines.
 * split_lines comes first: its Lines feed the decorator, definition, signature and parameter
 * helpers, which find a definition by the 1-based number of its def line. Further tests cover
 * quoted strings, module names, the construction of findings and path containment. The tests share
 * no state.
 */
#include "python_rules/dagster/dagster_scan.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::python_rules::dagster {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

// A final line break opens no further line, so "a\nb\n" has two lines. line_at answers numbers
// outside them, here 0 and 3, with an empty text.
TEST(DagsterLines, SplitDropsLineBreaksAndNoFinalEmptyLine) {
    EXPECT_EQ(split_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(line_at(split_lines("a\nb\n"), 3), "");
    EXPECT_EQ(line_at(split_lines("a\nb\n"), 0), "");
}

// Indentation isn't expanded to tab stops: a tab and two spaces give 3. The single character
// U+3000 also gives 3, its length in UTF-8 bytes, so the result is an offset into the line and not
// a visible width.
TEST(DagsterLines, TrimAndIndentationCountUnicodeWhiteSpace) {
    EXPECT_EQ(indentation_of("\t  x"), 3u);
    EXPECT_EQ(indentation_of("\u3000x"), 3u);
    EXPECT_EQ(trim_text(" \u00a0x y\u2003 "), "x y");
    EXPECT_EQ(trim_text_end("  x  "), "  x");
}

// The scan climbs from the line above the def, which is why stacked decorators come out as inner,
// then outer. Blank lines and the lines of a decorator's argument list are passed over, but a
// comment or statement stops it. A name loses its module prefix and everything from the
// parenthesis on, but isn't trimmed: "@asset (x)" gives "asset " with the blank.
TEST(DagsterDecorators, NamesAboveADefinitionNearestFirst) {
    struct Case {
        std::string name;
        std::string source;
        std::uint32_t line;
        Names expected;
    };
    const std::vector<Case> cases{
        {"argument list over three lines", "@asset(\n    key='x',\n)\ndef f():\n    pass\n", 4, {"asset"}},
        {"module prefix and arguments", "@dg.asset(name='x')\ndef f():\n    pass\n", 2, {"asset"}},
        {"stacked", "@outer\n@dg.inner(x)\ndef f():\n    pass\n", 3, {"inner", "outer"}},
        {"blank line is skipped", "@asset\n\ndef f():\n    pass\n", 3, {"asset"}},
        {"comment ends the scan", "@asset\n# note\ndef f():\n    pass\n", 3, {}},
        {"statement ends the scan", "@asset\nx = 1\ndef f():\n    pass\n", 3, {}},
        {"first line", "def f():\n    pass\n", 1, {}},
        {"blank before the argument list stays", "@asset (x)\ndef f():\n    pass\n", 2, {"asset "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decorator_names_above(split_lines(c.source), c.line), c.expected) << c.name;
    }
    constexpr std::string_view asset_names[]{"asset", "multi_asset"};
    // The prefix dg. is dropped before comparing, and names must match whole: "assets" isn't
    // accepted for "asset".
    EXPECT_TRUE(has_decorator_named(split_lines("@dg.multi_asset()\ndef f(): ...\n"), 2, asset_names));
    EXPECT_FALSE(has_decorator_named(split_lines("@assets\ndef f(): ...\n"), 2, asset_names));
}

TEST(DagsterDefinitions, DefinitionTextHeaderAndIndentedBody) {
    const Lines lines = split_lines(
        "def f(\n    a,\n) -> int:\n    x = (\n        1)\n\n    return x\ny = 2\n"
        "class C:\n    def m(self):\n        return 1\n    z = 3\nw = 4\n");
    // The closing ") -> int:" stands at the def's own indentation yet belongs to the header, so it
    // must not end the definition. The body then runs over the inner blank line up to "y = 2".
    EXPECT_EQ(definition_text(lines, 1), "def f(\n    a,\n) -> int:\n    x = (\n        1)\n\n    return x");
    EXPECT_EQ(definition_text(lines, 10), "    def m(self):\n        return 1");
    EXPECT_EQ(definition_text(lines, 99), "");
    // A blank line after the body is kept, which leaves the trailing line break in the expected
    // text.
    EXPECT_EQ(definition_text(split_lines("def f():\n    pass\n\ny = 1\n"), 1), "def f():\n    pass\n");
}

// Header lines are trimmed and joined with nothing between them, so "a: int," and "*," become "a:
// int,*,". The colon of an annotation doesn't end the header.
TEST(DagsterDefinitions, SignatureGluesTrimmedHeaderLines) {
    const Lines lines = split_lines("def f(\n    a: int,\n    *,\n    b: str,\n) -> None:\n    pass\n");
    EXPECT_EQ(signature_text(lines, 1), "def f(a: int,*,b: str,) -> None:");
    EXPECT_EQ(signature_text(split_lines("def g() -> MaterializeResult:\n    x = 1\n"), 1),
              "def g() -> MaterializeResult:");
}

// Annotations and defaults are cut off, self, cls and "/" are left out, and "*" or "*args" ends
// the list. A parameter without a name still counts: "=1" yields an empty string.
TEST(DagsterDefinitions, PositionalParametersStopAtTheStar) {
    struct Case {
        std::string header;
        Names expected;
    };
    const std::vector<Case> cases{
        {"def f(context: AssetExecutionContext, *, config: Config) -> None:", {"context"}},
        {"def f(self, context, /, other=1):", {"context", "other"}},
        {"def f():", {}},
        {"def f(*, context):", {}},
        {"def f(context, *args):", {"context"}},
        {"def f(context: Ctx = None, second=1):", {"context", "second"}},
        {"def f(cls, =1):", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset_callback_parameters(split_lines(c.header + "\n    pass\n"), 1), c.expected) << c.header;
    }
}

// Each result pairs the offset of the opening quote with the raw text, backslashes included.
// Triple quotes get no special treatment: """d""" reads as an empty string at 0, "d" at 2 and an
// empty one at 5. An unclosed string runs to the end, unless the text stops on a backslash, which
// yields nothing.
TEST(DagsterStrings, QuotedStringsKeepEscapesAndRunToTheEnd) {
    using Strings = std::vector<QuotedString>;
    EXPECT_EQ(quoted_strings(R"(x = "a\"b" + 'c')"), (Strings{{4, R"(a\"b)"}, {13, "c"}}));
    EXPECT_EQ(quoted_strings(R"("""d""")"), (Strings{{0, ""}, {2, "d"}, {5, ""}}));
    EXPECT_EQ(quoted_strings("x = 'open"), (Strings{{4, "open"}}));
    EXPECT_TRUE(quoted_strings("x = 'open\\").empty());
    EXPECT_EQ(quoted_strings("\"it's\""), (Strings{{0, "it's"}}));
}

// The text must start with the package and a dot, followed by non-empty segments of ASCII letters,
// digits or underscores. The bare package name doesn't count.
TEST(DagsterStrings, ModuleReferenceStringsSpellDottedNamesInThePackage) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases{
        {"pkg.billing.jobs", true}, {"pkg.a_1.B", true}, {"pkg", false},    {"pkg.", false},
        {"pkg.billing-x", false},   {"pkgx.a", false},   {"pkg..a", false}, {"other.pkg.a", false},
        {"pkg.bill ing", false},    {"pkg.é", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_module_reference_string(c.text, "pkg"), c.expected) << c.text;
}

TEST(DagsterNames, UnitModuleNameFromRootAndSegments) {
    struct Case {
        Names segments;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"defs", "assets", "x", "assets.py"}, "pkg.defs.assets.x.assets"},
        {{"defs", "__init__.py"}, "pkg.defs"},
        {{"__init__.py"}, "pkg"},
        {{"defs", "job.pyi"}, "pkg.defs.job.pyi"},
    };
    for (const Case& c : cases) {
        NativeRuleContext context;
        context.source_root_name = "pkg";
        context.relative_parts = c.segments;
        EXPECT_EQ(unit_module_name(context), c.expected);
    }
    // With true, the joined module path is the only result and the names a and b are ignored; with
    // false, the names themselves are returned.
    EXPECT_EQ(imported_module_names(Names{"pkg", "defs"}, Names{"a", "b"}, true), Names{"pkg.defs"});
    EXPECT_EQ(imported_module_names(Names{}, Names{"os.path", "sys"}, false), (Names{"os.path", "sys"}));
    EXPECT_EQ(file_stem("x.py.py"), "x");
    EXPECT_EQ(directory_of("a/b/c.py"), "a/b");
    EXPECT_EQ(directory_of("c.py"), "");
}

// A coded finding leaves all three optional fields empty. A path finding fills only the last of
// them, if a path is given, and takes the fixed position 1, 0.
TEST(DagsterFindings, ConstructorsCarryNoTexts) {
    const NativeFinding coded = new_coded_finding("QPDG001", 7, 4);
    EXPECT_EQ(coded, (NativeFinding{"QPDG001", std::nullopt, std::nullopt, std::nullopt, 7, 4}));
    EXPECT_EQ(new_path_finding("QPDG018", "src/pkg/lib"),
              (NativeFinding{"QPDG018", std::nullopt, std::nullopt, "src/pkg/lib", 1, 0}));
    EXPECT_EQ(new_path_finding("QPDG020"), (NativeFinding{"QPDG020", std::nullopt, std::nullopt, std::nullopt, 1, 0}));
}

// "a/bc" begins with the characters of "a/b" but is a different directory, so a plain prefix
// comparison would fail here. A path contains itself, but a parent isn't within its child.
TEST(DagsterPaths, ContainmentComparesWholeComponents) {
    EXPECT_TRUE(path_equals_or_within("a/b/c", "a/b"));
    EXPECT_TRUE(path_equals_or_within("a/b", "a/b"));
    EXPECT_FALSE(path_equals_or_within("a/bc", "a/b"));
    EXPECT_FALSE(path_equals_or_within("a", "a/b"));
    // A failed directory entry turns into an empty optional, so callers can skip it without
    // handling the error.
    EXPECT_EQ(dir_entry_path(std::unexpected(std::make_error_code(std::errc::permission_denied))), std::nullopt);
    const std::filesystem::path existing = std::filesystem::temp_directory_path();
    EXPECT_EQ(dir_entry_path(std::filesystem::directory_entry(existing)), existing);
}

}  // namespace
}  // namespace quorv::python_rules::dagster
