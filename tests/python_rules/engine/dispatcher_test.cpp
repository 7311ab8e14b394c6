/*
 * Drives the dispatcher with a fake dead-code pass and two fake rule families, and checks who is
 * asked, in which order, and what survives an error. The fakes append to a shared call log, which
 * the fixture connects before each test and disconnects afterwards. Tests compare both the
 * findings and that log, since a family that was asked and refused leaves no other trace. The last
 * test looks at the order of the real family registry instead.
 */
#include "python_rules/engine/dispatcher.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python_rules/families/family_chain.hpp"
#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

// Each fake family records who was asked for what, and claims the codes of
// its own prefix; "E" codes fail, "*EMPTY" codes give no findings.
std::vector<std::string>* asked = nullptr;

FamilyAnswer answer_as(std::string_view family, std::string_view prefix, const NativeRuleInput&,
                       std::string_view code) {
    // Logged before the prefix check, so refusals appear in the log too.
    asked->push_back(std::string(family) + ":" + std::string(code));
    if (!code.starts_with(prefix)) return NotMine{};
    // The suffix decides, and only after the prefix matched: "BERR" is refused by the first family
    // and fails in the second.
    if (code.ends_with("ERR")) return FamilyError{"broken " + std::string(code)};
    // An empty list still claims the code, unlike NotMine, so the next family is not asked.
    if (code.ends_with("EMPTY")) return NativeFindings{};
    return NativeFindings{new_native_finding(code, 3, 4)};
}

FamilyAnswer first_family(const NativeRuleInput& input, std::string_view code) {
    return answer_as("first", "A", input, code);
}
FamilyAnswer second_family(const NativeRuleInput& input, std::string_view code) {
    return answer_as("second", "B", input, code);
}

NativeFindings dead_code(std::span<const std::string>, const python::DeadCodeSettings&,
                         std::span<const PythonModuleHandle>) {
    asked->push_back("dead-code");
    return {new_native_finding("QFL106", 1, 0, "unreachable function app.x")};
}

// Array order is the order in which the families are asked.
constexpr RuleFamilySlot fake_families[]{{"first", first_family}, {"second", second_family}};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { asked = &calls; }
    void TearDown() override { asked = nullptr; }

    support::Result<NativeFindings> dispatch(const std::vector<std::string>& codes) {
        return run_native_rules_with(NativeRuleChain{dead_code, fake_families}, *facts, codes, context, {});
    }

    // GoogleTest builds a new fixture for each test, so the log starts empty.
    std::vector<std::string> calls;
    python::PythonModuleFactsHandle facts = testing::parse_python("x = 1\n");
    NativeRuleContext context;
};

std::vector<std::string> codes_of(const NativeFindings& findings) {
    std::vector<std::string> codes;
    for (const NativeFinding& finding : findings) codes.push_back(finding.code);
    return codes;
}

// B1 is refused by first and claimed by second, while A1 stops at first. Z9 is refused by both and
// yields neither a finding nor an error.
TEST_F(DispatcherTest, DeadCodeFirstThenEachCodeUntilAFamilyClaimsIt) {
    auto findings = dispatch({"B1", "A1", "AEMPTY", "Z9"});
    ASSERT_TRUE(findings.has_value()) << findings.error();
    EXPECT_EQ(codes_of(*findings), (std::vector{"QFL106"s, "B1"s, "A1"s}));
    EXPECT_EQ(calls, (std::vector{"dead-code"s, "first:B1"s, "second:B1"s, "first:A1"s, "first:AEMPTY"s, "first:Z9"s,
                                  "second:Z9"s}));
}

TEST_F(DispatcherTest, AFamilyErrorDiscardsEverythingFound) {
    auto findings = dispatch({"A1", "BERR", "A2"});
    ASSERT_FALSE(findings.has_value());
    EXPECT_EQ(findings.error(), "broken BERR");
    // The log ends at the failing family, so A2 was not asked after the error. The finding already
    // made for A1 is not returned either.
    EXPECT_EQ(calls.back(), "second:BERR");
}

TEST_F(DispatcherTest, OptionsAreCheckedBeforeAnyRuleRuns) {
    struct Case {
        NativeOptions options;
        std::vector<std::string> codes;
        std::string error;
    };
    const std::vector<Case> cases{
        {{{"QPDG022", {{"approved_loader_boundaries", "[]"}}}},
         {},
         "Native options supplied for unselected rule QPDG022."},
        {{{"QPDG022", {{"approved_loader_boundaries", "[]"}}}},
         {"A1"},
         "Native options supplied for unselected rule QPDG022."},
        {{{"QPDG022", {{"loaders", "[]"}}}},
         {"QPDG022"},
         "Native rule QPDG022 does not declare option loaders; option was not ignored."},
        {{{"A1", {{"limit", "3"}}}}, {"A1"}, "Native rule A1 does not declare option limit; option was not ignored."},
    };
    for (const Case& test : cases) {
        calls.clear();
        context.native_options = test.options;
        auto findings = dispatch(test.codes);
        ASSERT_FALSE(findings.has_value());
        EXPECT_EQ(findings.error(), test.error);
        // An empty log shows that even the dead-code pass had not started when the options were
        // rejected.
        EXPECT_TRUE(calls.empty());
    }
    context.native_options = {{"QPDG022", {{"approved_loader_boundaries", "[]"}}}};
    // Neither fake claims QPDG022, but its declared option passes the check and the run succeeds.
    EXPECT_TRUE(dispatch({"QPDG022"}).has_value());
}

// The dead-code pass runs without regard to the selected codes.
TEST_F(DispatcherTest, NoCodesGivesOnlyTheDeadCodeFindings) {
    auto findings = dispatch({});
    ASSERT_TRUE(findings.has_value());
    EXPECT_EQ(codes_of(*findings), std::vector{"QFL106"s});
}

// The first family to claim a code answers it, so reordering the registry could change which
// family handles a code.
TEST(RegisteredFamilies, FixedOrder) {
    std::vector<std::string> names;
    for (const RuleFamilySlot& slot : registered_rule_families()) names.emplace_back(slot.name);
    EXPECT_EQ(names, (std::vector{"annotations"s, "dagster"s, "naming"s, "hygiene"s, "shape"s, "layers"s, "roles"s,
                                  "tests"s}));
}

}  // namespace
}  // namespace quorv::python_rules
