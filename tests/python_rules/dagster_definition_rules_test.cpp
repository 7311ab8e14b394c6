/*
 * Checks the rules QPDG007 to QPDG012, which govern modules in the jobs, schedules, sensors and
 * resources trees. Two kinds of table drive the tests: RuleCase rows give sources with exact
 * places and go through expect_rule_case, while LayoutCase rows give just a path and ask whether
 * the file as a whole is reported. The layout tests build a project of one file with fixed
 * content, so that the path alone decides the outcome. Path prefixes and a shared module text are
 * reused across rows, and the same text gives different findings under different trees.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dagster_test_support.hpp"

namespace quorv::python_rules::testing {
namespace {

// These prefixes end with a slash and must be defined before definition_cases, whose rows append
// to them while the table is being initialised.
const std::string jobs = "src/pkg/defs/jobs/";
const std::string resources = "src/pkg/defs/resources/";
// QPDG012 treats file names here differently. A class in pipeline.py must derive from
// ConfigurableResource, and one based on Config is reported at its line, 4 in that row. In
// invoices.py a Config base is accepted, but the name MyBaseConfig is not. models.py needs no
// provider, and utils.py is reported. Below _helpers, parsing.py passes while shared.py and
// anything in a deeper directory are reported.
const std::string configs = "src/pkg/defs/resources/asset_configs/billing/";

const std::string role_module =
    "\"\"\"Daily jobs.\"\"\"\n"
    "import dagster as dg\n"
    "_PRIVATE = 1\n"
    "nightly: dg.JobDefinition = dg.define_asset_job('nightly')\n"
    "daily = dg.define_asset_job('daily')\n"
    "class Helper:\n"
    "    pass\n"
    "def build():\n"
    "    pass\n"
    "@dg.job\n"
    "def run_job():\n"
    "    pass\n"
    "@watch_sensor\n"
    "def watcher():\n"
    "    pass\n"
    "backlog: dg.UnresolvedAssetJobDefinition = dg.define_asset_job('backlog')\n"
    "queue: ScheduleDefinition = make()\n"
    "_a, _b = 1, 2\n";

// One case per file of a role tree; `file` gets a file finding or not.
struct LayoutCase {
    std::string path;
    bool file_finding;
};

TEST(DagsterDefinitionRules, RoleTreeLayout) {
    // A module belongs one directory below the role, so jobs/daily.py is reported and
    // jobs/billing/daily.py is not. An underscore name passes for a known support role such as
    // _types.py but not for _misc.py. Inside _helpers the name must be specific and without
    // underscore, and no deeper directory is allowed. An __init__.py passes in the role, its
    // domain and _helpers, but not in sub. The assets path shows that the rule leaves that tree
    // alone.
    const std::vector<LayoutCase> cases{
        {"src/pkg/defs/jobs/billing/__init__.py", false},
        {"src/pkg/defs/jobs/__init__.py", false},
        {"src/pkg/defs/jobs/billing/_helpers/__init__.py", false},
        {"src/pkg/defs/jobs/billing/sub/__init__.py", true},
        {"src/pkg/defs/jobs/daily.py", true},
        {"src/pkg/defs/jobs/billing/daily.py", false},
        {"src/pkg/defs/jobs/billing/helpers.py", true},
        {"src/pkg/defs/jobs/billing/main.py", true},
        {"src/pkg/defs/jobs/billing/_misc.py", true},
        {"src/pkg/defs/jobs/billing/_types.py", false},
        {"src/pkg/defs/sensors/billing/_helpers/format.py", false},
        {"src/pkg/defs/sensors/billing/_helpers/_format.py", true},
        {"src/pkg/defs/sensors/billing/_helpers/utils.py", true},
        {"src/pkg/defs/sensors/billing/_helpers/deep/x.py", true},
        {"src/pkg/defs/schedules/billing/deep/x.py", true},
        {"src/pkg/defs/assets/billing/helpers.py", false},
    };
    for (const LayoutCase& c : cases) {
        // The lower-case name is harmless for these paths, but in a _constants.py QPDG008 also
        // checks names, and such a row would need other content.
        const DagsterProject project({{c.path, "value = 1\n"}});
        const std::vector<At> expected = c.file_finding ? std::vector<At>{{"", 1, 0}} : std::vector<At>{};
        EXPECT_EQ(project.places("QPDG008", c.path), expected) << c.path;
    }
}

const std::vector<RuleCase> definition_cases{
    {"public surface of a job module",
     "QPDG007",
     {{jobs + "billing/daily.py", role_module}},
     jobs + "billing/daily.py",
     {{"", 5, 0}, {"", 6, 0}, {"", 8, 0}, {"", 17, 0}, {"", 18, 0}}},
    {"schedule annotations",
     "QPDG007",
     {{"src/pkg/defs/schedules/billing/daily.py", role_module}},
     "src/pkg/defs/schedules/billing/daily.py",
     {{"", 4, 0}, {"", 5, 0}, {"", 6, 0}, {"", 8, 0}, {"", 11, 0}, {"", 16, 0}, {"", 18, 0}}},
    {"sensor decorators pass under jobs",
     "QPDG007",
     {{jobs + "billing/watch.py",
       "@dg.sensor(job=x)\ndef a():\n    pass\n@asset_sensor\ndef b():\n    pass\n"
       "@sensor_x\ndef c():\n    pass\n"}},
     jobs + "billing/watch.py",
     {{"", 8, 0}}},
    {"private helpers are not examined",
     "QPDG007",
     {{jobs + "billing/_helpers/x.py", role_module}},
     jobs + "billing/_helpers/x.py",
     {}},
    {"support roles are not examined",
     "QPDG007",
     {{jobs + "billing/_types.py", role_module}},
     jobs + "billing/_types.py",
     {}},
    {"outside the role trees", "QPDG007", {{"src/pkg/billing/daily.py", role_module}}, "src/pkg/billing/daily.py", {}},

    {"constants of a domain",
     "QPDG008",
     {{"src/pkg/defs/schedules/billing/_constants.py",
       "MAX_RETRIES = 3\nimport os\ndef f():\n    pass\ntimeout = 3\n__all__ = ['X']\nA, b = 1, 2\nÉTAT = 1\n"
       "Xé = 2\n"}},
     "src/pkg/defs/schedules/billing/_constants.py",
     {{"", 5, 0}, {"", 6, 0}, {"", 9, 0}}},

    {"private support of another owner",
     "QPDG009",
     {{jobs + "other/x.py",
       "from pkg.defs.jobs.billing._helpers.format import f\nfrom pkg.defs.jobs.billing import "
       "daily\nfrom pkg.defs.jobs.billing._types import T\nimport pkg.defs.jobs.billing._types\n"
       "from .billing._helpers import x\n"}},
     jobs + "other/x.py",
     {{"", 1, 0}, {"", 3, 0}}},
    {"private support of the own owner",
     "QPDG009",
     {{jobs + "billing/x.py", "from pkg.defs.jobs.billing._helpers.format import f\n"}},
     jobs + "billing/x.py",
     {}},
    {"private support inside the owner's helpers",
     "QPDG009",
     {{jobs + "billing/_helpers/y.py", "from pkg.defs.jobs.billing._helpers.format import f\n"}},
     jobs + "billing/_helpers/y.py",
     {}},
    {"private support from anywhere else",
     "QPDG009",
     {{"src/pkg/billing/x.py", "from pkg.defs.sensors.billing._constants import LIMIT\n"}},
     "src/pkg/billing/x.py",
     {{"", 1, 0}}},

    {"resource with one binding provider",
     "QPDG010",
     {{resources + "warehouse/resource.py",
       "import dagster as dg\n\n\n@dg.definitions\ndef defs():\n"
       "    return dg.Definitions(resources={'w': W()})\n"}},
     resources + "warehouse/resource.py",
     {}},
    {"resource with two providers",
     "QPDG010",
     {{resources + "warehouse/resource.py",
       "@dg.definitions\ndef a():\n    return dg.Definitions(resources={})\n\n\n"
       "@dg.definitions\ndef b():\n    return dg.Definitions(resources={})\n"}},
     resources + "warehouse/resource.py",
     {{"", 1, 0}}},
    {"resource provider without resources=",
     "QPDG010",
     {{resources + "warehouse/resource.py", "@dg.definitions\ndef a():\n    return dg.Definitions()\n"}},
     resources + "warehouse/resource.py",
     {{"", 1, 0}}},
    {"resource without provider",
     "QPDG010",
     {{resources + "warehouse/resource.py", "X = 1\n"}},
     resources + "warehouse/resource.py",
     {{"", 1, 0}}},

    {"cast of a definitions provider",
     "QPDG011",
     {{jobs + "billing/daily.py",
       "from typing import cast\nimport typing\n"
       "job = cast(JobDefinition, definitions(x))\n"
       "other = typing.cast(JobDefinition, definitions(x))\n"
       "plain = cast(JobDefinition, build(x))\n"
       "upper = cast(Defs, dg.Definitions(x))\n"}},
     jobs + "billing/daily.py",
     {{"", 3, 6}, {"", 6, 8}}},
    {"cast outside the role trees",
     "QPDG011",
     {{"src/pkg/billing/daily.py", "job = cast(JobDefinition, definitions(x))\n"}},
     "src/pkg/billing/daily.py",
     {}},

    {"pipeline config bound by its provider",
     "QPDG012",
     {{configs + "pipeline.py",
       "import dagster as dg\n\n\nclass BillingPipelineConfig(dg.ConfigurableResource):\n"
       "    pass\n\n\n@dg.definitions\ndef defs():\n"
       "    return dg.Definitions(resources={'c': BillingPipelineConfig()})\n"}},
     configs + "pipeline.py",
     {}},
    {"pipeline config without a configurable resource base",
     "QPDG012",
     {{configs + "pipeline.py",
       "import dagster as dg\n\n\nclass BillingPipelineConfig(dg.Config):\n"
       "    pass\n\n\n@dg.definitions\ndef defs():\n"
       "    return dg.Definitions(resources={'c': BillingPipelineConfig()})\n"}},
     configs + "pipeline.py",
     {{"", 4, 0}}},
    {"base config scope",
     "QPDG012",
     {{configs + "invoices.py",
       "class MyBaseConfig(Config):\n    pass\n\n\n@definitions\ndef defs():\n"
       "    return Definitions(resources={'c': MyBaseConfig()})\n"}},
     configs + "invoices.py",
     {{"", 1, 0}}},
    {"support roles in asset configs",
     "QPDG012",
     {{configs + "models.py", "class A:\n    pass\n"}},
     configs + "models.py",
     {}},
    {"generic module in asset configs",
     "QPDG012",
     {{configs + "utils.py", "class MyBaseConfig(Config):\n    pass\n"}},
     configs + "utils.py",
     {{"", 1, 0}}},
    {"two config classes and one provider",
     "QPDG012",
     {{configs + "invoices.py",
       "class AConfig(Config):\n    pass\n\n\nclass BConfig(Config):\n    pass\n\n\n"
       "@definitions\ndef defs():\n    return Definitions(resources={'a': AConfig()})\n"}},
     configs + "invoices.py",
     {{"", 1, 0}, {"", 10, 0}}},
    {"helpers of asset configs",
     "QPDG012",
     {{configs + "_helpers/shared.py", "X = 1\n"}},
     configs + "_helpers/shared.py",
     {{"", 1, 0}}},
    {"semantic helper of asset configs",
     "QPDG012",
     {{configs + "_helpers/parsing.py", "X = 1\n"}},
     configs + "_helpers/parsing.py",
     {}},
    {"helpers package deeper in asset configs",
     "QPDG012",
     {{configs + "_helpers/deep/parsing.py", "X = 1\n"}},
     configs + "_helpers/deep/parsing.py",
     {{"", 1, 0}}},
};

TEST(DagsterDefinitionRules, ReportTheirFindingsAtTheirPlaces) {
    // Rows are independent, as each one brings its own files; a new row can be added anywhere in
    // the table.
    for (const RuleCase& rule_case : definition_cases) expect_rule_case(rule_case);
}

TEST(DagsterDefinitionRules, OperationalResourceLayout) {
    // Modules directly in an owner's directory need an approved name: types.py passes and
    // client.py does not. The _helpers and _classes directories take freely named modules except
    // for generic or reserved ones such as resource.py and classes.py. Other subdirectories are
    // reported, even for their __init__.py, and asset_configs is outside this rule. There is no
    // row for warehouse/resource.py, because the fixed content has no provider and QPDG010 would
    // report it for that reason; definition_cases covers that file with real sources.
    const std::vector<LayoutCase> cases{
        {"src/pkg/defs/resources/warehouse/client.py", true},
        {"src/pkg/defs/resources/warehouse/types.py", false},
        {"src/pkg/defs/resources/warehouse/_helpers/retry.py", false},
        {"src/pkg/defs/resources/warehouse/_helpers/resource.py", true},
        {"src/pkg/defs/resources/warehouse/_classes/pool.py", false},
        {"src/pkg/defs/resources/warehouse/_classes/classes.py", true},
        {"src/pkg/defs/resources/warehouse/other/pool.py", true},
        {"src/pkg/defs/resources/client.py", true},
        {"src/pkg/defs/resources/asset_configs/x.py", false},
        {"src/pkg/defs/resources/warehouse/__init__.py", false},
        {"src/pkg/defs/resources/warehouse/_classes/__init__.py", false},
        {"src/pkg/defs/resources/warehouse/other/__init__.py", true},
        {"src/pkg/defs/resources/warehouse/other/deep/__init__.py", true},
        {"src/pkg/defs/resources/__init__.py", false},
    };
    for (const LayoutCase& c : cases) {
        const DagsterProject project({{c.path, "value = 1\n"}});
        // Both branches spell out the vector type, since a conditional expression cannot take bare
        // braced lists.
        const std::vector<At> expected = c.file_finding ? std::vector<At>{{"", 1, 0}} : std::vector<At>{};
        // The path is streamed into the failure message because the loop would otherwise not show
        // which row failed.
        EXPECT_EQ(project.places("QPDG010", c.path), expected) << c.path;
    }
}

}  // namespace
}  // namespace quorv::python_rules::testing
