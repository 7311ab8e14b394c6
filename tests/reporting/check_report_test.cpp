/*
 * Pins the text of the check report byte for byte, in plain and coloured form. Tests build
 * CheckResult values by hand, pass them to render_check_summary with a root directory, and compare
 * the output, whose source excerpts come from files in a TempDir or from texts handed over
 * directly. The helpers for wrapping notes, reading one source line and shortening paths are also
 * tested alone. Where a test uses a root without the named files, the blocks show no excerpt.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "reporting/check_report.hpp"
#include "support/temp_dir.hpp"

using namespace quorv::reporting;
using quorv::model::Analyzer;
using quorv::model::CheckResult;
using quorv::model::Fault;
using quorv::model::ThresholdUse;
using quorv::test_support::TempDir;

namespace {

// Leaves the alias unset; a test that needs one assigns alias_of afterwards. The warning flag does
// not file the fault anywhere, so the caller must still put it into the warnings list.
Fault fault(std::string code, std::string path, std::optional<std::uint32_t> line, std::optional<std::uint32_t> column,
            std::string message = "message", std::optional<std::string> remediation = std::nullopt,
            bool warning = false) {
    return Fault{std::move(code), std::nullopt,       std::move(path),        line,
                 column,          std::move(message), std::move(remediation), warning};
}

// The third argument turns on colour and the fourth adds the warning count. An empty list of
// results and a single default result both count as zero faults.
TEST(CheckSummary, EmptyRunsSummariseWithoutFaults) {
    EXPECT_EQ(render_check_summary({}, "/repo", false, false).text, "Found 0 faults\n");
    EXPECT_EQ(render_check_summary({CheckResult{}}, "/repo", false, true).text, "Found 0 faults and 0 warnings\n");
    auto colored = render_check_summary({}, "/repo", true, false);
    EXPECT_EQ(colored.text, "\x1b[1;32mFound 0 faults\x1b[0m\n");
    EXPECT_FALSE(colored.has_faults);
}

TEST(CheckSummary, FaultBlockWithExcerptAndHelp) {
    TempDir repo;
    // The first line ends in CRLF and the second in LF, so the excerpt also shows that mixed
    // endings do not shift the line count. Columns start at 0: column 4 of "def f(a" is the "f" of
    // the function name.
    repo.write("src/app/service.py", "import os\r\ndef f(a, b, c, d):\n    pass\n");
    CheckResult result;
    result.faults.push_back(fault("QFS010", "src/app/service.py", 2, 4, "function has 4 parameters",
                                  "Group related parameters into a value object."));
    auto summary = render_check_summary({result}, repo.path(), false, false);
    EXPECT_TRUE(summary.has_faults);
    EXPECT_EQ(summary.text,
              "QFS010  function has 4 parameters\n"
              " --> src/app/service.py:2:4\n"
              "  |\n"
              "2 | def f(a, b, c, d):\n"
              "  |     ^\n"
              "  |\n"
              "  = help: Group related parameters into a value object.\n"
              "\n"
              "Found 1 fault\n");
}

// The check hands over the texts it read: the report quotes them and reads
// only the files it was not given.
TEST(CheckSummary, QuotesHeldTextsBeforeReadingFiles) {
    TempDir repo;
    repo.write("on_disk.py", "disk = 1\n");
    CheckResult result;
    // Added out of path order on purpose; the report lists held.py, invalid.py and on_disk.py.
    result.faults.push_back(fault("QFS010", "held.py", 1, 1, "m"));
    result.faults.push_back(fault("QFS010", "on_disk.py", 1, 1, "m"));
    result.faults.push_back(fault("QFS010", "invalid.py", 1, 1, "m"));
    // Keys are full paths, although the faults carry paths relative to the root. Neither held file
    // exists on disk, so an excerpt for held.py can come only from this map. Its byte order mark
    // is dropped before the caret is placed, and the text that is not valid UTF-8 gives a location
    // without an excerpt.
    const HeldTexts held{{(repo.path() / "held.py").native(), quorv::support::SharedText("\xEF\xBB\xBFheld = 1\n")},
                         {(repo.path() / "invalid.py").native(), quorv::support::SharedText("bad = '\xFF'\n")}};
    auto summary = render_check_summary({result}, repo.path(), false, false, &held);
    EXPECT_EQ(summary.text,
              "QFS010  m\n --> held.py:1:1\n  |\n1 | held = 1\n  |  ^\n  |\n\n"
              "QFS010  m\n --> invalid.py:1:1\n\n"
              "QFS010  m\n --> on_disk.py:1:1\n  |\n1 | disk = 1\n  |  ^\n  |\n\n"
              "Found 3 faults\n");
}

TEST(CheckSummary, ColouredFaultBlock) {
    TempDir repo;
    repo.write("a.py", "x = 1\n");
    CheckResult result;
    // Without a column the location ends in "-" and the caret falls under the first character.
    Fault f = fault("QPDGA001", "a.py", 1, std::nullopt, "msg", "fix it");
    f.alias_of = "QFA001";
    result.faults.push_back(f);
    auto summary = render_check_summary({result}, repo.path(), true, false);
    EXPECT_EQ(summary.text,
              "\x1b[1;38;5;208mQPDGA001 (alias QFA001)\x1b[0m  msg\n"
              "\x1b[2m --> a.py:1:-\x1b[0m\n"
              "\x1b[2m  |\x1b[0m\n"
              "\x1b[2m1 |\x1b[0m x = 1\n"
              "\x1b[2m  |\x1b[0m \x1b[1;38;5;208m^\x1b[0m\n"
              "\x1b[2m  |\x1b[0m\n"
              "  \x1b[2m= help:\x1b[0m fix it\n"
              "\n"
              "\x1b[1;38;5;208mFound 1 fault\x1b[0m\n");
}

TEST(CheckSummary, OrdersByPathLineColumnCodeAndPutsWarningsLast) {
    CheckResult first;
    // Spread over two results and out of order, to show that the report merges results before
    // sorting. Column 0 is a real column and prints as 0, while a missing one prints as "-". A
    // warning comes after the last fault even when its path sorts first.
    first.faults = {fault("QFB", "b.py", 1, 1), fault("QFB", "a.py", 2, std::nullopt), fault("QFA", "a.py", 2, 0),
                    fault("QFC", "a.py", 1, 9)};
    first.warnings = {fault("QFW", "a.py", std::nullopt, std::nullopt, "warned", std::nullopt, true)};
    CheckResult second;
    second.warnings = {fault("QFV", "a.py", 3, 1, "warned too", "Rename it.", true)};
    auto summary = render_check_summary({first, second}, "/nowhere", false, true);
    EXPECT_EQ(summary.text,
              "QFC  message\n --> a.py:1:9\n\n"
              "QFA  message\n --> a.py:2:0\n\n"
              "QFB  message\n --> a.py:2:-\n\n"
              "QFB  message\n --> b.py:1:1\n\n"
              "QFW  warned\n --> a.py:-:-\n  = warning\n\n"
              "QFV  warned too\n --> a.py:3:1\n  = warning: Rename it.\n\n"
              "Found 4 faults and 2 warnings\n");
}

// One path's blocks share their wrapped notes; a fault's note and a
// warning's with the same text still carry their own labels.
TEST(CheckSummary, RepeatedRemediationsKeepTheirLabelsAndPaths) {
    const std::string long_note =
        "Split the module along its responsibilities so that each part stays small enough to read in one sitting.";
    CheckResult result;
    result.faults = {fault("QFA", "a.py", 1, 0, "m", long_note), fault("QFA", "a.py", 2, 0, "m", long_note),
                     fault("QFA", "b.py", 1, 0, "m", long_note)};
    result.warnings = {fault("QFW", "b.py", 2, 0, "w", long_note, true)};
    // The label counts towards the 100-character line. Up to "read" the note is 88 characters:
    // after the 10 characters of "  = help: " that makes 98 and fits, but after the 13 of "  =
    // warning: " it makes 101, so "read" moves to the next line. A wrapped note reused between the
    // two labels would therefore break in the wrong place.
    const std::string wrapped_help =
        "  = help: Split the module along its responsibilities so that each part stays "
        "small enough to read\n          in one sitting.";
    const std::string wrapped_warning =
        "  = warning: Split the module along its responsibilities so that each part "
        "stays small enough to\n          read in one sitting.";
    auto summary = render_check_summary({result}, "/nowhere", false, true);
    EXPECT_EQ(summary.text, "QFA  m\n --> a.py:1:0\n" + wrapped_help + "\n\nQFA  m\n --> a.py:2:0\n" + wrapped_help +
                                "\n\nQFA  m\n --> b.py:1:0\n" + wrapped_help + "\n\nQFW  w\n --> b.py:2:0\n" +
                                wrapped_warning + "\n\nFound 3 faults and 1 warning\n");
}

// The result depends on faults alone: with only a warning, has_faults stays false and the closing
// line keeps the green used for zero faults.
TEST(CheckSummary, WarningsAloneNeverFail) {
    CheckResult result;
    result.warnings = {fault("QFW", "a.py", 1, 1, "w", std::nullopt, true)};
    auto summary = render_check_summary({result}, "/nowhere", true, false);
    EXPECT_FALSE(summary.has_faults);
    EXPECT_NE(summary.text.str().find("\x1b[1;32mFound 0 faults\x1b[0m\n"), std::string::npos);
}

TEST(CheckSummary, EvaluationAppliedAndThresholdLines) {
    CheckResult python;
    python.selected = 7;
    python.excluded = 3;
    python.applied_exceptions = 1;
    // Entered twice below but reported as one override, so identical uses are merged. The quotes
    // in the reason come out escaped inside the quoted field.
    ThresholdUse use{"src/big.py", "max_file_lines", 0, "src/*.py", "generated \"tables\"", 900};
    python.threshold_uses = {use, use};
    auto plain = render_check_summary({python}, "/r", false, false).text;
    // The total of 10 is the 7 selected files plus the 3 excluded ones.
    EXPECT_EQ(plain,
              "Found 0 faults\n"
              "Evaluation: 7 of 10 Python files (3 excluded by config)\n"
              "Applied 1 rule exception\n"
              "Applied 1 threshold override\n"
              "\n"
              "Threshold override: max_file_lines=900 path=src/big.py pattern=src/*.py order=0 "
              "reason=\"generated \\\"tables\\\"\"\n");

    // A second analyzer in the run changes the wording from "Python files" to "source files", even
    // though this result adds no files of its own.
    CheckResult rust;
    rust.analyzer = Analyzer::Rust;
    auto colored = render_check_summary({python, rust}, "/r", true, false).text.str();
    EXPECT_NE(colored.find("\x1b[0m\n\n\x1b[2mEvaluation: 7 of 10 source files (3 excluded by config)\x1b[0m\n"
                           "Applied 1 rule exception\n"),
              std::string::npos)
        << colored;

    // With nothing excluded the evaluation line is left out, although 5 files were selected.
    CheckResult no_exclusions;
    no_exclusions.selected = 5;
    EXPECT_EQ(render_check_summary({no_exclusions}, "/r", false, false).text, "Found 0 faults\n");
}

TEST(WrapReportText, WrapsWordsAndSplitsLongOnes) {
    // A word too long for a line is cut. The prefix and the continuation indent both take 10 of
    // 100 characters, so 200 characters split into 90, 90 and 20.
    auto lines = wrap_report_text(std::string(200, 'x'), "help", false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  = help: " + std::string(90, 'x'));
    EXPECT_EQ(lines[1], std::string(10, ' ') + std::string(90, 'x'));
    EXPECT_EQ(lines[2], std::string(10, ' ') + std::string(20, 'x'));

    // The first line holds 13 + 85 = 98 characters, so the next word moves down whole instead of
    // being split. Continuation lines are indented by 10 whichever label is used.
    std::string words = std::string(85, 'a') + " " + std::string(20, 'b') + " c";
    lines = wrap_report_text(words, "warning", false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  = warning: " + std::string(85, 'a'));
    EXPECT_EQ(lines[1], std::string(10, ' ') + std::string(20, 'b') + " c");

    // Text made only of blanks still gives one line, the label with its trailing space.
    EXPECT_EQ(wrap_report_text(" \t ", "help", false), std::vector<std::string>{"  = help: "});
    // Width counts characters, not bytes.
    lines = wrap_report_text(
        std::string(45, 'a') + " " +
            [] {
                std::string s;
                // One character in two bytes.
                for (int i = 0; i < 44; ++i) s += "\xc3\xa9";
                return s;
            }(),
        "help", false);
    // 45 + 1 + 44 is 90 characters, exactly the room after the label; counted in bytes it would be
    // 134 and would wrap.
    EXPECT_EQ(lines.size(), 1u);
}

TEST(ReadSourceLine, LinesAndMissingFiles) {
    TempDir dir;
    auto path = dir.write("f.py", "one\r\ntwo\nthree");
    EXPECT_EQ(read_source_line(path, 0), "one");
    EXPECT_EQ(read_source_line(path, 2), "two");
    // The last line counts even without a newline after it; the line after it gives no value.
    EXPECT_EQ(read_source_line(path, 3), "three");
    EXPECT_EQ(read_source_line(path, 4), std::nullopt);
    // Text that is not valid UTF-8, a missing file and a directory all give no value instead of an
    // error.
    EXPECT_EQ(read_source_line(dir.write("bad.py", "\xff\n"), 1), std::nullopt);
    EXPECT_EQ(read_source_line(dir.path() / "missing.py", 1), std::nullopt);
    EXPECT_EQ(read_source_line(dir.path(), 1), std::nullopt);
    // A FIFO without a writer is refused, not waited on.
    const auto fifo = dir.path() / "pipe.py";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_source_line(fifo, 1), std::nullopt);
}

// Only a path below the root is shortened; a relative path passes through, and an absolute one
// elsewhere stays whole.
TEST(DisplayPath, RelativeAndAbsoluteForms) {
    EXPECT_EQ(display_path("src/a.py", "/repo"), "src/a.py");
    EXPECT_EQ(display_path("/repo/src/a.py", "/repo"), "src/a.py");
    EXPECT_EQ(display_path("/elsewhere/a.py", "/repo"), "/elsewhere/a.py");
}

TEST(CheckSummary, LineTwelveCaretSitsUnderTheColumn) {
    TempDir repo;
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "\n";
    text += "value = call()\n";
    repo.write("m.py", text);
    CheckResult result;
    result.faults.push_back(fault("QFH001", "m.py", 12, 5));
    auto rendered = render_check_summary({result}, repo.path(), false, false).text.str();
    EXPECT_NE(rendered.find("  |\n12 | value = call()\n  |      ^\n  |\n"), std::string::npos) << rendered;
}

// A minified file: findings on its one long line each show it whole, and a
// short line beside it still reads as its own text, in plain and colored form.
TEST(CheckSummary, FindingsOnOneLongLineEachShowItWhole) {
    TempDir repo;
    // 8 + 5000 characters, so the deepest caret, at column 4100, still falls inside the line.
    const std::string long_line = "var a=1;" + std::string(5000, 'x');
    repo.write("bundle.js", long_line + "\r\nshort();\n");
    CheckResult result;
    result.analyzer = Analyzer::Typescript;
    // Carets deep in the line, the wider one after the narrower.
    result.faults = {fault("QW1", "bundle.js", 1, 0), fault("QW2", "bundle.js", 1, 3),
                     fault("QW3", "bundle.js", 1, 600), fault("QW4", "bundle.js", 1, 4100),
                     fault("QW5", "bundle.js", 2, 1)};
    const std::string plain = render_check_summary({result}, repo.path(), false, false).text.str();
    auto located = [&](std::string code, std::size_t column) {
        return code + "  message\n --> bundle.js:1:" + std::to_string(column) + "\n  |\n1 | " + long_line + "\n  | " +
               std::string(column, ' ') + "^\n  |\n\n";
    };
    EXPECT_EQ(plain, located("QW1", 0) + located("QW2", 3) + located("QW3", 600) + located("QW4", 4100) +
                         "QW5  message\n --> bundle.js:2:1\n  |\n2 | short();\n  |  ^\n  |\n\nFound 5 faults\n");
    const std::string colored = render_check_summary({result}, repo.path(), true, false).text.str();
    // The padding before the caret stays outside the colour codes, which wrap the caret alone.
    EXPECT_NE(colored.find("\x1b[2m1 |\x1b[0m " + long_line + "\n\x1b[2m  |\x1b[0m " + std::string(4100, ' ') +
                           "\x1b[1;38;5;208m^"),
              std::string::npos)
        << colored.substr(0, 200);
}

}  // namespace
