/*
 * Runs the project layout rules over small project trees and compares what they report with exact
 * texts. Each table case lists files, a rule code and the unit being judged; the test adds the
 * files to a ProjectTree, builds a context from that tree, the shared source roots and the
 * thresholds, and reduces the findings to path, message and remediation. The parsed Python source
 * is empty throughout, so outcomes depend on paths and thresholds alone. A separate test checks
 * that codes outside this rule family are refused instead of answered with an empty list.
 */
#include "python_rules/placement/project_layout_rules.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "placement_test_support.hpp"

namespace quorv::python_rules {
namespace {

using testing::ProjectTree;
using testing::unit_context;

// Holds the parts of a finding that differ between cases. The code, line and column are checked
// once in the test body, so they are left out here.
struct Reported {
    std::optional<std::string> path;
    std::string message;
    std::optional<std::string> remediation;

    // Memberwise equality also compares the optionals, so a finding without a path is not equal to
    // one that names the unit's own path.
    friend bool operator==(const Reported&, const Reported&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Reported. Without it a failed comparison would print raw bytes.
void PrintTo(const Reported& reported, std::ostream* out) {
    *out << reported.path.value_or("<unit>") << ": " << reported.message << " / "
         << reported.remediation.value_or("<none>");
}

struct LayoutCase {
    std::string name;
    // The views own nothing. They point at string literals or at the static names in
    // helpers_with_modules, both of which outlive the test run; a view of a temporary string would
    // dangle.
    std::vector<std::string_view> files;
    std::string code;
    std::string unit_path;
    // A threshold left out of this map counts as zero: one module in _helpers/ with an empty map
    // is reported against an effective limit of 0.
    configuration::ThresholdMap thresholds;
    std::vector<Reported> expected;
};

const std::vector<SourceRootEntry> shop_roots{{configuration::RootKind::Runtime, "src/shop"},
                                              {configuration::RootKind::Test, "tests"},
                                              {configuration::RootKind::Tooling, "scripts"}};

// Returns the package marker followed by the first count modules. The count must lie between 0 and
// 9, because the name list holds one marker and nine modules.
std::vector<std::string_view> helpers_with_modules(std::size_t count) {
    // Being static keeps the strings alive for the returned views, and being local to the function
    // makes sure they exist when layout_cases is initialised.
    static const std::vector<std::string> names{
        "src/shop/billing/_helpers/__init__.py", "src/shop/billing/_helpers/m1.py", "src/shop/billing/_helpers/m2.py",
        "src/shop/billing/_helpers/m3.py",       "src/shop/billing/_helpers/m4.py", "src/shop/billing/_helpers/m5.py",
        "src/shop/billing/_helpers/m6.py",       "src/shop/billing/_helpers/m7.py", "src/shop/billing/_helpers/m8.py",
        "src/shop/billing/_helpers/m9.py"};
    // The extra one covers the marker at the front: a count of 8 takes nine names, from
    // __init__.py to m8.py.
    return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count + 1)};
}

// The expected texts pin how limits and locations behave. The package marker is not counted, so
// ten files including __init__.py make 9 modules and break a limit of 8, while nine files make 8
// and pass. Bucket depth counts directories below the container: a/b/x.py has depth 2, which is
// reported at limit 1 and accepted at limit 2. A finding may name a file other than the unit, as
// when the unit domains/billing/x.py yields one at groups/models.py. Suggested subdomains drop the
// shared prefix, so billing_api becomes api/.
const std::vector<LayoutCase> layout_cases{
    {"helpers count reported at the package marker",
     helpers_with_modules(9),
     "QFR301",
     "src/shop/billing/_helpers/__init__.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {{"src/shop/billing/_helpers/__init__.py", "_helpers/ container has 9 modules; effective limit is 8", {}}}},
    {"helpers count within the limit",
     helpers_with_modules(8),
     "QFR301",
     "src/shop/billing/_helpers/__init__.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {}},
    {"a module beside the marker does not judge the container",
     helpers_with_modules(9),
     "QFR301",
     "src/shop/billing/_helpers/m2.py",
     {{"max_helpers_container_modules", 8}},
     {}},
    {"without a marker only the first direct module reports",
     {"src/shop/billing/_helpers/b.py", "src/shop/billing/_helpers/a.py"},
     "QFR301",
     "src/shop/billing/_helpers/a.py",
     {{"max_helpers_container_modules", 1}, {"max_role_depth", 1}},
     {{"src/shop/billing/_helpers/a.py", "_helpers/ container has 2 modules; effective limit is 1", {}}}},
    {"missing thresholds read as zero",
     {"src/shop/billing/_helpers/a.py"},
     "QFR301",
     "src/shop/billing/_helpers/a.py",
     {},
     {{"src/shop/billing/_helpers/a.py", "_helpers/ container has 1 modules; effective limit is 0", {}}}},
    {"direct modules beside buckets mix",
     {"src/shop/billing/_helpers/io.py", "src/shop/billing/_helpers/readers/csv.py"},
     "QFR301",
     "src/shop/billing/_helpers/io.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {{"src/shop/billing/_helpers/io.py", "_helpers/ container mixes direct modules and Python buckets", {}}}},
    {"buckets under a marker alone do not mix",
     {"src/shop/billing/_helpers/__init__.py", "src/shop/billing/_helpers/readers/csv.py"},
     "QFR301",
     "src/shop/billing/_helpers/__init__.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {}},
    {"bucket deeper than the limit",
     {"src/shop/billing/_helpers/a/b/x.py"},
     "QFR301",
     "src/shop/billing/_helpers/a/b/x.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {{"src/shop/billing/_helpers/a/b/x.py", "_helpers/ bucket depth is 2; effective limit is 1", {}}}},
    {"bucket at the depth limit",
     {"src/shop/billing/_helpers/a/b/x.py"},
     "QFR301",
     "src/shop/billing/_helpers/a/b/x.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 2}},
     {}},
    {"role-named bucket",
     {"src/shop/billing/_helpers/models/x.py"},
     "QFR301",
     "src/shop/billing/_helpers/models/x.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {{"src/shop/billing/_helpers/models/x.py", "_helpers/ bucket 'models/' uses a runtime role name", {}}}},
    {"role-named buckets shallowest first",
     {"src/shop/billing/main/helpers/types/x.py"},
     "QFR302",
     "src/shop/billing/main/helpers/types/x.py",
     {{"max_main_container_modules", 8}, {"max_role_depth", 2}},
     {{"src/shop/billing/main/helpers/types/x.py", "main/ bucket 'helpers/' uses a runtime role name", {}},
      {"src/shop/billing/main/helpers/types/x.py", "main/ bucket 'types/' uses a runtime role name", {}}}},
    {"plainly named bucket",
     {"src/shop/billing/_helpers/utils/x.py"},
     "QFR301",
     "src/shop/billing/_helpers/utils/x.py",
     {{"max_helpers_container_modules", 8}, {"max_role_depth", 1}},
     {}},
    {"main under helpers is no main container",
     {"src/shop/billing/_helpers/main/a/b/x.py"},
     "QFR302",
     "src/shop/billing/_helpers/main/a/b/x.py",
     {{"max_main_container_modules", 0}, {"max_role_depth", 0}},
     {}},
    {"role content in a structural group",
     {"src/shop/groups/models.py", "src/shop/groups/domains/billing/x.py"},
     "QFR306",
     "src/shop/groups/domains/billing/x.py",
     {},
     {{"src/shop/groups/models.py", "structural ownership group contains direct role content",
       "move role content beneath the required domain level"}}},
    {"top-level domain mixing roles and subdomains",
     {"src/shop/groups/domains/billing/__init__.py", "src/shop/groups/domains/billing/models.py",
      "src/shop/groups/domains/billing/invoices/x.py"},
     "QFR306",
     "src/shop/groups/domains/billing/models.py",
     {},
     {{"src/shop/groups/domains/billing/__init__.py", "top-level domain mixes direct roles and named subdomains", {}}}},
    {"roles beside role directories only",
     {"src/shop/groups/domains/billing/models.py", "src/shop/groups/domains/billing/main/x.py"},
     "QFR306",
     "src/shop/groups/domains/billing/models.py",
     {},
     {}},
    {"tooling units do not judge domain shape",
     {"src/shop/groups/models.py", "scripts/tool/x.py"},
     "QFR306",
     "scripts/tool/x.py",
     {},
     {}},
    {"shared prefix without the parent domain",
     {"src/shop/groups/domains/__init__.py", "src/shop/groups/domains/billing_api/x.py",
      "src/shop/groups/domains/billing_core/x.py"},
     "QFR308",
     "src/shop/groups/domains/billing_api/x.py",
     {{"min_shared_domain_prefix_packages", 2}},
     {{"src/shop/groups/domains/__init__.py",
       "sibling domains billing_api and billing_core share the billing_ owner prefix",
       "Create billing/ and move them beneath it as api/ and core/ subdomains."}}},
    {"shared prefix beside the parent domain",
     {"src/shop/groups/domains/billing_api/x.py", "src/shop/groups/domains/billing_core/x.py",
      "src/shop/groups/domains/billing_ui/x.py", "src/shop/groups/domains/billing/"},
     "QFR308",
     "src/shop/groups/domains/billing_api/x.py",
     {{"min_shared_domain_prefix_packages", 3}},
     {{"src/shop/groups/domains/billing_api/x.py",
       "sibling domains billing_api, billing_core, and billing_ui share the billing_ owner prefix",
       "Move them under the existing billing/ domain as api/, core/, and ui/ subdomains."}}},
    {"shared prefix below the minimum",
     {"src/shop/groups/domains/billing_api/x.py", "src/shop/groups/domains/billing_core/x.py"},
     "QFR308",
     "src/shop/groups/domains/billing_api/x.py",
     {{"min_shared_domain_prefix_packages", 3}},
     {}},
    {"shared prefix switched off",
     {"src/shop/groups/domains/billing_api/x.py", "src/shop/groups/domains/billing_core/x.py"},
     "QFR308",
     "src/shop/groups/domains/billing_api/x.py",
     {{"min_shared_domain_prefix_packages", 0}},
     {}},
    {"leaf without a main entry",
     {"src/shop/groups/domains/billing/payments/__init__.py", "src/shop/groups/domains/billing/payments/pay.py",
      "src/shop/groups/domains/billing/payments/main/__init__.py"},
     "QFR309",
     "src/shop/groups/domains/billing/payments/pay.py",
     {},
     {{"src/shop/groups/domains/billing/payments/__init__.py",
       "leaf runtime package 'groups/domains/billing/payments/' has no meaningful main/ entry module",
       {}}}},
    {"leaf with a main entry",
     {"src/shop/groups/domains/billing/payments/__init__.py", "src/shop/groups/domains/billing/payments/pay.py",
      "src/shop/groups/domains/billing/payments/main/jobs/run.py"},
     "QFR309",
     "src/shop/groups/domains/billing/payments/pay.py",
     {},
     {}},
    {"branch domain is exempt",
     {"src/shop/groups/domains/billing/__init__.py", "src/shop/groups/domains/billing/models.py",
      "src/shop/groups/domains/billing/payments/pay.py"},
     "QFR309",
     "src/shop/groups/domains/billing/models.py",
     {},
     {}},
};

class ProjectLayoutRules : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ProjectLayoutRules, ReportsWithExactMessagesAndLocations) {
    const LayoutCase& item = GetParam();
    ProjectTree tree;
    // The files go in before the rules run, since the rules judge the surroundings of the unit and
    // not just its path. One entry ends in a slash to provide the parent domain without any module
    // in it.
    for (std::string_view file : item.files) tree.add(file);
    NativeRuleContext context = unit_context(tree.text(), {item.unit_path, shop_roots, {"src/shop/groups/domains"}});
    context.thresholds = item.thresholds;
    auto facts = testing::parse_python("");
    FamilyAnswer answer = run_project_layout_rules({*facts, context, {}}, item.code);
    // A refusal is another alternative of the variant, and std::get below would throw on it, so
    // the test stops here with a plain failure.
    ASSERT_TRUE(std::holds_alternative<NativeFindings>(answer));
    std::vector<Reported> reported;
    for (const NativeFinding& finding : std::get<NativeFindings>(answer)) {
        EXPECT_EQ(finding.code, item.code);
        // Layout findings concern a location in the tree and not a place in the source, hence zero
        // for both line and column.
        EXPECT_EQ(finding.line, 0U);
        EXPECT_EQ(finding.column, 0U);
        // No case expects the text <catalogue>, so a finding that carries no message of its own
        // fails the comparison visibly.
        reported.push_back({finding.path, finding.message.value_or("<catalogue>"), finding.remediation});
    }
    // Vector equality is sensitive to order, which is what proves that helpers/ is reported before
    // the deeper types/.
    EXPECT_EQ(reported, item.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectLayoutRules, ::testing::ValuesIn(layout_cases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in test
                             // names, so "role-named bucket" becomes role_named_bucket. Case names
                             // must still differ from each other after this replacement.
                             for (char c : info.param.name) name.push_back(std::isalnum(c) ? c : '_');
                             return name;
                         });

// A plain test may share the fixture's name because the parameterised suite is registered with the
// prefix Cases/, which keeps the two suites apart.
TEST(ProjectLayoutRules, RefusesCodesThatAreNotLayoutCodes) {
    ProjectTree tree;
    NativeRuleContext context = unit_context(tree.text(), {"src/shop/x.py", shop_roots, {}});
    auto facts = testing::parse_python("");
    // The first four codes belong to the role path rules. The others are a shortened code, one
    // with an extra digit and one in lower case, so matching by prefix or without regard to case
    // would fail here.
    for (std::string code : {"QFR303", "QFR305", "QFR307", "QFR310", "QFR30", "QFR3011", "qfr301"}) {
        EXPECT_TRUE(is_not_mine(run_project_layout_rules({*facts, context, {}}, code))) << code;
    }
}

}  // namespace
}  // namespace quorv::python_rules
