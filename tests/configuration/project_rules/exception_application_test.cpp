/*
 * Exercises how rule exceptions remove faults and how unused exceptions turn into errors. The
 * fixture's apply() packs faults, exceptions and known sources into one input, and the outcome
 * holds the kept faults plus a count of applied exceptions, or else an error about a stale
 * exception. Exceptions with symbols depend on mapping a fault's position to a name: through
 * Python module facts for .py files and through declaration spans for scripts. The later tests on
 * declaration_fault_symbols check that span lookup directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "configuration/project_rules/exception_application.hpp"
#include "python/module_facts.hpp"
#include "python/symbol_at_position.hpp"
#include "python/syntax/python_parse.hpp"

namespace quorv::configuration {
namespace {

const std::filesystem::path kRoot = "/repo";

// Faults in the tests refer to these 1-based line numbers: load covers 1 to 2, save 4 to 5 and
// Service.run 8 to 9. Inserting a line shifts the positions and changes which symbol a fault
// belongs to.
constexpr const char* kApp =
    "def load(value):\n"       // 1
    "    return value\n"       // 2
    "\n"                       // 3
    "def save(value):\n"       // 4
    "    return value\n"       // 5
    "\n"                       // 6
    "class Service:\n"         // 7
    "    def run(self, x):\n"  // 8
    "        return x\n";      // 9

model::Fault fault(std::string code, std::string path, std::optional<std::uint32_t> line = std::nullopt,
                   std::optional<std::uint32_t> column = std::nullopt) {
    model::Fault made;
    made.code = std::move(code);
    made.path = std::move(path);
    made.line = line;
    made.column = column;
    made.message = "message";
    return made;
}

// The parameter order differs from the field order used in the return statement, which is rule,
// path, reason, symbols. The reason text reappears in the stale-exception messages.
RuleException exception(std::string path, std::vector<std::string> symbols = {}, std::string rule = "QFA001") {
    return {std::move(rule), std::move(path), "legacy module", std::move(symbols)};
}

class RuleExceptionApplication : public ::testing::Test {
protected:
    RuleExceptionApplication() {
        sources_.push_back({"src/app.py", python::build_module_facts(kApp, {3, 12})});
        // Without facts no position in this file can be mapped to a symbol, so only a file-level
        // exception can cover its faults.
        sources_.push_back({"src/other.py", std::monostate{}});
    }

    // By default QFA001 is the one selected rule, and an absent evaluated set means the run is not
    // narrowed to certain files. Tests that expect unmatched exceptions to be tolerated have to
    // pass an empty or different selection.
    support::Result<RuleExceptionOutcome> apply(std::vector<model::Fault> faults, std::vector<RuleException> exceptions,
                                                std::set<std::string> selected = {"QFA001"},
                                                std::optional<std::set<std::string>> evaluated = std::nullopt) {
        // Replaces the exceptions of an earlier call in the same test, while other settings such
        // as root stay as the test left them.
        configuration_.rule_exceptions = std::move(exceptions);
        RuleExceptionInput input;
        input.faults = std::move(faults);
        // Copied and not moved, because several tests call apply() more than once on the same
        // sources.
        input.sources = sources_;
        input.repository_root = kRoot;
        input.selected_codes = std::move(selected);
        input.evaluated_paths = std::move(evaluated);
        input.symbol_at_position = [](const python::PythonModuleFacts& facts, std::uint32_t line,
                                      std::uint32_t column) { return python::symbol_at_position(facts, line, column); };
        return apply_rule_exceptions(std::move(input), configuration_);
    }

    std::vector<ExceptionSourceFile> sources_;
    Configuration configuration_;
};

std::vector<std::string> kept_codes_and_lines(const RuleExceptionOutcome& outcome) {
    std::vector<std::string> kept;
    for (const auto& f : outcome.kept) {
        // A fault without a line prints as ":0".
        kept.push_back(f.code + "@" + f.path + ":" + std::to_string(f.line.value_or(0)));
    }
    return kept;
}

TEST_F(RuleExceptionApplication, WithoutExceptionsFaultsPassUnchanged) {
    auto outcome = apply({fault("QFA001", "src/app.py", 1), fault("QFA002", "src/app.py")}, {});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kept.size(), 2u);
    EXPECT_EQ(outcome->applied_exceptions, 0u);
}

TEST_F(RuleExceptionApplication, FileLevelExceptionCoversEveryFaultOfItsRuleAndFile) {
    model::Fault warning = fault("QFA001", "src/app.py", 8);
    // The warning flag must not shield a fault from a matching exception.
    warning.warning = true;
    auto outcome = apply({fault("QFA001", "src/app.py", 1), fault("QFA002", "src/app.py", 1), warning,
                          fault("QFA001", "src/other.py", 3), fault("QFA001", "src/app.py")},
                         {exception("src/app.py")});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(kept_codes_and_lines(*outcome),
              (std::vector<std::string>{"QFA002@src/app.py:1", "QFA001@src/other.py:3"}));
    EXPECT_EQ(outcome->applied_exceptions, 1u);
}

TEST_F(RuleExceptionApplication, EachSymbolCountsAndMustMatch) {
    auto both = apply({fault("QFA001", "src/app.py", 2, 4), fault("QFA001", "src/app.py", 5)},
                      {exception("src/app.py", {"load", "save"})});
    ASSERT_TRUE(both.has_value()) << both.error();
    EXPECT_TRUE(both->kept.empty());
    EXPECT_EQ(both->applied_exceptions, 2u);

    // Matching load is not enough: each listed symbol needs a fault of its own, and the message
    // points at the unmatched one with "::save".
    auto only_load = apply({fault("QFA001", "src/app.py", 2)}, {exception("src/app.py", {"load", "save"})});
    ASSERT_FALSE(only_load.has_value());
    EXPECT_EQ(only_load.error(),
              "Rule exception no longer matches a fault: QFA001 src/app.py::save. Remove it or update its scope. "
              "Reason: legacy module");
}

TEST_F(RuleExceptionApplication, MethodsAreMatchedByTheirDottedPath) {
    auto qualified = apply({fault("QFA001", "src/app.py", 9, 8)}, {exception("src/app.py", {"Service.run"})});
    ASSERT_TRUE(qualified.has_value()) << qualified.error();
    EXPECT_TRUE(qualified->kept.empty());

    auto plain = apply({fault("QFA001", "src/app.py", 9, 8)}, {exception("src/app.py", {"run"})});
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(),
              "Rule exception no longer matches a fault: QFA001 src/app.py::run. Remove it or update its scope. "
              "Reason: legacy module");
}

// The selection passed last is empty, which turns off the stale check; otherwise the three
// unmatched exceptions would end in an error instead of an outcome that can be inspected.
TEST_F(RuleExceptionApplication, UnresolvablePositionsAreNotCovered) {
    // No line, a line outside every function, and a file without facts.
    auto outcome = apply(
        {fault("QFA001", "src/app.py"), fault("QFA001", "src/app.py", 7), fault("QFA001", "src/other.py", 1),
         fault("QFA001", "src/unknown.py", 1)},
        {exception("src/app.py", {"load"}), exception("src/other.py", {"load"}), exception("src/unknown.py", {"load"})},
        {});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(outcome->kept.size(), 4u);
    EXPECT_EQ(outcome->applied_exceptions, 0u);
}

TEST_F(RuleExceptionApplication, FaultPathsAreNormalisedToRepositoryRelativeText) {
    auto outcome = apply({fault("QFA001", "src\\app.py", 1), fault("QFA001", "/repo/src/app.py", 4),
                          fault("QFA001", "/elsewhere/src/app.py", 1), fault("QFA001", "//src/app.py", 1)},
                         {exception("src/app.py")});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // The backslash path, the path below /repo and the one with doubled leading slashes all come
    // down to src/app.py and are removed. A path below another root does not match, and the kept
    // fault still shows its leading slash.
    EXPECT_EQ(kept_codes_and_lines(*outcome), (std::vector<std::string>{"QFA001@/elsewhere/src/app.py:1"}));
    EXPECT_EQ(normalized_fault_path("/repo", kRoot), "");
    // A path containing ".." is not made relative to the root; it merely loses its leading slash,
    // so it cannot match an exception for x.py.
    EXPECT_EQ(normalized_fault_path("/repo/src/../x.py", kRoot), "repo/src/../x.py");
}

TEST_F(RuleExceptionApplication, LaterExceptionCoversWhenEarlierSymbolsMiss) {
    auto outcome =
        apply({fault("QFA001", "src/app.py", 2)}, {exception("src/app.py", {"save"}), exception("src/app.py")}, {});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->kept.empty());
    EXPECT_EQ(outcome->applied_exceptions, 1u);
}

TEST_F(RuleExceptionApplication, OnlySelectedRulesGoStale) {
    const std::vector<RuleException> exceptions = {exception("src/app.py"), exception("src/app.py", {}, "QFA002")};
    EXPECT_TRUE(apply({}, exceptions, {}).has_value());
    EXPECT_TRUE(apply({}, exceptions, {"QFN001"}).has_value());
    // Both exceptions are unmatched and selected, but the error names just the first in the list.
    auto stale = apply({}, exceptions, {"QFA002", "QFA001"});
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error(),
              "Rule exception no longer matches a fault: QFA001 src/app.py. Remove it or update its scope. Reason: "
              "legacy module");
    // Faults of an unselected rule are still removed.
    auto unselected = apply({fault("QFA002", "src/app.py", 1)}, exceptions, {"QFN001"});
    ASSERT_TRUE(unselected.has_value());
    EXPECT_TRUE(unselected->kept.empty());
}

TEST_F(RuleExceptionApplication, NarrowedRunsReportOnlyEvaluatedFilesAsStale) {
    const std::vector<RuleException> exceptions = {exception("src/other.py"), exception("src/app.py", {"save"})};
    const std::vector<model::Fault> faults = {fault("QFA001", "src/app.py", 5)};
    // The exception for src/other.py matches nothing, but that file was not evaluated in this run,
    // so its lack of faults proves nothing and is no error.
    EXPECT_TRUE(apply(faults, exceptions, {"QFA001"}, std::set<std::string>{"src/app.py"}).has_value());

    auto evaluated = apply(faults, exceptions, {"QFA001"}, std::set<std::string>{"src/app.py", "src/other.py"});
    ASSERT_FALSE(evaluated.has_value());
    EXPECT_EQ(evaluated.error(),
              "Rule exception no longer matches a fault: QFA001 src/other.py. Remove it or update its scope. Reason: "
              "legacy module");
    // Without an evaluated set the unmatched exception is reported again.
    EXPECT_FALSE(apply(faults, exceptions, {"QFA001"}).has_value());
}

TEST_F(RuleExceptionApplication, ConfigurationFileFaultsMatchInAnyTargetRoot) {
    // The target root must not be put in front of the configuration file's path: "quorv.toml" has
    // to match as it stands, not as "web/quorv.toml". The path is also absent from sources_, which
    // a file-level exception does not need.
    configuration_.root = "web";
    auto outcome = apply({fault("QFL107", "quorv.toml", 3)}, {exception("quorv.toml", {}, "QFL107")}, {"QFL107"});
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->kept.empty());
    EXPECT_EQ(outcome->applied_exceptions, 1u);
}

// A class holding a method, and two declarations sharing one span.
constexpr std::string_view kScript =
    "class Widget {\n"           // offsets 0..15
    "  render() { return 1 }\n"  // 15..39
    "}\n"                        // 39..41
    "const a = 1, b = 2;\n";     // 41..61

// Each span is a start and an end offset into kScript with the names it answers to. The method has
// a qualified and a plain name, while a and b share 41 to 60 so that neither is the inner one.
ScriptDeclarations widget_declarations() {
    return {kScript, {{0, 41, {"Widget"}}, {17, 38, {"Widget.render", "render"}}, {41, 60, {"a"}}, {41, 60, {"b"}}}};
}

TEST(DeclarationFaultSymbols, InnermostSpanAndAmbiguity) {
    const ScriptDeclarations script = widget_declarations();
    const std::vector<std::size_t> starts = python::syntax::line_starts(kScript);
    const auto symbols = [&](std::optional<std::uint32_t> line, std::optional<std::uint32_t> column) {
        // A position becomes an offset by adding the column to the start of its line; the starts
        // here are 0, 15, 39 and 41.
        return declaration_fault_symbols(script, starts, fault("QPTSA001", "web/widget.ts", line, column));
    };
    using Names = std::vector<std::string>;
    // Offset 15 + 4 = 19 lies in both the class (0 to 41) and the method (17 to 38), and the
    // smaller span wins.
    EXPECT_EQ(symbols(2, 4), (Names{"Widget.render", "render"}));   // the method, not the class
    EXPECT_EQ(symbols(2, std::nullopt), (Names{"Widget"}));         // column 0 is before the method
    EXPECT_EQ(symbols(1, 20), (Names{"Widget.render", "render"}));  // long columns run on into later lines
    // 41 + 500 is cut back to the text length 61, which is past the last span's end at 60.
    EXPECT_EQ(symbols(4, 500), Names{});                            // capped at the end of the text
    EXPECT_EQ(symbols(4, 3), Names{});                              // two declarations of one size
    EXPECT_EQ(symbols(9, 0), Names{});                              // beyond the last line
    EXPECT_EQ(symbols(std::nullopt, 0), Names{});
    EXPECT_EQ(symbols(0, 0), Names{});
}

TEST_F(RuleExceptionApplication, WebFaultsMatchTheirDeclarationNames) {
    sources_.push_back({"web/widget.ts", widget_declarations()});
    const std::vector<model::Fault> in_method = {fault("QPTSA001", "web/widget.ts", 2, 4)};
    // The fault sits inside Widget, but only the names of the innermost declaration count, so an
    // exception for the class leaves it uncovered and goes stale.
    auto class_only = apply(in_method, {exception("web/widget.ts", {"Widget"}, "QPTSA001")}, {"QPTSA001"});
    ASSERT_FALSE(class_only.has_value());
    auto method = apply(in_method, {exception("web/widget.ts", {"render"}, "QPTSA001")}, {"QPTSA001"});
    ASSERT_TRUE(method.has_value()) << method.error();
    EXPECT_TRUE(method->kept.empty());
}

}  // namespace
}  // namespace quorv::configuration
