/*
 * Runs the placement rules over small Python projects held as strings and compares the exact
 * places of their findings. Expectations about a single unit sit in one table, which one test
 * walks through expect_rule_case, building a project per row. The rules on source roots, test
 * roots and owner names get tests of their own, because their findings name other paths or repeat
 * one place. The Python sources are shared between rows, so a line added to one of them shifts the
 * expected line numbers of the rows that use it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dagster_test_support.hpp"
#include "python_rules/dagster/placement_rules.hpp"

namespace quorv::python_rules::testing {
namespace {

const std::string type_classes = "from typing import TypedDict\nclass Row(TypedDict):\n    a: int\n";
const std::string dataclasses =
    "from dataclasses import dataclass\n\n\n@dataclass\nclass Invoice:\n    a: int\n\n\n"
    "@dataclass\nclass _Private:\n    a: int\n";
const std::string exception_classes =
    "class PaymentError(Exception):\n    pass\n\n\nclass Refused(BillingException):\n    pass\n";

const std::vector<RuleCase> placement_cases{
    {"types.py owns its declarations", "QPDG023", {{"src/pkg/types.py", type_classes}}, "src/pkg/types.py", {}},
    {"types package without role",
     "QPDG023",
     {{"src/pkg/types/ids.py", type_classes}},
     "src/pkg/types/ids.py",
     {{"", 2, 0}}},
    {"owner alias of types",
     "QPDG023",
     {{"src/pkg/defs/jobs/billing/_types.py",
       type_classes + "type Alias = int\nif TYPE_CHECKING:\n    import x\ndef f():\n    pass\n"}},
     "src/pkg/defs/jobs/billing/_types.py",
     {{"", 7, 0}}},
    {"five segments are no alias",
     "QPDG023",
     {{"src/pkg/defs/jobs/billing/extra/_types.py", type_classes}},
     "src/pkg/defs/jobs/billing/extra/_types.py",
     {{"", 2, 0}}},
    {"type assignments are not classes",
     "QPDG023",
     {{"src/pkg/billing/ids.py",
       "UserId = NewType('UserId', int)\nclass Kind(Enum):\n    A = 1\n"
       "Total: TypeAlias = int\n"}},
     "src/pkg/billing/ids.py",
     {{"", 2, 0}}},
    {"tests never get type placement",
     "QPDG023",
     {{"tests/unit/test_ids.py", type_classes}},
     "tests/unit/test_ids.py",
     {}},

    {"public dataclass outside models",
     "QPDG014",
     {{"src/pkg/billing/service.py", dataclasses}},
     "src/pkg/billing/service.py",
     {{"", 5, 0}}},
    {"models.py owns its models",
     "QPDG014",
     {{"src/pkg/billing/models.py", dataclasses}},
     "src/pkg/billing/models.py",
     {}},
    {"owner alias of models",
     "QPDG014",
     {{"src/pkg/defs/sensors/billing/_models.py", dataclasses + "X = 1\n"}},
     "src/pkg/defs/sensors/billing/_models.py",
     {{"", 10, 0}, {"", 12, 0}}},
    {"tooling never gets model placement", "QPDG014", {{"scripts/report.py", dataclasses}}, "scripts/report.py", {}},

    {"exceptions outside exceptions.py",
     "QPDG015",
     {{"src/pkg/billing/service.py", exception_classes}},
     "src/pkg/billing/service.py",
     {{"", 1, 0}, {"", 5, 0}}},
    {"exceptions.py owns its exceptions",
     "QPDG015",
     {{"src/pkg/billing/exceptions.py", exception_classes}},
     "src/pkg/billing/exceptions.py",
     {}},

    {"private helpers of the own package",
     "QPDG016",
     {{"src/pkg/billing/y.py", "from pkg.billing._helpers.fmt import x\n"}},
     "src/pkg/billing/y.py",
     {}},
    {"private helpers inside the helpers",
     "QPDG016",
     {{"src/pkg/billing/_helpers/z.py", "from pkg.billing._helpers.fmt import x\n"}},
     "src/pkg/billing/_helpers/z.py",
     {}},
    {"private helpers of another package",
     "QPDG016",
     {{"src/pkg/shop/y.py", "from pkg.billing._helpers.fmt import x\nfrom pkg.billing._classes import Pool\n"}},
     "src/pkg/shop/y.py",
     {{"", 1, 0}, {"", 2, 0}}},
    {"relative import of private helpers",
     "QPDG016",
     {{"src/pkg/billing/y.py", "from ._helpers.fmt import x\n"}},
     "src/pkg/billing/y.py",
     {{"", 1, 0}}},
    {"one finding per statement",
     "QPDG016",
     {{"src/pkg/billing/y.py", "import pkg.shop._helpers.a, pkg.shop._helpers.b\n"}},
     "src/pkg/billing/y.py",
     {{"", 1, 0}}},
    {"public declarations in a helpers module",
     "QPDG016",
     {{"src/pkg/billing/_helpers/fmt.py",
       "import os\nLIMIT = 3\n_CACHE = {}\nclass Public:\n    pass\n"
       "class _Hidden:\n    pass\ndef render():\n    pass\n"}},
     "src/pkg/billing/_helpers/fmt.py",
     {{"", 2, 0}, {"", 4, 0}}},

    {"classes module shape",
     "QPDG017",
     {{"src/pkg/billing/_classes/pool.py",
       "\"\"\"Pool.\"\"\"\nimport os\nif TYPE_CHECKING:\n    import x\n"
       "\"\"\"note\"\"\"\nclass _Pool:\n    pass\nclass Pool:\n    pass\n"
       "def make():\n    pass\nLIMIT = 1\n"}},
     "src/pkg/billing/_classes/pool.py",
     {{"", 8, 0}, {"", 10, 0}, {"", 12, 0}}},

    {"tooling imports",
     "QPDG019",
     {{"src/pkg/billing/a.py", "import scripts.deploy\nfrom scripts import deploy\nimport scriptsx\n"}},
     "src/pkg/billing/a.py",
     {{"", 2, 0}, {"", 1, 0}}},
    {"tests may import tooling",
     "QPDG019",
     {{"tests/unit/test_a.py", "import scripts.deploy\n"}},
     "tests/unit/test_a.py",
     {}},

    {"dynamic imports and module strings",
     "QPDG013",
     {{"src/pkg/billing/loader.py",
       "from importlib import import_module\nimport importlib\nmod = import_module(\"pkg.billing.jobs\")\n"
       "other = importlib.import_module(\"pkg.billing.jobs\")\nname = \"pkg.billing.jobs\"\nx = __import__(\"os\")\n"
       "y = \"pkg\"\nz = \"pkg.\"\nw = \"pkg.billing-x\"\nt = 'tests.unit.helpers'\ns = \"scripts.deploy\"\n"}},
     "src/pkg/billing/loader.py",
     {{"", 3, 6}, {"", 4, 32}, {"", 5, 7}, {"", 6, 4}, {"", 10, 4}, {"", 11, 4}}},
    {"module strings in tests are allowed",
     "QPDG013",
     {{"tests/unit/test_a.py", "x = 'pkg.billing'\n"}},
     "tests/unit/test_a.py",
     {}},
};

TEST(DagsterPlacementRules, ReportTheirFindingsAtTheirPlaces) {
    // The expectations inside are nonfatal and print the row's name, so one failing row does not
    // hide the rows after it.
    for (const RuleCase& rule_case : placement_cases) expect_rule_case(rule_case);
}

TEST(DagsterPlacementRules, SourceAndTestRootAllowlists) {
    // src/pkg/lib and tests/smoke hold two files each, so a rule that reported per file instead of
    // per directory would show up as a duplicate.
    const std::vector<ProjectFile> files{
        {"src/pkg/defs/__init__.py", ""}, {"src/pkg/jobs.py", ""},        {"src/pkg/lib/x.py", ""},
        {"src/pkg/lib/y.py", ""},         {"src/pkg/utils/x.py", ""},     {"src/pkg/definitions.py", ""},
        {"src/pkg/__init__.py", ""},      {"src/pkg/defs/jobs/a.py", ""}, {"tests/unit/test_a.py", ""},
        {"tests/dbt/test_b.py", ""},      {"tests/smoke/a.py", ""},       {"tests/conftest.py", ""},
        {"tests/smoke/deep/b.py", ""},    {"scripts/tool.py", ""},
    };
    const DagsterProject project(files);
    // A stray file is named by its own path, a stray directory by the directory path. The entries
    // defs, utils, definitions.py and __init__.py pass.
    EXPECT_EQ(project.places("QPDG018", "src/pkg/defs/__init__.py"),
              (std::vector<At>{{"src/pkg/jobs.py", 1, 0}, {"src/pkg/lib", 1, 0}}));
    // tests/dbt passes although the context names just "unit" as a test scope.
    EXPECT_EQ(project.places("QPDG021", "src/pkg/defs/__init__.py"),
              (std::vector<At>{{"tests/conftest.py", 1, 0}, {"tests/smoke", 1, 0}}));
    // The same project seen from other units gives nothing, which keeps a run over many files from
    // repeating these findings.
    for (const char* code : {"QPDG018", "QPDG021"}) {
        EXPECT_TRUE(project.places(code, "src/pkg/defs/jobs/a.py").empty()) << code;
        EXPECT_TRUE(project.places(code, "src/pkg/__init__.py").empty()) << code;
    }
}

TEST(DagsterPlacementRules, OwnerNamesBelowTheRoots) {
    struct Case {
        std::string path;
        std::size_t findings;
    };
    // Directory depth decides about utils: it passes directly below the root and is a finding
    // further down. So common/utils gives two findings, one for common at depth 0 and one for
    // utils at depth 1. Under tests the count starts below the src directory, which is why
    // tests/unit/src/utils passes.
    const std::vector<Case> cases{
        {"src/pkg/utils/x.py", 0},
        {"src/pkg/billing/utils/x.py", 1},
        {"src/pkg/common/x.py", 1},
        {"src/pkg/common/utils/x.py", 2},
        {"src/pkg/lib/misc/x.py", 2},
        {"tests/unit/src/utils/test_x.py", 0},
        {"tests/unit/src/common/test_x.py", 1},
        {"tests/src/lib/test_x.py", 1},
        {"scripts/common/x.py", 0},
    };
    for (const Case& c : cases) {
        const DagsterProject project({{c.path, ""}});
        // The count constructor repeats one place, so 2 expects {"", 1, 0} twice and 0 expects an
        // empty list.
        EXPECT_EQ(project.places("QPDG020", c.path), std::vector<At>(c.findings, At{"", 1, 0})) << c.path;
    }
    // The first argument is the zero-based depth used in the table above, and only utils changes
    // its answer with it here.
    EXPECT_FALSE(dagster::is_generic_owner_name(0, "utils"));
    EXPECT_TRUE(dagster::is_generic_owner_name(1, "utils"));
    EXPECT_TRUE(dagster::is_generic_owner_name(0, "shared"));
    EXPECT_FALSE(dagster::is_generic_owner_name(0, "billing"));
}

}  // namespace
}  // namespace quorv::python_rules::testing
