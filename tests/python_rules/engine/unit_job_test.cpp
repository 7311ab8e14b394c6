/*
 * Exercises the way from a parsed Python unit and its selected rule codes to the faults reported
 * for it. The fixture builds an environment and source units by hand; run_native_checks_for_unit
 * then matches codes to implementations, runs them and turns raw findings into faults with the
 * selected code, texts, tier and repository-relative path. Further tests take single stages of
 * that way: the rule context, the joining of paths and the conversion of findings. The last ones
 * give many units to run_native_units, which pairs units with code lists by position and merges
 * the results.
 */
#include "python_rules/engine/unit_job.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalogue/builtin_catalogue.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "python_rules/engine/native_units.hpp"
#include "python_rules/engine/unit_context.hpp"
#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

const model::RuleMetadata& catalogue_rule(std::string_view code) {
    auto rule = catalogue::find_catalogue_rule(code);
    EXPECT_TRUE(rule.has_value() && *rule != nullptr) << code;
    return **rule;
}

// A target "web" inside the repository /repo, with the source root web/app
// and the ownership root web/app/billing.
class UnitJobTest : public ::testing::Test {
protected:
    // Runs anew for each test, since googletest constructs a fresh fixture, so a test may change
    // the environment before calling run without affecting the others.
    UnitJobTest() {
        environment.repository_root = "/repo";
        environment.target_root = "/repo/web";
        environment.ownership_roots = {"app/billing"};
        environment.configuration.roots = {"app"};
        environment.configuration.tests = {"tests"};
        // One root has a trailing slash and one is nested, so that the context test can tell the
        // derived tooling names, tools and ci, from the roots as written.
        environment.configuration.tooling = {"tools/", "scripts/ci"};
    }

    // Fills in by hand the path fields that the checks read. The path is relative to the target
    // and must begin with the scope root, app for runtime units and tests otherwise, because that
    // prefix is cut off by length without being compared. For example, app/billing/main/run.py
    // gets the relative parts billing, main, run.py and the ownership parts main, run.py.
    NativeUnitSource unit(std::string path, std::string source,
                          configuration::RootKind scope = configuration::RootKind::Runtime) {
        NativeUnitSource unit;
        unit.path = path;
        unit.repository_path = "web/" + path;
        unit.absolute_path = "/repo/web/" + path;
        unit.scope = scope;
        unit.scope_root = scope == configuration::RootKind::Runtime ? "app" : "tests";
        unit.resolved_root = "/repo/web/" + unit.scope_root;
        // The extra 1 skips the slash after the scope root, so app/pay.py leaves pay.py.
        std::string_view below = std::string_view(path).substr(unit.scope_root.size() + 1);
        // Takes one directory per pass and moves past its slash; the file name has no slash after
        // it, so it is left over and appended after the loop.
        for (std::size_t slash; (slash = below.find('/')) != std::string_view::npos; below.remove_prefix(slash + 1)) {
            unit.relative_parts.emplace_back(below.substr(0, slash));
        }
        unit.relative_parts.emplace_back(below);
        if (scope == configuration::RootKind::Runtime && path.starts_with("app/billing/")) {
            unit.ownership_root = "app/billing";
            // Dropping one part is enough because the ownership root app/billing lies exactly one
            // directory below the scope root app.
            unit.ownership_relative_parts.assign(unit.relative_parts.begin() + 1, unit.relative_parts.end());
        }
        unit.facts = testing::parse_python(std::move(source));
        return unit;
    }

    support::Result<NativeUnitResult> run(const NativeUnitSource& source, std::vector<std::string> codes) {
        return run_native_checks_for_unit(environment, source, codes);
    }

    // Shared by the helpers and the tests; run passes it on as it stands at the time of the call.
    NativeJobEnvironment environment;
};

// QPDGA001 has no implementation of its own here: the work is done by QFA001, which the fault
// names in alias_of, while the code and the remediation belong to the selected rule.
TEST_F(UnitJobTest, PackAliasRunsItsImplementationAndReportsUnderTheSelectedCode) {
    auto result = run(unit("app/pay.py", "def pay(amount) -> None:\n    pass\n"), {"QPDGA001"});
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->faults.size(), 1u);
    const model::Fault& fault = result->faults[0];
    EXPECT_EQ(fault.code, "QPDGA001");
    EXPECT_EQ(fault.alias_of, "QFA001"s);
    EXPECT_EQ(fault.path, "web/app/pay.py");
    EXPECT_EQ(fault.line, 1u);
    // Columns count from 0 and lines from 1: "def pay(" takes up columns 0 to 7, so the parameter
    // starts at 8.
    EXPECT_EQ(fault.column, 8u);
    EXPECT_EQ(fault.message, "function parameter 'amount' must define a type annotation");
    EXPECT_EQ(fault.remediation, catalogue_rule("QPDGA001").remediation);
    EXPECT_FALSE(fault.warning);
}

// QFH004 findings carry no message, so the texts come from the catalogue. QFA101 is selected as
// well but finds no variable in a lone assert, which leaves a single fault. As QFH004 is selected
// under its own name, no alias is set.
TEST_F(UnitJobTest, FindingsWithoutTextsTakeTheCatalogueTextsAndTheWarningTier) {
    environment.warning_codes = {"QFH004"};
    auto result = run(unit("app/pay.py", "assert ready\n"), {"QFH004", "QFA101"});
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->faults.size(), 1u);
    const model::Fault& fault = result->faults[0];
    EXPECT_EQ(fault.code, "QFH004");
    EXPECT_FALSE(fault.alias_of.has_value());
    EXPECT_EQ(fault.message, catalogue_rule("QFH004").message);
    EXPECT_EQ(fault.remediation, catalogue_rule("QFH004").remediation);
    EXPECT_TRUE(fault.warning);
}

// The source lacks a parameter annotation, so QFA001 would have a finding to report. Each case
// still returns an error and no partial faults, even where the valid code stands before the
// unknown one.
TEST_F(UnitJobTest, FailuresEndTheJobBeforeAnyRuleRuns) {
    struct Case {
        std::vector<std::string> codes;
        std::string error;
    };
    // The first pair clashes because the alias and its implementation lead to the same check, and
    // a finding could then not be given one selected code.
    const std::vector<Case> cases{
        {{"QFA001", "QPDGA001"},
         "Rules QFA001 and QPDGA001 select the same native implementation QFA001; select only one identity."},
        {{"QFA001", "QFX404"}, "Unknown native rule code: QFX404"},
    };
    for (const Case& test : cases) {
        auto result = run(unit("app/pay.py", "def pay(amount): pass\n"), test.codes);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), test.error);
    }
    // A unit without parsed facts is an error too, not a unit without findings.
    NativeUnitSource without_facts = unit("app/pay.py", "");
    without_facts.facts = nullptr;
    EXPECT_FALSE(run(without_facts, {"QFA001"}).has_value());
}

// Contrast with QFX404 above, which is refused as unknown: these two codes are accepted and simply
// add no faults for this source.
TEST_F(UnitJobTest, OptionCodesAndUnclaimedCodesPassQuietly) {
    auto result = run(unit("app/pay.py", "x: int = 1\n"), {"QPDG022", "QFL106"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->faults.empty());
}

TEST_F(UnitJobTest, ThresholdUsesOfTheUnitAreReturned) {
    environment.configuration.thresholds = {{"max_statements", 40}};
    environment.configuration.threshold_overrides = {{{"app/*.py"}, {{"max_statements", 80}}, "legacy"}};
    auto result = run(unit("app/pay.py", "x: int = 1\n"), {"QFS001"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->threshold_uses,
              (std::vector{model::ThresholdUse{"web/app/pay.py", "max_statements", 0, "app/*.py", "legacy", 80}}));
}

// Walks through one unit below the ownership root. The path components keep the source root app
// and the relative parts drop it; the depth of 2 agrees with the two parts, main and __init__.py,
// below app/billing. The root directory is the ownership root joined to the target root.
TEST_F(UnitJobTest, ContextOfAnOwnedUnit) {
    NativeRuleContext context = build_native_rule_context(environment, unit("app/billing/main/__init__.py", ""));
    EXPECT_EQ(context.path_components, (std::vector{"app"s, "billing"s, "main"s, "__init__.py"s}));
    EXPECT_EQ(context.relative_parts, (std::vector{"billing"s, "main"s, "__init__.py"s}));
    EXPECT_EQ(context.unit_depth, 2u);
    EXPECT_EQ(context.domain_index, 1u);
    EXPECT_EQ(context.root_directory, "/repo/web/app/billing"s);
    EXPECT_EQ(context.runtime_roots, std::vector{"/repo/web/app/billing"s});
    EXPECT_EQ(context.source_root_name, "app");
    EXPECT_EQ(context.file_name, "__init__.py");
    EXPECT_EQ(context.role_name, ModuleRole::Main);
    EXPECT_TRUE(context.under_main_directory);
    EXPECT_FALSE(context.main_module_file);
    // Names are the last component of each tooling root without its slash, so scripts/ci becomes
    // ci; the source roots below keep the configured spelling.
    EXPECT_EQ(context.tooling_names, (std::vector{"tools"s, "ci"s}));
    EXPECT_EQ(context.source_roots, (std::vector<SourceRootEntry>{{configuration::RootKind::Runtime, "app"},
                                                                  {configuration::RootKind::Test, "tests"},
                                                                  {configuration::RootKind::Tooling, "tools/"},
                                                                  {configuration::RootKind::Tooling, "scripts/ci"}}));
    EXPECT_EQ(context.target_root, "/repo/web");

    // Same directory, other file name: run.py counts as a main module file, where __init__.py
    // above did not.
    NativeRuleContext entry = build_native_rule_context(environment, unit("app/billing/main/run.py", ""));
    EXPECT_TRUE(entry.main_module_file);
}

TEST_F(UnitJobTest, OwnershipFieldsOnlyForRootUnitsUnderAnOwnershipRoot) {
    // The first unit is runtime code beside the ownership root rather than below it; the second
    // belongs to the tests.
    for (const NativeUnitSource& source :
         {unit("app/top.py", ""), unit("tests/test_top.py", "", configuration::RootKind::Test)}) {
        NativeRuleContext context = build_native_rule_context(environment, source);
        EXPECT_FALSE(context.unit_depth.has_value()) << source.path;
        EXPECT_FALSE(context.domain_index.has_value()) << source.path;
        EXPECT_FALSE(context.root_directory.has_value()) << source.path;
        EXPECT_FALSE(context.role_name.has_value()) << source.path;
    }
    // Here the ownership fields are filled in by hand, yet the depth stays unset: a test unit gets
    // none even when it is tied to an ownership root.
    NativeUnitSource test_file = unit("tests/billing/test_pay.py", "", configuration::RootKind::Test);
    test_file.ownership_root = "app/billing";
    test_file.ownership_relative_parts = {"test_pay.py"};
    EXPECT_FALSE(build_native_rule_context(environment, test_file).unit_depth.has_value());
}

TEST(FaultPath, TargetJoinedPathRelativeToTheRepository) {
    struct Case {
        std::string target_root;
        std::string path;
        std::string expected;
    };
    // An absolute path takes the place of the target root, and a result below the repository is
    // made relative to it. The repository itself becomes a dot. What ends up outside stays
    // absolute: from /repo/web, ../../outside.py climbs above /repo, so the joined path is
    // returned as it is, dots included.
    const std::vector<Case> cases{
        {"/repo/web", "app/x.py", "web/app/x.py"},
        {"/repo", "app/x.py", "app/x.py"},
        {"/repo", "", "."},
        {"/repo/web", "/repo/quorv.toml", "quorv.toml"},
        {"/repo/web", "/elsewhere/quorv.toml", "/elsewhere/quorv.toml"},
        {"/repo/web", "../../outside.py", "/repo/web/../../outside.py"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(fault_path("/repo", test.target_root, test.path), test.expected) << test.path;
    }
}

// Findings of several codes in turn each keep their own selected code, alias,
// tier and file, though a run of one code shares its lookups.
TEST(FaultConverter, InterleavedCodesKeepTheirOwnRuleTierAndFile) {
    // Maps the implementation code to the selected code. They differ for QFA001, which gives an
    // alias, and agree for QFH004, which gives none.
    const NativeIdentityMap identities{{"QFA001", "QPDGA001"}, {"QFH004", "QFH004"}};
    const std::set<std::string, std::less<>> warnings{"QFH004"};
    const std::filesystem::path repository_root = "/repo", target_root = "/repo/web";
    const std::string unit_path = "app/x.py";
    FaultConverter converter(FaultFrame{repository_root, target_root, unit_path, identities, warnings});
    // A finding without a path of its own belongs to the unit, app/x.py.
    auto finding = [](std::string code, std::optional<std::string> path = std::nullopt) {
        NativeFinding made;
        made.code = std::move(code);
        made.path = std::move(path);
        return made;
    };
    // The second finding changes the file but not the code, and the fourth returns to the first
    // code after another came between, so a lookup or path left over from the finding before would
    // show up.
    const std::vector<NativeFinding> findings{finding("QFA001"), finding("QFA001", "app/y.py"), finding("QFH004"),
                                              finding("QFA001")};
    std::vector<std::string> seen;
    for (const NativeFinding& item : findings) {
        auto fault = converter.convert(item);
        ASSERT_TRUE(fault.has_value()) << fault.error();
        seen.push_back(fmt::format("{} {} {} {}", fault->code, fault->alias_of.value_or("-"), fault->path,
                                   fault->warning ? "warning" : "fault"));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"QPDGA001 QFA001 web/app/x.py fault", "QPDGA001 QFA001 web/app/y.py fault",
                                        "QFH004 - web/app/x.py warning", "QPDGA001 QFA001 web/app/x.py fault"}));
    // A code absent from the identity map is an error; it is not passed through under its own
    // name.
    auto unknown = converter.convert(finding("QFS101"));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "No selected identity for native rule code: QFS101");
}

// Forty units with two asserts each would give 80 faults; unit 1 has no codes selected, so 78
// remain. The checks on path and line hold only if the merge follows the order of the units,
// whichever finishes first.
TEST_F(UnitJobTest, UnitsRunInParallelAndAreCollectedInUnitOrder) {
    std::vector<NativeUnitSource> units;
    std::vector<std::vector<std::string>> codes;
    for (int index = 0; index < 40; ++index) {
        units.push_back(unit(fmt::format("app/m{}.py", index), fmt::format("assert x\nassert y{}\n", index)));
        codes.push_back(index == 1 ? std::vector<std::string>{} : std::vector{"QFH004"s});
    }
    auto result = run_native_units(environment, units, codes);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->faults.size(), 78u);
    for (std::size_t index = 0; index < result->faults.size(); ++index) {
        // Two faults belong to each unit, and from index 2 on the silent unit 1 is skipped:
        // indexes 0 and 1 give unit 0, index 2 gives 2 / 2 + 1 = 2, and index 77 gives 38 + 1 =
        // 39.
        std::size_t unit_index = index / 2 + (index >= 2 ? 1 : 0);
        EXPECT_EQ(result->faults[index].path, fmt::format("web/app/m{}.py", unit_index));
        EXPECT_EQ(result->faults[index].line, index % 2 + 1);
    }

    // Two units fail with different errors. The test accepts either one, so callers must not count
    // on the error of the earliest unit being returned.
    codes[7] = {"QFA001", "QPDGA001"};
    codes[30] = {"QFX404"};
    auto failed = run_native_units(environment, units, codes);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Rules QFA001 and QPDGA001") ||
                failed.error() == "Unknown native rule code: QFX404")
        << failed.error();
}

// Both a.py and b.py reach fetch in loading.py and defs in c.py, and c.py is also checked as a
// unit itself. Each call is still reported once, in the file that contains it. The expected order
// follows the calls in a.py, loading before c, although c.py stands before loading.py among the
// units.
TEST_F(UnitJobTest, AFindingInAnotherFileIsReportedOnceHoweverManyUnitsReachIt) {
    const std::string provider =
        "from app.resources import loading\nfrom app.defs.jobs import c\n\n\n@definitions\ndef defs():\n"
        "    loading.fetch()\n    c.defs()\n";
    std::vector<NativeUnitSource> units{
        unit("app/defs/jobs/a.py", provider),
        unit("app/defs/jobs/b.py", provider),
        unit("app/defs/jobs/c.py", "import subprocess\n\n\n@definitions\ndef defs():\n    subprocess.run()\n"),
        unit("app/resources/loading.py", "import requests\n\n\ndef fetch():\n    return requests.get('x')\n"),
    };
    // The modules must be in the environment before the run, so that a call in one file can be
    // followed into another. The parts spell the dotted import name: app/defs/jobs/c.py becomes
    // app, defs, jobs, c, which is what the provider source imports.
    for (const NativeUnitSource& source : units) {
        std::vector<std::string> parts{"app"};
        // Directory parts contain no ".py", so find returns npos and substr keeps them whole.
        for (std::string part : source.relative_parts) parts.push_back(part.substr(0, part.find(".py")));
        environment.modules.push_back(
            new_python_module_handle(source.path, configuration::RootKind::Runtime, parts, source.facts));
    }
    const std::vector<std::vector<std::string>> codes(units.size(), std::vector{"QPDG022"s});
    auto result = run_native_units(environment, units, codes);
    ASSERT_TRUE(result.has_value()) << result.error();
    std::vector<std::string> places;
    for (const model::Fault& fault : result->faults) places.push_back(fmt::format("{}:{}", fault.path, *fault.line));
    EXPECT_EQ(places, (std::vector{"web/app/resources/loading.py:5"s, "web/app/defs/jobs/c.py:6"s}));
}

}  // namespace
}  // namespace quorv::python_rules
