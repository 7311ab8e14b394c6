/*
 * Feeds TOML values to parse_rule_exceptions and parse_test_scopes and compares the outcome, down
 * to the exact error text. check_entry and check_text put the value under the key v, parse the
 * document and hand that node to the parser. An ExceptionMode goes along with the exceptions and
 * decides which source paths pass, whether symbols are allowed and which label the message
 * carries. Most cases are table rows built to break one rule each, so a changed message points at
 * the check that moved.
 */
#include "configuration/rule_exceptions.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing_support::parse_table;

// These are constants, so exception_mode_for has to stay usable at compile time. The fourth kind
// of mode, repository_exception_mode, belongs to no analyzer and is used directly.
constexpr ExceptionMode python_mode = exception_mode_for(model::Analyzer::Python);
constexpr ExceptionMode rust_mode = exception_mode_for(model::Analyzer::Rust);
constexpr ExceptionMode typescript_mode = exception_mode_for(model::Analyzer::Typescript);
constexpr ExceptionMode svelte_mode = exception_mode_for(model::Analyzer::Svelte);

// Builds one complete entry with a fixed valid reason, so a refusal comes from the rule, the path
// or the extra text. The values go in without TOML escaping: a caller that wants one backslash in
// the path must pass two. The extra text lands inside the same [[v]] table, for example a symbols
// line.
support::Status check_entry(ExceptionMode mode, std::string_view rule, std::string_view path,
                            std::string_view extra = "") {
    const auto table =
        parse_table(fmt::format("[[v]]\nrule = \"{}\"\npath = \"{}\"\nreason = \"legacy\"\n{}", rule, path, extra));
    // The node belongs to the table, so the table is kept in a local until parsing is done.
    return parse_rule_exceptions(table.get("v"), mode);
}

// Takes a whole document, for shapes that check_entry cannot build: a wrong container, missing or
// surplus keys, and several entries in a row.
support::Status check_text(std::string_view text, ExceptionMode mode = python_mode) {
    const auto table = parse_table(text);
    return parse_rule_exceptions(table.get("v"), mode);
}

// The label comes from the mode and not from the rule, so a rule with its own path form is still
// refused in the words of the running mode.
std::string path_message(std::string_view label, std::string_view path) {
    return fmt::format("Rule exception path must be one exact repository-relative POSIX {} source file: {}.", label,
                       path);
}

// Paths are compared as written and not normalized: a leading ./ or a doubled slash is refused
// even though it would reach the same file. The suffix depends on the mode: src/a.svelte fails for
// TypeScript, while src/App.svelte passes for Svelte and for repository rules.
TEST(RuleExceptions, PathFormDependsOnTheMode) {
    struct Case {
        ExceptionMode mode;
        const char* rule;
        // Written as it stands inside a TOML string, so a backslash of the path appears doubled
        // here.
        const char* path;
        bool accepted;
    };
    // None of these files is created, so acceptance rests on the text of the path and not on the
    // disk.
    const std::vector<Case> cases = {
        {python_mode, "QFA001", "src/app/main.py", true},
        {python_mode, "QFA001", "./src/app/main.py", false},
        {python_mode, "QFA001", "src//app/main.py", false},
        {python_mode, "QFA001", "src/app/*.py", false},
        {python_mode, "QFA001", "/src/app/main.py", false},
        {python_mode, "QFA001", "src/app/main.ts", false},
        {python_mode, "QFA001", "src\\\\app\\\\main.py", false},
        {rust_mode, "QPRSS001", "Cargo.toml", true},
        {rust_mode, "QPRSS001", "crates/core/Cargo.toml", true},
        {rust_mode, "QPRSS001", "src/lib.rs", true},
        {rust_mode, "QPRSS001", "build.py", false},
        {typescript_mode, "QPTSP001", "src/a.mts", true},
        {typescript_mode, "QPTSP001", "src/a.svelte", false},
        {svelte_mode, "QPSKP001", "src/App.svelte", true},
        {svelte_mode, "QPSKP001", "src/lib/x.ts", true},
        {repository_exception_mode, "XAB1", "src/App.svelte", true},
        {repository_exception_mode, "XAB1", "a/b.py", true},
        {repository_exception_mode, "XAB1", "README.md", false},
        // Two rules have a path rule of their own in every mode.
        {rust_mode, "QFL107", "pyproject.toml", true},
        {svelte_mode, "QFL107", "quorv.toml", true},
        {python_mode, "QFL107", "config/quorv.toml", false},
        {rust_mode, "QFR707", "tests/test_rules.py", true},
        {rust_mode, "QFR707", "src/lib.rs", false},
    };
    for (const auto& c : cases) {
        auto status = check_entry(c.mode, c.rule, c.path);
        if (c.accepted) {
            // The streamed error is evaluated just when the expectation fails, so a successful
            // status is not asked for its error.
            EXPECT_TRUE(status) << c.path << ": " << status.error();
        } else {
            ASSERT_FALSE(status) << c.path;
            std::string written = c.path;
            // The message quotes the path after TOML has read it, so each doubled backslash is
            // reduced to one before comparing. The search resumes one character further on, past
            // the backslash just written, which keeps that one from being paired again.
            for (auto at = written.find("\\\\"); at != std::string::npos; at = written.find("\\\\", at + 1)) {
                written.replace(at, 2, "\\");
            }
            // For QFL107 with config/quorv.toml in Python mode the expected label is the Python
            // one, although the rule accepts files such as pyproject.toml.
            EXPECT_EQ(status.error(), path_message(exception_mode_label(c.mode), written));
        }
    }
}

// Codes starting with X pass with one or two digits, while QFA needs exactly three: QFA01 and
// QFA0011 both fail. The text is not trimmed, so the message repeats the leading space of the
// first bad code.
TEST(RuleExceptions, RuleMustBeOneExactCode) {
    for (const char* good : {"X1", "XABC12", "QPDGS001", "QFA001"})
        EXPECT_TRUE(check_entry(python_mode, good, "a.py")) << good;
    for (const char* bad : {" QFA001", "QFA01", "qfa001", "QFA", "QFA0011"}) {
        auto status = check_entry(python_mode, bad, "a.py");
        ASSERT_FALSE(status) << bad;
        EXPECT_EQ(status.error(), fmt::format("Rule exception must use one exact rule code: {}.", bad));
    }
}

// Python and Svelte entries may name symbols; Rust and repository entries cover whole files. A
// symbol is one identifier or two joined by a dot, so Invoice.total passes and
// Invoice.total.amount does not.
TEST(RuleExceptions, SymbolsAndTheirLimits) {
    EXPECT_TRUE(check_entry(python_mode, "QFA001", "a.py", "symbols = [\"Invoice.total\", \"helper\"]"));
    EXPECT_TRUE(check_entry(svelte_mode, "QPSKP001", "a.svelte", "symbols = [\"_private\"]"));
    struct Case {
        ExceptionMode mode;
        const char* rule;
        const char* symbols;
        const char* message;
    };
    // The rows also fix which check wins. QFR707 gets its own message in Rust mode too, ahead of
    // the Rust one, and an empty list in Rust mode reports the file-level limit and not the empty
    // list.
    const std::vector<Case> cases = {
        {python_mode, "QFR707", "[\"x\"]", "Custom-rule coverage rule exceptions support file-level exceptions only."},
        {rust_mode, "QFR707", "[\"x\"]", "Custom-rule coverage rule exceptions support file-level exceptions only."},
        {rust_mode, "QPRSS001", "[]", "Rust rule exceptions support file-level exceptions only."},
        {repository_exception_mode, "XAB1", "[\"x\"]",
         "Repository rule exceptions support file-level exceptions only."},
        {python_mode, "QFA001", "[]",
         "Rule exception symbols must not be empty; omit symbols for a file-level exception."},
        {python_mode, "QFA001", "\"x\"", "Config key rule_exceptions.symbols must be a list of strings."},
        {python_mode, "QFA001", "[\"\"]", "Config key rule_exceptions.symbols must contain non-empty strings."},
        {python_mode, "QFA001", "[\"Invoice.total.amount\"]",
         "Malformed qualified rule exception symbol: Invoice.total.amount."},
        {python_mode, "QFA001", "[\".total\"]", "Malformed qualified rule exception symbol: .total."},
        {python_mode, "QFA001", "[\"Invoice.\"]", "Malformed qualified rule exception symbol: Invoice.."},
        {python_mode, "QFA001", "[\"9lives\"]", "Malformed qualified rule exception symbol: 9lives."},
        {python_mode, "QFA001", "[\"caf\u00e9\"]", "Malformed qualified rule exception symbol: caf\u00e9."},
        {python_mode, "QFA001", "[\"a\", \"a\"]", "Duplicate rule exception for QFA001 at a.py: a."},
    };
    for (const auto& c : cases) {
        // The path must suit the mode, or the path check could answer in place of the symbol
        // check.
        const std::string path = c.mode == rust_mode ? "src/lib.rs" : "a.py";
        // QFR707 wants a Python file even in Rust mode, where src/lib.rs would be refused, so it
        // gets t.py.
        auto status = check_entry(c.mode, c.rule, std::string(c.rule) == "QFR707" ? "t.py" : path,
                                  fmt::format("symbols = {}", c.symbols));
        ASSERT_FALSE(status) << c.symbols;
        EXPECT_EQ(status.error(), c.message);
    }
}

// The key set is exact: a missing reason and an extra owner give the same message. A reason of two
// spaces passes the string check and fails a later one with different wording. Duplicates are
// found by rule, path and symbol; differing reasons do not make two entries distinct.
TEST(RuleExceptions, EntryShapeAndDuplicates) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"v = {}", "Config key rule_exceptions must be an array of tables."},
        {"v = [1]", "Each rule_exceptions entry must be a table."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\n",
         "Each rule_exceptions entry must define rule, path, and reason, with optional symbols."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"r\"\nowner = \"x\"\n",
         "Each rule_exceptions entry must define rule, path, and reason, with optional symbols."},
        {"[[v]]\nrule = 1\npath = \"a.py\"\nreason = \"r\"\n", "Rule exception rule must be a non-empty string."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"\"\nreason = \"r\"\n", "Rule exception path must be a non-empty string."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"\"\n",
         "Rule exception reason must be a non-empty string."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"  \"\n", "Rule exception reason must be non-empty."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"r\"\n[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason "
         "= \"s\"\n",
         "Duplicate file-level rule exception for QFA001 at a.py."},
        {"[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"r\"\nsymbols = [\"f\"]\n"
         "[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"s\"\nsymbols = [\"f\"]\n",
         "Duplicate rule exception for QFA001 at a.py: f."},
    };
    // These cases run in Python mode, the default of check_text.
    for (const auto& [text, message] : cases) {
        auto status = check_text(text);
        ASSERT_FALSE(status) << text;
        EXPECT_EQ(status.error(), message) << text;
    }
    // A file-level entry and symbol entries for the same file coexist.
    EXPECT_TRUE(
        check_text("[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"r\"\n"
                   "[[v]]\nrule = \"QFA001\"\npath = \"a.py\"\nreason = \"r\"\nsymbols = [\"f\"]\n"));
}

TEST(TestScopes, AreDistinctLowerCaseSegments) {
    const auto check = [](const char* text) {
        const auto table = parse_table(text);
        return parse_test_scopes(table.get("v"));
    };
    // An empty document has no v, so the parser receives null and accepts it as unset. An empty
    // list is different and is refused below.
    EXPECT_TRUE(check(""));
    EXPECT_TRUE(check("v = [\"unit\", \"integration\", \"e2e\", \"smoke-fast\", \"a_b1\"]"));
    EXPECT_EQ(check("v = []").error(), "Config key test_scopes must not be empty.");
    EXPECT_EQ(check("v = \"unit\"").error(), "Config key test_scopes must be a list of strings.");
    // Unit is malformed as well, yet the duplicate is reported, so duplicates are looked for
    // before the form of each scope.
    EXPECT_EQ(check("v = [\"Unit\", \"unit\", \"unit\"]").error(),
              "Config key test_scopes must not contain duplicates.");
    // A separator may neither end a scope nor be doubled, and a digit may not come first. Digits
    // later on are fine, as in e2e and a_b1 above.
    for (const char* bad : {"Unit", "unit-", "unit__fast", "1unit", "a/b"}) {
        const auto table = parse_table(fmt::format("v = [\"{}\"]", bad));
        EXPECT_EQ(parse_test_scopes(table.get("v")).error(),
                  fmt::format("Config key test_scopes must contain single lowercase path segments: \"{}\".", bad));
    }
    // The message quotes the scope, so a quote inside it must come out escaped.
    const auto quoted = parse_table("v = [\"a\\\"b\"]");
    EXPECT_EQ(parse_test_scopes(quoted.get("v")).error(),
              "Config key test_scopes must contain single lowercase path segments: \"a\\\"b\".");
}

}  // namespace
}  // namespace quorv::configuration
