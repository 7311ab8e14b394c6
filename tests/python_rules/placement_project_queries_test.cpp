/*
 * Checks which repository queries are planned for a unit, that is, which facts get asked for
 * before the rules read them. Two parameterised suites go through plan_project_queries: one varies
 * the unit path with empty source, the other varies the Python imports. Both compare the whole
 * plan in order and create no files. The remaining tests mostly call query_project_layout directly
 * on a ProjectTree, because the layout plan depends on what the directories contain. Query
 * arguments with several fields are joined by a NUL character, which the printer and the glob
 * helper have to respect.
 */
#include "python_rules/placement/project_queries.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "placement_test_support.hpp"
#include "python_rules/placement/project_layout_rules.hpp"

namespace quorv::python_rules {

// Found by argument lookup for the records of the engine's namespace.
[[maybe_unused]] static void PrintTo(const RepositoryQuery& query, std::ostream* out) {
    // Works on a copy, since the query is const and its separators must stay intact for the
    // comparison.
    std::string argument = query.argument;
    // A NUL would be invisible in the test log; with this, a recursive glob shows its argument as
    // *.py|true.
    std::ranges::replace(argument, '\0', '|');
    *out << repository_query_kind_name(query.kind) << "(" << query.subject << ", " << argument << ")";
}

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProjectTree;
using testing::unit_context;

const std::vector<SourceRootEntry> app_roots{{configuration::RootKind::Runtime, "src/app"},
                                             {configuration::RootKind::Test, "tests"},
                                             {configuration::RootKind::Tooling, "scripts"}};

// One planning case that depends on the path alone. The thresholds come last with a default, so
// cases that need none can leave them out.
struct PlanCase {
    std::string name;
    std::vector<std::string> codes;
    std::string unit_path;
    // Compared as a whole vector, so the order, the argument and the absence of further queries
    // all count. An empty list means that nothing may be asked.
    std::vector<RepositoryQuery> expected;
    configuration::ThresholdMap thresholds = {};
};

// Requested together in several cases. The mirrored area still expects a single Exists query, so a
// fact needed by more than one code must not be planned twice.
const std::vector<std::string> test_layout_codes{"QFT001", "QFT002", "QFT003", "QFT004",
                                                 "QFT005", "QFT006", "QFT007", "QFT008"};

// A mirrored test path turns into its source area by dropping tests/unit and the file name:
// tests/unit/src/app/billing/test_a.py asks for src/app/billing. Where nothing follows the root,
// or the area is __root__, no query is planned. Generic packages get one PackageAnchor query per
// directory, outermost first, with the unit as argument, so common/util/x.py gives two. A main
// entry asks whether a directory has its stem, so main/run.py leads to main/run. Unknown or
// shortened codes plan nothing and raise no error.
const std::vector<PlanCase> plan_cases{
    {"mirrored area",
     test_layout_codes,
     "tests/unit/src/app/billing/test_a.py",
     {{RepositoryQueryKind::Exists, "src/app/billing", ""}}},
    {"tooling area",
     {"QFT008"},
     "tests/unit/scripts/tool/test_a.py",
     {{RepositoryQueryKind::Exists, "scripts/tool", ""}}},
    {"runtime root-level area", test_layout_codes, "tests/unit/src/app/__root__/test_a.py", {}},
    {"test without mirrored directories", test_layout_codes, "tests/unit/test_x.py", {}},
    {"conftest", test_layout_codes, "tests/unit/src/app/billing/conftest.py", {}},
    {"no area after the root", test_layout_codes, "tests/unit/src/app/test_a.py", {}},
    {"local test types",
     {"QFT204", "QFT403", "QFT413"},
     "tests/unit/src/app/billing/test_a.py",
     {{RepositoryQueryKind::IsFile, "tests/unit/src/app/billing/_test_types.py", ""},
      {RepositoryQueryKind::Dataclasses, "tests/unit/src/app/billing/_test_types.py", ""}}},
    {"test helper module", {"QFT204", "QFT403"}, "tests/unit/src/app/billing/_test_helpers.py", {}},
    {"generic packages",
     {"QFR204"},
     "src/app/common/util/x.py",
     {{RepositoryQueryKind::PackageAnchor, "src/app/common", "src/app/common/util/x.py"},
      {RepositoryQueryKind::PackageAnchor, "src/app/common/util", "src/app/common/util/x.py"}}},
    {"generic file name is no package", {"QFR204"}, "src/app/billing/utils.py", {}},
    {"generic tooling packages", {"QFR204"}, "scripts/utils/x.py", {}},
    {"main entry",
     {"QFR405"},
     "src/app/billing/main/run.py",
     {{RepositoryQueryKind::IsDir, "src/app/billing/main/run", ""}}},
    {"main package marker", {"QFR405"}, "src/app/billing/main/__init__.py", {}},
    {"tool package child",
     {"QFR705"},
     "scripts/tool/reports/x.py",
     {{RepositoryQueryKind::PackageAnchor, "scripts/tool/reports", "scripts/tool/reports/x.py"}}},
    {"tool rules directory", {"QFR705"}, "scripts/tool/rules/x.py", {}},
    {"tool file", {"QFR705"}, "scripts/tool/x.py", {}},
    {"custom rule coverage without custom rules",
     {"QFR707"},
     "src/app/billing/x.py",
     {},
     {{"min_custom_rule_test_cases", 1}}},
    {"no codes", {}, "tests/unit/src/app/billing/test_a.py", {}},
    {"unknown codes", {"QFR999", "QFT00"}, "tests/unit/src/app/billing/test_a.py", {}},
};

// Shares the anonymous namespace with PlanCase, which is where argument lookup searches for this
// type. It prints just the name, to keep the log readable.
void PrintTo(const PlanCase& item, std::ostream* out) { *out << item.name; }

class ProjectQueryPlanning : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ProjectQueryPlanning, PlansTheObservationsTheRulesRead) {
    const PlanCase& item = GetParam();
    // The root is only a piece of text here; the test creates no tree, so these plans have to
    // follow from the path, the roots and the thresholds.
    NativeRuleContext context = unit_context("/repo", {item.unit_path, app_roots, {"src/app"}});
    context.thresholds = item.thresholds;
    auto facts = testing::parse_python("");
    EXPECT_EQ(plan_project_queries(*facts, item.codes, context), item.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectQueryPlanning, ::testing::ValuesIn(plan_cases),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                             std::string name;
                             // Replaces whatever GoogleTest does not allow in a test name, so
                             // names that differ only in spaces or punctuation would collide.
                             for (char c : info.param.name) name.push_back(std::isalnum(c) ? c : '_');
                             return name;
                         });

// One planning case driven by imports: the source is parsed, and the unit path decides what its
// relative imports refer to.
struct ImportPlanCase {
    std::string name;
    std::vector<std::string> codes;
    std::string unit_path;
    std::string source;
    std::vector<RepositoryQuery> expected;
    // Two roots suffice for most cases. One case overrides them with a runtime root that has no
    // parent directory, and its expected subject then begins with a slash.
    std::vector<SourceRootEntry> roots = {{configuration::RootKind::Runtime, "src/app"},
                                          {configuration::RootKind::Test, "tests"}};
};

// Imports are resolved to paths through the runtime root, whose last component is the package
// name: app.core.util becomes src/app/core/util/__init__.py, while os.path matches no root and
// plans nothing. One dot means the same package from pkg/mod.py as from pkg/__init__.py; two dots
// from pkg/mod.py reach src/app; three dots from src/app/mod.py leave the root and are dropped.
// Importing app.core in two forms yields one query. From a main package only the private name _run
// is looked up, not run or __all__.
const std::vector<ImportPlanCase> import_plan_cases{
    {"relative import from a module",
     {"QFL101"},
     "src/app/pkg/mod.py",
     "from . import x\n",
     {{RepositoryQueryKind::Exists, "src/app/pkg/__init__.py", ""}}},
    {"relative import from a package",
     {"QFL101"},
     "src/app/pkg/__init__.py",
     "from . import x\n",
     {{RepositoryQueryKind::Exists, "src/app/pkg/__init__.py", ""}}},
    {"relative import one level up",
     {"QFL102"},
     "src/app/pkg/mod.py",
     "from .. import x\n",
     {{RepositoryQueryKind::Exists, "src/app/__init__.py", ""}}},
    {"relative import above the root package",
     {"QFL101", "QFL104", "QFR310"},
     "src/app/mod.py",
     "from ... import main\n",
     {}},
    {"package internals",
     {"QFL101"},
     "src/app/billing/x.py",
     "import app.core.util\n",
     {{RepositoryQueryKind::Exists, "src/app/core/util/__init__.py", ""}}},
    {"root directly in the target",
     {"QFL101"},
     "app/billing/x.py",
     "import app.core.util\n",
     {{RepositoryQueryKind::Exists, "/app/core/util/__init__.py", ""}},
     {{configuration::RootKind::Runtime, "app"}}},
    {"module of another root", {"QFL101"}, "src/app/billing/x.py", "import os.path\n", {}},
    {"one observation per package",
     {"QFL101", "QFL102"},
     "src/app/billing/x.py",
     "from app.core import x\nimport app.core\n",
     {{RepositoryQueryKind::Exists, "src/app/core/__init__.py", ""}}},
    {"private main entry",
     {"QFL104"},
     "src/app/billing/x.py",
     "from app.domain.main import _run\n",
     {{RepositoryQueryKind::IsFile, "src/app/domain/main/_run.py", ""}}},
    {"public main entry and dunder names",
     {"QFL104"},
     "src/app/billing/x.py",
     "from app.domain.main import run, __all__\n",
     {}},
    {"public facade imports",
     {"QFR310"},
     "src/app/billing/x.py",
     "from app import api\nimport app.api\n",
     {{RepositoryQueryKind::PublicFacade, "src/app/api.py", "app"}}},
    {"facade imports of tests", {"QFR310"}, "tests/unit/test_x.py", "from app import api\n", {}},
    {"meaningful results of main entries",
     {"QFS101"},
     "src/app/billing/main/run.py",
     "from app.billing.steps import load\n\ndef go() -> None:\n    load()\n",
     {{RepositoryQueryKind::ModuleFunction, "app.billing.steps", "load"}}},
    {"meaningful results outside main",
     {"QFS101"},
     "src/app/billing/run.py",
     "from app.billing.steps import load\n\ndef go() -> None:\n    load()\n",
     {}},
};

void PrintTo(const ImportPlanCase& item, std::ostream* out) { *out << item.name; }

// A fixture of its own is needed because the parameter type is part of the base class.
class ImportQueryPlanning : public ::testing::TestWithParam<ImportPlanCase> {};

TEST_P(ImportQueryPlanning, ResolvesImportsAgainstTheRuntimeRoots) {
    const ImportPlanCase& item = GetParam();
    // The list of domain directories stays empty, so these plans rest on the source roots and the
    // imports alone.
    NativeRuleContext context = unit_context("/repo", {item.unit_path, item.roots, {}});
    // Unlike in the path cases, the parsed facts carry the input here, as the imports come from
    // them.
    auto facts = testing::parse_python(item.source);
    EXPECT_EQ(plan_project_queries(*facts, item.codes, context), item.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportQueryPlanning, ::testing::ValuesIn(import_plan_cases),
                         [](const ::testing::TestParamInfo<ImportPlanCase>& info) {
                             std::string name;
                             for (char c : info.param.name) name.push_back(std::isalnum(c) ? c : '_');
                             return name;
                         });

// Builds the expected Glob query for Python files; the flag is spelled out as text after the
// separator.
RepositoryQuery glob(std::string subject, bool recursive) {
    // The s suffix keeps the embedded NUL because it knows the literal's length; a string built
    // from a plain character pointer would end at *.py. The parentheses are needed since + binds
    // more tightly than the conditional operator.
    return {RepositoryQueryKind::Glob, std::move(subject), "*.py\0"s + (recursive ? "true" : "false")};
}

// For a module directly in main/, the plan asks for the package marker, then the direct listing,
// then the recursive one, in exactly this order.
TEST(LayoutQueryPlanning, MainContainerOfADirectModule) {
    ProjectTree tree{"src/app/billing/main/run.py"};
    NativeRuleContext context = unit_context(tree.text(), {"src/app/billing/main/run.py", app_roots, {"src/app"}});
    EXPECT_THAT(*query_project_layout("QFR302", context),
                ElementsAre(RepositoryQuery{RepositoryQueryKind::Exists, "src/app/billing/main/__init__.py", ""},
                            glob("src/app/billing/main", false), glob("src/app/billing/main", true)));
    // QFR301 is a layout code, so the result holds a value that can be dereferenced, but the path
    // has no _helpers/ container and the list is empty.
    EXPECT_THAT(*query_project_layout("QFR301", context), IsEmpty());
}

// The unit's own directory gets the marker query and both globs. Each directory between it and the
// container gets one PythonAnchor query, here main/jobs, and main/ itself gets none.
TEST(LayoutQueryPlanning, ContainerAncestorsEndBelowTheContainer) {
    ProjectTree tree{"src/app/billing/main/jobs/nightly/run.py"};
    NativeRuleContext context =
        unit_context(tree.text(), {"src/app/billing/main/jobs/nightly/run.py", app_roots, {"src/app"}});
    EXPECT_THAT(
        *query_project_layout("QFR302", context),
        ElementsAre(RepositoryQuery{RepositoryQueryKind::Exists, "src/app/billing/main/jobs/nightly/__init__.py", ""},
                    glob("src/app/billing/main/jobs/nightly", false), glob("src/app/billing/main/jobs/nightly", true),
                    RepositoryQuery{RepositoryQueryKind::PythonAnchor, "src/app/billing/main/jobs", ""}));
}

// With a minimum of 2, the pair billing_api and billing_core qualifies and leads to a query for
// src/app/billing. The prefix solo_ has a single member and must not lead to one.
TEST(LayoutQueryPlanning, SharedPrefixAsksForTheParentDomain) {
    ProjectTree tree{"src/app/billing_api/x.py", "src/app/billing_core/x.py", "src/app/solo_one/x.py"};
    NativeRuleContext context = unit_context(tree.text(), {"src/app/billing_api/x.py", app_roots, {"src/app"}});
    context.thresholds["min_shared_domain_prefix_packages"] = 2;
    std::vector<RepositoryQuery> queries = *query_project_layout("QFR308", context);
    EXPECT_THAT(queries, ::testing::Contains(RepositoryQuery{RepositoryQueryKind::IsDir, "src/app/billing", ""}));
    EXPECT_THAT(queries,
                ::testing::Not(::testing::Contains(RepositoryQuery{RepositoryQueryKind::IsDir, "src/app/solo", ""})));
    // The marker of the directory that holds the domains comes first; the layout cases report a
    // shared prefix at that marker when it exists.
    EXPECT_EQ(queries.front(), (RepositoryQuery{RepositoryQueryKind::IsFile, "src/app/__init__.py", ""}));
    // The tree still holds a qualifying pair, so the empty plan below shows that zero turns the
    // check off and does not mean a minimum of none.
    context.thresholds["min_shared_domain_prefix_packages"] = 0;
    EXPECT_THAT(*query_project_layout("QFR308", context), IsEmpty());
}

// Because billing has the subdomain payments, it is a branch and needs no search for a main entry.
// The plan stops at the listing, a directory check for each entry and a search below payments.
TEST(LayoutQueryPlanning, BranchDomainAsksOnlyForItsListing) {
    ProjectTree tree{"src/app/billing/x.py", "src/app/billing/payments/y.py"};
    NativeRuleContext context = unit_context(tree.text(), {"src/app/billing/x.py", app_roots, {"src/app"}});
    std::vector<RepositoryQuery> queries = *query_project_layout("QFR309", context);
    // Calling front() on an empty vector is undefined, so an empty plan has to end the test here.
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.front(), (RepositoryQuery{RepositoryQueryKind::DirectoryEntries, "src/app/billing", ""}));
    // Only the position of the listing is fixed. The queries derived from its entries are compared
    // without order, yet exactly these four must be present.
    EXPECT_THAT(queries, ::testing::UnorderedElementsAre(
                             RepositoryQuery{RepositoryQueryKind::DirectoryEntries, "src/app/billing", ""},
                             RepositoryQuery{RepositoryQueryKind::IsDir, "src/app/billing/x.py", ""},
                             RepositoryQuery{RepositoryQueryKind::IsDir, "src/app/billing/payments", ""},
                             glob("src/app/billing/payments", true)));
}

// A code of another family yields a result without a value, which differs from the empty list
// given to a layout code that has nothing to ask.
TEST(LayoutQueryPlanning, OnlyLayoutCodesPlan) {
    ProjectTree tree;
    NativeRuleContext context = unit_context(tree.text(), {"src/app/billing/x.py", app_roots, {"src/app"}});
    for (std::string code : {"QFR305", "QFR30", "QFL101"}) EXPECT_FALSE(query_project_layout(code, context)) << code;
}

// Passing the same code twice forces every query of that rule to arise twice, so the plan is free
// of duplicates only if they are removed across codes.
TEST(LayoutQueryPlanning, RepeatedObservationsArePlannedOnce) {
    ProjectTree tree{"src/app/groups/domains/billing/x.py", "src/app/groups/domains/billing/models.py"};
    NativeRuleContext context =
        unit_context(tree.text(), {"src/app/groups/domains/billing/x.py", app_roots, {"src/app/groups/domains"}});
    auto facts = testing::parse_python("");
    std::vector<RepositoryQuery> queries = plan_project_queries(*facts, std::vector{"QFR306"s, "QFR306"s}, context);
    // Sorting happens on a copy, which leaves the planned order in queries untouched.
    std::vector<RepositoryQuery> unique = queries;
    // Equal queries have equal keys and therefore end up side by side, which matters because
    // adjacent_find compares neighbours only.
    std::ranges::sort(unique, {}, [](const RepositoryQuery& query) { return repository_fact_key(query); });
    EXPECT_EQ(std::ranges::adjacent_find(unique), unique.end());
    EXPECT_THAT(queries,
                ::testing::Contains(RepositoryQuery{RepositoryQueryKind::DirectoryEntries, "src/app/groups", ""}));
    EXPECT_THAT(queries, ::testing::Contains(glob("src/app/groups/domains/billing", true)));
}

TEST(LayoutQueryPlanning, UnreadableDirectoriesAreNotListed) {
    ProjectTree tree{"src/app/billing/x.py", "src/app/billing/locked/y.py"};
    // Declared after the tree, so the directory already exists when the chain is built, and the
    // chain is destroyed before the tree.
    testing::UnlistableChain chain(tree.root() / "src/app/billing/locked");
    NativeRuleContext context = unit_context(tree.text(), {"src/app/billing/x.py", app_roots, {"src/app"}});
    std::vector<RepositoryQuery> queries = *query_project_layout("QFR306", context);
    EXPECT_THAT(queries,
                ::testing::Contains(RepositoryQuery{RepositoryQueryKind::DirectoryEntries, "src/app/billing", ""}));
    EXPECT_THAT(queries,
                ::testing::Contains(RepositoryQuery{RepositoryQueryKind::IsDir, "src/app/billing/locked", ""}));
    // A recursive search from billing would have to enter the locked directory, so it is left out
    // along with the search of that directory itself. Listing billing and checking that locked is
    // a directory remain possible.
    EXPECT_THAT(queries, ::testing::Not(::testing::Contains(glob("src/app/billing", true))));
    EXPECT_THAT(queries, ::testing::Not(::testing::Contains(glob("src/app/billing/locked", true))));
}

}  // namespace
}  // namespace quorv::python_rules
