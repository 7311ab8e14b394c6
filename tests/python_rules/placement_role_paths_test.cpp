/*
 * Checks the rules that judge one Python module by its path, its role, its source and a few
 * repository facts. No files are created: each test puts prepared answers into the context under
 * the key built by repository_fact_key, and run_role_path_rules reads them from there. Findings
 * are compared by message and, for facade imports, by line. Further tests cover the refusal of
 * foreign codes, the recognition of rule codes and the reading of coverage answers for custom
 * rules.
 */
#include "python_rules/placement/role_path_rules.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "placement_test_support.hpp"
#include "python_rules/placement/role_path_checks.hpp"

namespace quorv::python_rules {
namespace {

using ::testing::ElementsAre;
using testing::unit_context;

// A prepared repository fact. Kind, subject and argument together form the lookup key, so each
// must match what the rule asks for exactly; otherwise the rule does not see the answer.
struct Answer {
    RepositoryQueryKind kind;
    std::string subject;
    std::string argument;
    // Truth values are given as the texts true and false, inside a list because an answer may hold
    // several strings.
    std::vector<std::string> values;
};

// One path case. Source and role stand last with defaults, as most cases need neither.
struct RolePathCase {
    std::string code;
    std::string unit_path;
    std::vector<Answer> answers;
    // Messages in the order of reporting; an empty list demands that the rule accepts the unit,
    // not that it refuses the code.
    std::vector<std::string> expected;
    std::string source = "";
    // Set only for QFR706, which depends on the module's role as well as its file name. Without a
    // value the context keeps the role that unit_context gave it.
    std::optional<std::string> role = std::nullopt;
};

const std::vector<SourceRootEntry> roots{{configuration::RootKind::Runtime, "src/shop"},
                                         {configuration::RootKind::Test, "tests"},
                                         {configuration::RootKind::Tooling, "scripts"}};

// Many rules come as a reported path next to a similar accepted one, which marks their boundary.
// QFR201 reports misc.py below runtime and tooling roots but not in tests. QFR304 reports
// invoices/render.py, one level below the domain, yet leaves billing/render.py to QFR307. For
// QFR405 the marker __init__.py passes although its answer says that a directory of that name
// exists. QFR706 recognises the lower-case stems qfn004 and xabc12 as codes, while X without
// digits is an ordinary name, and it ignores modules in main/.
const std::vector<RolePathCase> role_path_cases{
    {"QFR201", "src/shop/billing/misc.py", {}, {"misc.py hides the module's purpose"}},
    {"QFR201", "scripts/tool/misc.py", {}, {"misc.py hides the module's purpose"}},
    {"QFR201", "tests/unit/misc.py", {}, {}},
    {"QFR201", "src/shop/billing/mixer.py", {}, {}},
    {"QFR202", "tests/unit/helpers.py", {}, {"use an _helpers/ package"}},
    {"QFR203", "src/shop/billing/classes.py", {}, {"use a classes/ package"}},
    {"QFR203", "src/shop/billing/classes/x.py", {}, {}},
    // Reported only at the package's anchor file, once per generic directory.
    {"QFR204",
     "src/shop/utils/__init__.py",
     {{RepositoryQueryKind::PackageAnchor, "src/shop/utils", "src/shop/utils/__init__.py", {"true"}}},
     {"utils/ does not identify an owner; name the business or technical capability"}},
    {"QFR204",
     "src/shop/utils/parse.py",
     {{RepositoryQueryKind::PackageAnchor, "src/shop/utils", "src/shop/utils/parse.py", {"false"}}},
     {}},
    {"QFR204",
     "src/shop/common/utils/x.py",
     {{RepositoryQueryKind::PackageAnchor, "src/shop/common", "src/shop/common/utils/x.py", {"true"}},
      {RepositoryQueryKind::PackageAnchor, "src/shop/common/utils", "src/shop/common/utils/x.py", {"true"}}},
     {"common/ does not identify an owner; name the business or technical capability",
      "utils/ does not identify an owner; name the business or technical capability"}},
    {"QFR204",
     "scripts/utils/x.py",
     {{RepositoryQueryKind::PackageAnchor, "scripts/utils", "scripts/utils/x.py", {"true"}}},
     {}},
    {"QFR303",
     "src/shop/billing/_helpers/types.py",
     {},
     {"reserved role filename 'types.py' cannot be nested beneath _helpers/"}},
    {"QFR303", "src/shop/billing/_helpers/naming.py", {}, {}},
    {"QFR502", "src/shop/billing/_helpers/main.py", {}, {"_helpers/ packages must not contain main.py orchestration"}},
    {"QFR502", "src/shop/billing/main.py", {}, {}},
    {"QFR304", "src/shop/billing/invoices/render.py", {}, {"nested packages must move support code under _helpers/"}},
    {"QFR304", "src/shop/billing/invoices/models.py", {}, {}},
    {"QFR304", "src/shop/billing/_helpers/render.py", {}, {}},
    {"QFR304", "src/shop/billing/render.py", {}, {}},
    {"QFR305", "src/shop/billing/invoices/items/x.py", {}, {"nested packages must use explicit role boundaries"}},
    {"QFR305", "src/shop/billing/models/items/x.py", {}, {}},
    {"QFR305", "src/shop/billing/main/items/more/x.py", {}, {}},
    {"QFR307", "src/shop/billing/render.py", {}, {"top-level domains must not contain ad hoc direct modules"}},
    {"QFR307", "src/shop/billing/types.py", {}, {}},
    {"QFR307", "src/shop/billing/invoices/render.py", {}, {}},
    {"QFR307", "src/shop/run.py", {}, {"runtime roots may contain only package protocol modules and domain packages"}},
    {"QFR307", "src/shop/__main__.py", {}, {}},
    {"QFR307", "src/shop/__init__.py", {}, {}},
    {"QFR307", "scripts/tool/x.py", {}, {}},
    {"QFR405",
     "src/shop/billing/main/export.py",
     {{RepositoryQueryKind::IsDir, "src/shop/billing/main/export", "", {"true"}}},
     {"main entry name collides with package"}},
    {"QFR405",
     "src/shop/billing/main/export.py",
     {{RepositoryQueryKind::IsDir, "src/shop/billing/main/export", "", {"false"}}},
     {}},
    {"QFR405",
     "src/shop/billing/main/__init__.py",
     {{RepositoryQueryKind::IsDir, "src/shop/billing/main/__init__", "", {"true"}}},
     {}},
    {"QFR705", "scripts/tool/helpers.py", {}, {"tool packages may contain only role files and role directories"}},
    {"QFR705", "scripts/tool/models.py", {}, {}},
    {"QFR705",
     "scripts/tool/reports/x.py",
     {{RepositoryQueryKind::PackageAnchor, "scripts/tool/reports", "scripts/tool/reports/x.py", {"true"}}},
     {"tool package child 'reports/' is not an approved role"}},
    {"QFR705",
     "scripts/tool/reports/y.py",
     {{RepositoryQueryKind::PackageAnchor, "scripts/tool/reports", "scripts/tool/reports/y.py", {"false"}}},
     {}},
    {"QFR705",
     "scripts/tool/rules/x.py",
     {{RepositoryQueryKind::PackageAnchor, "scripts/tool/rules", "scripts/tool/rules/x.py", {"true"}}},
     {}},
    {"QFR705", "src/shop/billing/helpers.py", {}, {}},
    {"QFR706",
     "scripts/tool/rules/qfn004.py",
     {},
     {"rule module filenames must describe their policy, not repeat a rule code"},
     "",
     "rules"},
    {"QFR706",
     "scripts/tool/rules/xabc12.py",
     {},
     {"rule module filenames must describe their policy, not repeat a rule code"},
     "",
     "rules"},
    {"QFR706", "scripts/tool/rules/naming.py", {}, {}, "", "rules"},
    {"QFR706", "scripts/tool/rules/X.py", {}, {}, "", "rules"},
    {"QFR706", "scripts/tool/main/qfn004.py", {}, {}, "", "main"},
};

void PrintTo(const RolePathCase& item, std::ostream* out) { *out << item.code << " " << item.unit_path; }

class RolePathRules : public ::testing::TestWithParam<RolePathCase> {};

TEST_P(RolePathRules, ReportsTheFileWithItsMessage) {
    const RolePathCase& item = GetParam();
    NativeRuleContext context = unit_context("/repo", {item.unit_path, roots, {"src/shop"}});
    // Taking the value directly makes a role name that does not parse fail the test at once,
    // instead of letting the case run without a role.
    if (item.role) context.role_name = parse_module_role(*item.role).value();
    for (const Answer& answer : item.answers) {
        // The key comes from the same function the engine provides for its queries, so the test
        // does not depend on how keys are written.
        context.repository_facts[repository_fact_key(answer.kind, answer.subject, answer.argument)] = answer.values;
    }
    auto facts = testing::parse_python(item.source);
    FamilyAnswer answer = run_role_path_rules({*facts, context, {}}, item.code);
    // Guards the std::get below, which would throw if the rules refused the code.
    ASSERT_TRUE(std::holds_alternative<NativeFindings>(answer));
    std::vector<std::string> messages;
    for (const NativeFinding& finding : std::get<NativeFindings>(answer)) {
        EXPECT_EQ(finding.code, item.code);
        // An absent path ties the finding to the unit itself. That is enough here, because these
        // rules judge the unit, whereas layout findings may point at another file.
        EXPECT_EQ(finding.path, std::nullopt);
        EXPECT_EQ(finding.remediation, std::nullopt);
        messages.push_back(finding.message.value_or("<catalogue>"));
    }
    // Two generic directories in one path must be reported outermost first, common/ before utils/,
    // since the vectors are compared in order. The streamed text identifies the case.
    EXPECT_EQ(messages, item.expected) << item.code << " " << item.unit_path;
}

// No name generator is given, so GoogleTest numbers the cases. Codes recur in the table and could
// not serve as unique names; the printer above supplies the readable part.
INSTANTIATE_TEST_SUITE_P(Cases, RolePathRules, ::testing::ValuesIn(role_path_cases));

// Both units lie directly in a group and not in a domain: the first beside the domains in
// src/shop/domains, the second in a project with no domain directories configured. The same
// billing/render.py gets the message for top-level domains in the table above, where src/shop is
// configured.
TEST(RolePathRules, StructuralGroupsAndUnownedRootsHoldNoDirectModules) {
    auto facts = testing::parse_python("");
    NativeRuleContext grouped = unit_context("/repo", {"src/shop/domains/render.py", roots, {"src/shop/domains"}});
    NativeRuleContext unowned = unit_context("/repo", {"src/shop/billing/render.py", roots, {}});
    // Pointers let the loop visit both contexts without copying them, as an initializer list
    // cannot hold references.
    for (const NativeRuleContext* context : {&grouped, &unowned}) {
        FamilyAnswer answer = run_role_path_rules({*facts, *context, {}}, "QFR307");
        ASSERT_TRUE(std::holds_alternative<NativeFindings>(answer));
        const NativeFindings& findings = std::get<NativeFindings>(answer);
        // Must come before the access to findings[0], which would be out of range if nothing was
        // reported.
        ASSERT_EQ(findings.size(), 1U) << context->unit_path;
        EXPECT_EQ(findings[0].message, "structural ownership groups must contain domain packages, not direct modules");
    }
}

struct FacadeImportCase {
    std::string unit_path;
    std::string source;
    // Root modules that answer as public facades.
    std::vector<std::string> facades;
    // Line numbers count from 1, one for each expected finding.
    std::vector<std::uint32_t> lines;
};

// An import counts when it resolves to a module known as a facade. In orders/use.py two dots lead
// to shop, so api is reported; in orders/__init__.py one dot stays in shop.orders, and three dots
// leave the root. Importing two facades in one statement gives a single finding. A statement on
// the second line is reported there, and imports made by tests are ignored.
const std::vector<FacadeImportCase> facade_import_cases{
    {"src/shop/orders/use.py", "import shop.api\n", {"src/shop/api.py"}, {1}},
    {"src/shop/orders/use.py", "x: int = 1\nfrom shop import api\n", {"src/shop/api.py"}, {2}},
    {"src/shop/orders/use.py", "from shop import api, admin\n", {"src/shop/api.py", "src/shop/admin.py"}, {1}},
    {"src/shop/orders/use.py", "from .. import api\n", {"src/shop/api.py"}, {1}},
    {"src/shop/orders/__init__.py", "from . import api\n", {"src/shop/api.py"}, {}},
    {"src/shop/orders/use.py", "from shop.billing import api\n", {"src/shop/api.py"}, {}},
    {"src/shop/orders/use.py", "import shop.api\n", {}, {}},
    {"src/shop/orders/use.py", "from ... import api\n", {"src/shop/api.py"}, {}},
    {"tests/unit/test_use.py", "import shop.api\n", {"src/shop/api.py"}, {}},
};

TEST(RolePathRules, ReportsImportsOfPublicFacadesAtTheImport) {
    for (const FacadeImportCase& item : facade_import_cases) {
        NativeRuleContext context = unit_context("/repo", {item.unit_path, roots, {"src/shop"}});
        for (const std::string& facade : item.facades) {
            // Only the listed modules receive an answer. A module without one does not count as a
            // facade, as the case with an empty list shows.
            context.repository_facts[repository_fact_key(RepositoryQueryKind::PublicFacade, facade, "shop")] = {"true"};
        }
        auto facts = testing::parse_python(item.source);
        FamilyAnswer answer = run_role_path_rules({*facts, context, {}}, "QFR310");
        ASSERT_TRUE(std::holds_alternative<NativeFindings>(answer));
        std::vector<std::uint32_t> lines;
        for (const NativeFinding& finding : std::get<NativeFindings>(answer)) {
            EXPECT_EQ(finding.message, "runtime modules must import the facade's owning domain directly");
            EXPECT_EQ(finding.column, 0U);
            lines.push_back(finding.line);
        }
        // Comparing whole lists also catches a second report for the same statement.
        EXPECT_EQ(lines, item.lines) << item.unit_path << ": " << item.source;
    }
}

// Path and context are the same for both sources, and only __all__ differs. The module that
// imports pay and exports it is accepted in the runtime root, while the same import without the
// export is reported as a direct module.
TEST(RolePathRules, PublicFacadesMayLieInTheRuntimeRoot) {
    NativeRuleContext context = unit_context("/repo", {"src/shop/api.py", roots, {"src/shop"}});
    auto facade = testing::parse_python("from shop.billing import pay\n\n__all__ = [\"pay\"]\n");
    auto plain = testing::parse_python("from shop.billing import pay\n");
    EXPECT_THAT(std::get<NativeFindings>(run_role_path_rules({*facade, context, {}}, "QFR307")), ElementsAre());
    EXPECT_EQ(std::get<NativeFindings>(run_role_path_rules({*plain, context, {}}, "QFR307")).size(), 1U);
}

TEST(RolePathRules, RefusesCodesOfOtherFamilies) {
    auto facts = testing::parse_python("");
    NativeRuleContext context = unit_context("/repo", {"src/shop/misc.py", roots, {}});
    // Includes a code answered by the layout rules, an unknown one, and QFR201 with a digit
    // missing and a digit too many, so the match has to be exact.
    for (std::string code : {"QFR301", "QFR999", "QFR20", "QFR2011", "QFL101"}) {
        EXPECT_TRUE(is_not_mine(run_role_path_rules({*facts, context, {}}, code))) << code;
    }
}

// The accepted samples are three letters with three digits, or X with optional letters and then
// digits. The rejected ones miss by a digit or a letter, have no digits at all, or carry a letter
// after them.
TEST(RolePathRules, RecognisesCoreAndCustomRuleCodes) {
    for (std::string_view code : {"QFN004", "QFT104", "X1", "XABC12"}) EXPECT_TRUE(is_rule_code(code)) << code;
    for (std::string_view code : {"QFN04", "QF1004", "X", "XAB", "X12A", "QFN0041", "NAMING"}) {
        EXPECT_FALSE(is_rule_code(code)) << code;
    }
}

TEST(RolePathRules, ReadsCustomRuleCoverageAnswers) {
    using namespace std::string_literals;
    // Each answer joins its fields with NUL: code, number of cases and, optionally, a flag for
    // dynamic cases. The literals for X2 and X1 are split because in \01 the digit would be read
    // as part of the octal escape; adjacent literals are joined only after escapes are resolved.
    const std::vector<std::string> answers{"X1\0+3"s,
                                           "X2\0"
                                           "1\0true"s,
                                           "X3\0many"s,
                                           "X1\0"
                                           "9"s};
    // X1 occurs twice, with +3 and with 9. The expected 3 shows that the first match wins and that
    // a leading plus sign is accepted.
    CustomRuleCoverage first = find_custom_rule_coverage(answers, "X1");
    EXPECT_EQ(first.static_cases, 3U);
    EXPECT_FALSE(first.dynamic_cases);
    // A count that is not a number is read as zero and does not raise an error.
    EXPECT_EQ(find_custom_rule_coverage(answers, "X3").static_cases, 0U);
    // X4 has no answer at all, which gives the same result as a count of zero and falls short of
    // the minimum of 2.
    EXPECT_EQ(custom_rule_coverage_message("X4", find_custom_rule_coverage(answers, "X4"), 2),
              "custom rule X4 has 0 statically declared test cases; at least 2 is required");
    // X2 has one static case, fewer than 2, but its dynamic flag changes the message: the total
    // cannot be determined, so no shortfall is claimed.
    EXPECT_EQ(custom_rule_coverage_message("X2", find_custom_rule_coverage(answers, "X2"), 2),
              "custom rule X2 has associated tests with dynamically determined case counts; the configured minimum "
              "of 2 cannot be statically proven");
}

// A minimum of 2 is set but the context names no custom rules, so there is nothing to count. The
// code is still accepted, and the answer is an empty list of findings, not a refusal.
TEST(RolePathRules, CustomRuleCoverageNeedsConfiguredRulesAndAMinimum) {
    auto facts = testing::parse_python("");
    NativeRuleContext context = unit_context("/repo", {"src/shop/billing/x.py", roots, {}});
    context.thresholds["min_custom_rule_test_cases"] = 2;
    auto answer = run_role_path_rules({*facts, context, {}}, "QFR707");
    EXPECT_THAT(std::get<NativeFindings>(answer), ElementsAre());
}

}  // namespace
}  // namespace quorv::python_rules
