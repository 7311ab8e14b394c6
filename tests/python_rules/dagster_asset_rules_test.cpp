/*
 * Runs the rules QPDG001 to QPDG006 over small Python sources and compares the places they report,
 * then calls three helpers of the asset rules directly. A table row holds a title, a rule id, the
 * project's files as path and text, the path to examine and the expected places; expect_rule_case
 * checks one row. The shared table covers QPDG001 to QPDG005, and a table local to its test covers
 * the import boundaries of QPDG006. Expected lines are counted in the Python text, so adding a
 * line to a shared source moves the places of the rows that use it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dagster_test_support.hpp"
#include "python_rules/dagster/asset_rules.hpp"

namespace quorv::python_rules::testing {
namespace {

// Both paths must stay in one directory, because QPDG001 and QPDG004 look at the neighbour:
// assets.py is reported when main.py is absent, and main.py is left alone when no assets.py stands
// beside it.
const std::string assets_path = "src/pkg/defs/assets/billing/assets.py";
const std::string main_path = "src/pkg/defs/assets/billing/main.py";

// Passes QPDG003 although the call spans three lines, because "return main(" stands whole on the
// first line of the statement. The row that opens with "yield from (" and calls main on the next
// line is reported instead.
const std::string delegating_assets =
    "from dagster import asset\n"
    "from pkg.defs.assets.billing.main import main\n"
    "\n"
    "\n"
    "@asset\n"
    "def billing(context):\n"
    "    return main(\n"
    "        context,\n"
    "    )\n";

const std::string factory_assets =
    "\"\"\"Built assets.\"\"\"\n"
    "from pkg.utils.factories import build_assets\n"
    "\n"
    "assets: list[AssetsDefinition] = build_assets('billing')\n";

// The return annotation is what QPDG004 accepts here; a main() without one is reported at its def
// line. Iterator[int], NoReturn and Never are accepted in other rows.
const std::string approved_main =
    "from dagster import MaterializeResult\n"
    "\n"
    "\n"
    "def main(context) -> MaterializeResult:\n"
    "    return MaterializeResult()\n";

const std::vector<RuleCase> asset_cases{
    {"assets.py beside main.py",
     "QPDG001",
     {{assets_path, delegating_assets}, {main_path, approved_main}},
     assets_path,
     {}},
    {"assets.py without main.py", "QPDG001", {{assets_path, delegating_assets}}, assets_path, {{"", 1, 0}}},
    {"factory-built assets.py needs no main.py", "QPDG001", {{assets_path, factory_assets}}, assets_path, {}},
    {"legacy pipeline file anywhere",
     "QPDG001",
     {{"src/pkg/billing/pipeline_constants.py", "X = 1\n"}},
     "src/pkg/billing/pipeline_constants.py",
     {{"", 1, 0}}},
    {"builder defined in the module is no factory",
     "QPDG001",
     {{assets_path, "def build_assets(x):\n    return []\n\n\nassets: list[AssetsDefinition] = build_assets('b')\n"}},
     assets_path,
     {{"", 1, 0}}},
    {"builder reached through a plainly imported module",
     "QPDG001",
     {{assets_path,
       "import pkg.utils.factories as factories\n\nassets: list[dg.AssetsDefinition] = "
       "factories.build('b')\n"}},
     assets_path,
     {}},

    {"one asset and a private helper",
     "QPDG002",
     {{assets_path,
       "from dagster import asset\n\n\ndef _helper() -> int:\n    return 1\n\n\n@asset\n"
       "def billing(context):\n    return main(context)\n"}},
     assets_path,
     {{"", 4, 0}}},
    {"two public functions",
     "QPDG002",
     {{assets_path, "@asset\ndef a(context):\n    ...\n\n\ndef b():\n    ...\n"}},
     assets_path,
     {{"", 1, 0}}},
    {"undecorated public function",
     "QPDG002",
     {{assets_path, "import os\n\n\ndef b():\n    pass\n"}},
     assets_path,
     {{"", 4, 0}}},
    {"factory with a nested asset",
     "QPDG002",
     {{assets_path,
       "def build():\n    @asset\n    def inner(context):\n        return main(context)\n\n"
       "    return inner\n"}},
     assets_path,
     {}},
    {"factory module holds only imports and the binding",
     "QPDG002",
     {{assets_path, factory_assets + "EXTRA = 1\n"}},
     assets_path,
     {{"", 5, 0}}},
    {"other file names are not examined",
     "QPDG002",
     {{main_path, "def a():\n    pass\n\n\ndef b():\n    pass\n"}},
     main_path,
     {}},

    {"delegating asset", "QPDG003", {{assets_path, delegating_assets}}, assets_path, {}},
    {"aliased import of main",
     "QPDG003",
     {{assets_path,
       "from pkg.defs.assets.billing.main import main as run\n\n\n@asset\ndef billing(context):\n"
       "    return main(context)\n"}},
     assets_path,
     {{"", 1, 0}}},
    {"docstring before the delegation",
     "QPDG003",
     {{assets_path,
       "from pkg.defs.assets.billing.main import main\n\n\n@asset\ndef billing(context):\n"
       "    \"\"\"Bill.\"\"\"\n    return main(context)\n"}},
     assets_path,
     {{"", 5, 0}}},
    {"statement split before main(",
     "QPDG003",
     {{assets_path,
       "from pkg.defs.assets.billing.main import main\n\n\n@asset\ndef billing(context):\n"
       "    yield from (\n        main(context)\n    )\n"}},
     assets_path,
     {{"", 5, 0}}},
    {"generator delegation",
     "QPDG003",
     {{assets_path,
       "from pkg.defs.assets.billing.main import main\n\n\n@multi_asset(outs={})\n"
       "def billing(context):\n    yield from main(context)\n"}},
     assets_path,
     {}},
    {"factory modules are not examined", "QPDG003", {{assets_path, factory_assets}}, assets_path, {}},

    {"main.py without a sibling asset module",
     "QPDG004",
     {{main_path, "LIMIT = 3\n\n\ndef main():\n    pass\n"}},
     main_path,
     {}},
    {"main() with an approved result",
     "QPDG004",
     {{assets_path, delegating_assets}, {main_path, approved_main}},
     main_path,
     {}},
    {"module constant and unannotated main()",
     "QPDG004",
     {{assets_path, delegating_assets}, {main_path, "LIMIT = 3\n\n\ndef main(context):\n    return None\n"}},
     main_path,
     {{"", 1, 0}, {"", 4, 0}}},
    {"two functions named main",
     "QPDG004",
     {{assets_path, delegating_assets},
      {main_path, "\"\"\"Run.\"\"\"\n\n\ndef main():\n    pass\n\n\ndef main() -> Iterator[int]:\n    yield 1\n"}},
     main_path,
     {{"", 1, 0}, {"", 4, 0}}},
    {"nested definition inside main()",
     "QPDG004",
     {{assets_path, delegating_assets},
      {main_path, "def main() -> NoReturn:\n    def helper():\n        return 1\n\n    raise SystemExit(helper())\n"}},
     main_path,
     {{"", 2, 4}}},
    {"conditional import block",
     "QPDG004",
     {{assets_path, delegating_assets},
      {main_path, "if TYPE_CHECKING:\n    import os\n\n\ndef main() -> Never:\n    raise SystemExit\n"}},
     main_path,
     {{"", 1, 0}}},

    {"callback parameters",
     "QPDG005",
     {{assets_path,
       "@asset\ndef a(context):\n    ...\n\n\n@asset\ndef b(context, *, warehouse):\n    ...\n\n\n"
       "@asset\ndef c(context, other):\n    ...\n\n\n@multi_asset()\ndef d():\n    ...\n\n\n"
       "@dbt_assets(manifest=m)\ndef e(*, context):\n    ...\n\n\ndef plain(x, y):\n    ...\n"}},
     assets_path,
     {{"", 12, 0}, {"", 17, 0}, {"", 22, 0}}},
};

TEST(DagsterAssetRules, ReportTheirFindingsAtTheirPlaces) {
    for (const RuleCase& rule_case : asset_cases) expect_rule_case(rule_case);
}

// Has no src/ prefix, unlike the paths above; the rows built on it name pkg in a sixth field.
const std::string package = "pkg/defs/assets/billing/invoices";

TEST(DagsterAssetRules, ImportBoundariesOfAnAssetPackage) {
    const std::string unit = package + "/assets.py";
    const std::string source =
        "from pkg.defs.assets.billing.invoices.main import main\n"
        "from pkg.defs.assets.billing.invoices._helpers.fmt import f\n"
        "from pkg.defs.assets.billing.types import Money\n"
        "from pkg.defs.assets.shipping.assets import parcels\n"
        "import pkg.defs.assets.shipping.assets\n"
        "from pkg.utils import _secret\n"
        "from pkg.resources.warehouse import Warehouse\n"
        "from pkg.defs.jobs.daily import x\n"
        "import os, pkg\n"
        "from pkg.utils._private import y\n"
        "from pkg.defs.assets.billing.invoices.constants import LIMIT\n"
        "from pkgx.other import z\n";
    // The first row lists the from-imports (6, 8, 10) before the plain imports (5, 9), not in line
    // order. The presence of assets.py makes a directory an asset package, and it is searched for
    // upward: _helpers/fmt.py is bound by the assets.py one level above, though that file is
    // empty. With main.py alone the same source yields nothing.
    const std::vector<RuleCase> cases{
        {"imports inside the package",
         "QPDG006",
         {{unit, source}, {package + "/main.py", approved_main}},
         unit,
         {{"", 6, 0}, {"", 8, 0}, {"", 10, 0}, {"", 5, 0}, {"", 9, 0}},
         "pkg"},
        {"a module below the package finds it upward",
         "QPDG006",
         {{unit, ""},
          {package + "/_helpers/fmt.py",
           "from pkg.defs.assets.billing.invoices._helpers.x import y\n"
           "from pkg.defs.jobs.daily import x\n"}},
         package + "/_helpers/fmt.py",
         {{"", 2, 0}},
         "pkg"},
        {"outside defs/assets", "QPDG006", {{"pkg/defs/jobs/daily.py", source}}, "pkg/defs/jobs/daily.py", {}, "pkg"},
        {"no asset package above the unit",
         "QPDG006",
         {{package + "/main.py", source}},
         package + "/main.py",
         {},
         "pkg"},
    };
    for (const RuleCase& rule_case : cases) expect_rule_case(rule_case);
}

TEST(DagsterAssetRules, OwnerPackagesAndSupportModules) {
    using Names = std::vector<std::string>;
    // The prefixes are the packages between assets and the module's own last part, shortest first.
    // For a.b.c they are a and a.b; a module directly below assets has none.
    EXPECT_EQ(dagster::owner_package_prefixes("pkg.defs.assets.domain.capability"), Names{"pkg.defs.assets.domain"});
    EXPECT_EQ(dagster::owner_package_prefixes("pkg.defs.assets.a.b.c"),
              (Names{"pkg.defs.assets.a", "pkg.defs.assets.a.b"}));
    EXPECT_TRUE(dagster::owner_package_prefixes("pkg.defs.assets.a").empty());
    EXPECT_TRUE(dagster::is_owner_support_module("pkg.x", "pkg.x._helpers.fmt"));
    // The _helpers package itself does not count, it needs a module below it; models is the
    // reverse, matching as the last part but not with more behind it.
    EXPECT_FALSE(dagster::is_owner_support_module("pkg.x", "pkg.x._helpers"));
    EXPECT_TRUE(dagster::is_owner_support_module("pkg.x", "pkg.x.models"));
    EXPECT_FALSE(dagster::is_owner_support_module("pkg.x", "pkg.x.models.more"));
}

TEST(DagsterAssetRules, BodyStatementsAtTheBodyIndentation) {
    using Statements = std::vector<std::string_view>;
    // The line "1]" has the body's indentation too, but it continues the open bracket of "x = ["
    // and so starts no statement. The parameter line inside the header is skipped for the same
    // reason. A statement is represented by its first line alone, without indentation.
    EXPECT_EQ(dagster::body_statements("def f(\n    a,\n):\n    x = [\n    1]\n\n    return x"),
              (Statements{"x = [", "return x"}));
    // A body on the header line gives an empty list, not "return 1".
    EXPECT_EQ(dagster::body_statements("def f(): return 1"), Statements{});
}

}  // namespace
}  // namespace quorv::python_rules::testing
