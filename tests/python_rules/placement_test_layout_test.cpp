/*
 * Runs the test-layout rules over a table of unit paths and checks that each path gets its
 * expected verdict, or none, across codes QFT001 to QFT008. A table row supplies the path, the
 * mirrored areas that exist, the source roots and the scopes. The parameterised test turns a row
 * into a NativeRuleContext through unit_context, answers existence questions from repository_facts
 * rather than from a disk, and calls run_test_layout_rules once per code. A separate test checks
 * that other codes are declined.
 */
#include "python_rules/placement/test_layout_rules.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "placement_test_support.hpp"

namespace quorv::python_rules {
namespace {

using testing::unit_context;

// A finding cut down to the two parts the table states; the defaulted equality lets optional
// verdicts be compared directly.
struct Verdict {
    std::string code;
    std::string message;

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Verdict.
void PrintTo(const Verdict& verdict, std::ostream* out) { *out << verdict.code << " " << verdict.message; }

// Rows fill this aggregate by position, so moving a field silently changes what the rows mean or
// breaks them. The defaults on the last two fields let most rows stop after the verdict.
struct LayoutCase {
    std::string unit_path;
    // Mirrored areas that exist.
    std::vector<std::string> existing_areas;
    // Empty means that none of the eight codes may report.
    std::optional<Verdict> expected;
    std::vector<SourceRootEntry> roots = {{configuration::RootKind::Runtime, "src/shop"},
                                          {configuration::RootKind::Test, "tests"},
                                          {configuration::RootKind::Tooling, "scripts"}};
    // Order matters: the QFT002 message lists the scopes as given here, hence "unit, or
    // integration".
    std::vector<std::string> scopes = {"unit", "integration"};
};

// Has to stay above layout_cases, which copies it during initialisation; within one source file,
// such objects are initialised from top to bottom.
const Verdict too_shallow{"QFT001", "test directories must live under <configured-tests>/<scope>/..."};

// Several rows share a path and differ in one input, to pin what decides the verdict. The billing
// path passes when src/shop/billing exists and gives QFT006 when it does not. An area named
// __root__ passes under the runtime root with nothing listed as existing, yet gives QFT008 under
// the tooling root.
const std::vector<LayoutCase> layout_cases{
    {"tests/unit/conftest.py", {}, std::nullopt},
    {"tests/unit/x/__init__.py", {}, std::nullopt},
    {"tests/test_a.py", {}, too_shallow},
    {"tests/unit/test_a.py", {}, too_shallow},
    {"tests/smoke/src/test_a.py", {}, Verdict{"QFT002", "test scope must be unit, or integration"}},
    {"tests/smoke/src/test_a.py",
     {},
     Verdict{"QFT002", "test scope must be unit"},
     {{configuration::RootKind::Runtime, "src/shop"}, {configuration::RootKind::Test, "tests"}},
     {"unit"}},
    {"tests/smoke/src/test_a.py",
     {},
     Verdict{"QFT002", "test scope must be unit, integration, or e2e"},
     {{configuration::RootKind::Runtime, "src/shop"}, {configuration::RootKind::Test, "tests"}},
     {"unit", "integration", "e2e"}},
    {"tests/smoke/src/test_a.py",
     {},
     Verdict{"QFT002", "test scope must be one of the configured test scopes"},
     {{configuration::RootKind::Runtime, "src/shop"}, {configuration::RootKind::Test, "tests"}},
     {}},
    {"tests/unit/src/shop/billing/test_a.py", {"src/shop/billing"}, std::nullopt},
    {"tests/unit/src/shop/billing/test_a.py",
     {},
     Verdict{"QFT006", "runtime tests must mirror a real configured source package area"}},
    {"tests/unit/src/shop/__root__/test_a.py", {}, std::nullopt},
    {"tests/unit/src/shop/test_a.py",
     {},
     Verdict{"QFT004", "runtime tests must include an area beneath the configured source root"}},
    {"tests/unit/src/test_a.py", {}, Verdict{"QFT004", "runtime tests must mirror a configured package and area"}},
    {"tests/unit/src/other/test_a.py", {}, Verdict{"QFT005", "runtime tests must mirror a configured source package"}},
    {"tests/unit/scripts/test_a.py",
     {},
     Verdict{"QFT007", "tooling tests must include an area beneath the configured tooling root"}},
    {"tests/unit/scripts/tool/test_a.py", {"scripts/tool"}, std::nullopt},
    {"tests/unit/scripts/tool/test_a.py",
     {},
     Verdict{"QFT008", "tooling tests must mirror a real configured tooling area"}},
    {"tests/unit/scripts/__root__/test_a.py",
     {},
     Verdict{"QFT008", "tooling tests must mirror a real configured tooling area"}},
    {"tests/unit/lib/test_a.py",
     {},
     Verdict{"QFT003", "test directories must mirror a configured runtime or tooling root"}},
    {"tests/unit/lib/test_a.py",
     {},
     Verdict{"QFT005", "runtime tests must mirror a configured source package"},
     {{configuration::RootKind::Runtime, "shop"}, {configuration::RootKind::Test, "tests"}}},
    // The deeper of two mirrored roots decides.
    {"tests/unit/src/shop/billing/test_a.py",
     {"src/shop/billing"},
     std::nullopt,
     {{configuration::RootKind::Runtime, "src/shop"},
      {configuration::RootKind::Runtime, "src"},
      {configuration::RootKind::Test, "tests"}}},
    {"tests/unit/src/shop/billing/test_a.py",
     {"src/shop"},
     Verdict{"QFT006", "runtime tests must mirror a real configured source package area"},
     {{configuration::RootKind::Runtime, "src/shop"},
      {configuration::RootKind::Runtime, "src"},
      {configuration::RootKind::Test, "tests"}}},
};

void PrintTo(const LayoutCase& item, std::ostream* out) { *out << item.unit_path; }

class TestLayoutRules : public ::testing::TestWithParam<LayoutCase> {};

// Asks the rules for one code at a time and keeps the verdict across calls, so a path reported
// under two codes fails even if one of them is the expected one.
TEST_P(TestLayoutRules, DecidesOneVerdictPerFile) {
    const LayoutCase& item = GetParam();
    NativeRuleContext context = unit_context("/repo", {item.unit_path, item.roots, {}});
    context.test_scopes = item.scopes;
    for (const std::string& area : item.existing_areas) {
        // Only listed areas get an entry; an area that is absent from the table row has no fact at
        // all, not a "false" one.
        context.repository_facts[repository_fact_key(RepositoryQueryKind::Exists, area, "")] = {"true"};
    }
    // The module is empty, so a verdict can come only from the path, roots, scopes and facts set
    // above.
    auto facts = testing::parse_python("");
    std::optional<Verdict> seen;
    for (std::string code : {"QFT001", "QFT002", "QFT003", "QFT004", "QFT005", "QFT006", "QFT007", "QFT008"}) {
        FamilyAnswer answer = run_test_layout_rules({*facts, context, {}}, code);
        // Must stop the test here: std::get below would throw if the answer held another
        // alternative.
        ASSERT_TRUE(std::holds_alternative<NativeFindings>(answer)) << code;
        for (const NativeFinding& finding : std::get<NativeFindings>(answer)) {
            EXPECT_FALSE(seen.has_value()) << "a second verdict under " << code;
            EXPECT_EQ(finding.code, code);
            EXPECT_EQ(finding.path, std::nullopt);
            EXPECT_EQ(finding.line, 0U);
            // A finding without its own message gets a placeholder that matches no row, so it
            // shows up as a mismatch instead of an exception.
            seen = Verdict{finding.code, finding.message.value_or("<catalogue>")};
        }
    }
    EXPECT_EQ(seen, item.expected) << item.unit_path;
}

INSTANTIATE_TEST_SUITE_P(Cases, TestLayoutRules, ::testing::ValuesIn(layout_cases));

// The refused codes include the next number after the last one handled, a truncated code and one
// with another prefix, so matching on "QFT" or "QFT00" alone would not pass.
TEST(TestLayoutRules, RefusesOtherCodes) {
    NativeRuleContext context =
        unit_context("/repo", {"tests/unit/test_a.py", {{configuration::RootKind::Test, "tests"}}, {}});
    auto facts = testing::parse_python("");
    for (std::string code : {"QFT009", "QFT101", "QFT00", "QFR301"}) {
        EXPECT_TRUE(is_not_mine(run_test_layout_rules({*facts, context, {}}, code))) << code;
    }
}

}  // namespace
}  // namespace quorv::python_rules
