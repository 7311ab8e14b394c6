/*
 * Checks the machinery around the web rules: which modules are evaluated, how syntax errors and
 * sorting behave, how helpers place findings and apply limits, and whether the family table
 * matches the rule catalogue. The driver tests run a module set or call one driver function; the
 * helper tests push findings into a list and read positions or printed lines back. Limit tests
 * pass the counts by hand, so these need not match the module text. The last test compares two
 * sets of codes and needs no modules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "catalogue/builtin_catalogue.hpp"
#include "web_module_fixture.hpp"
#include "web_rules/families/family_table.hpp"
#include "web_rules/findings.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

TEST(WebPolicyDriver, ModulesEvaluatedPerModuleByPurposeAndAnalysis) {
    struct Case {
        model::Analyzer analyzer;
        ModuleSpec module;
        bool evaluated;
    };
    // "const = 1;" does not parse. A support declaration file is left out while it parses but
    // evaluated once it has a syntax error, under both analyzers, so the error gets reported. The
    // generated module stays out even with an error.
    const std::vector<Case> cases{
        {model::Analyzer::Typescript, {"src/lib/utils.ts", ""}, true},
        {model::Analyzer::Svelte, {"src/lib/utils.ts", "", "root", {}, ModulePurpose::Support}, true},
        {model::Analyzer::Svelte, {"src/lib/utils.d.ts", "", "root", {}, ModulePurpose::Support}, false},
        {model::Analyzer::Svelte, {"src/lib/utils.d.ts", "const = 1;", "root", {}, ModulePurpose::Support}, true},
        {model::Analyzer::Typescript, {"src/lib/utils.d.ts", "", "root", {}, ModulePurpose::Support}, false},
        {model::Analyzer::Typescript, {"src/lib/utils.d.ts", "const = 1;", "root", {}, ModulePurpose::Support}, true},
        {model::Analyzer::Typescript, {"src/lib/utils.ts", "const = 1;", "root", {}, ModulePurpose::Generated}, false},
        {model::Analyzer::Typescript, {"src/lib/utils.ts", "", "root", {}, ModulePurpose::Excluded}, false},
    };
    for (const Case& entry : cases) {
        ModuleSet modules;
        // The reference is good until the next add, and this set gets no second module.
        const WebModule& module = modules.add(entry.module);
        EXPECT_EQ(is_evaluated_per_module(module, entry.analyzer), entry.evaluated)
            << entry.module.path << " " << entry.module.text;
    }
}

TEST(WebPolicyDriver, SyntaxErrorGivesOnlyItsParseFindingWhateverTheSelection) {
    PolicyRun run;
    // A code other than QWP001, to show that the parse findings come without being selected.
    run.selected = {"QWR201"};
    ModuleSet modules;
    modules.add({"src/lib/utils.ts", "const = 1;"});
    // Added second but expected first, because the output is sorted by path and "src/lib/auth/"
    // comes before "src/lib/utils.ts". Column 5 is the open brace after the five characters of
    // "<div>".
    modules.add({"src/lib/auth/utils.svelte", "<div>{</div>"});
    const std::vector<std::string> lines = run(modules);
    // ASSERT stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("src/lib/auth/utils.svelte:1:5 QWP001 ")) << lines[0];
    EXPECT_EQ(lines[1], "src/lib/utils.ts:1:6 QWP001 unexpected '= 1;'");
}

TEST(WebPolicyDriver, FindingsSortByPathLineColumnCodeKeepingEmissionOrder) {
    std::vector<WebPolicyFinding> findings{
        {"b.ts", "second", 1, 0, "QWR201"}, {"b.ts", "unplaced", std::nullopt, std::nullopt, "QWU001"},
        {"a.ts", "late", 3, 2, "QWR001"},   {"b.ts", "first", 1, 0, "QWR201"},
        {"a.ts", "early", 3, 1, "QWR501"},  {"a/x.ts", "dir", 1, 0, "QWR001"}};
    sort_web_findings(findings);
    std::vector<std::string> messages;
    for (const WebPolicyFinding& finding : findings) messages.push_back(finding.message);
    // "." sorts before "/".
    EXPECT_EQ(messages, (std::vector<std::string>{"early", "late", "dir", "unplaced", "second", "first"}));
}

TEST(WebFindings, OffsetPositionsCountLineFeedsAndClamp) {
    ModuleSet modules;
    const WebModule& module = modules.add({"src/a.ts", "ab\ncd\n"});
    Findings findings;
    for (std::uint64_t offset : {0u, 4u, 6u, 99u}) push_offset_finding(findings, "QWR001", module, offset, "m");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> positions;
    for (const WebPolicyFinding& finding : findings) positions.emplace_back(*finding.line, *finding.column);
    EXPECT_EQ(positions, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 1}, {3, 0}, {3, 0}}));
}

TEST(WebFindings, LimitChecksReportOnlyAboveTheLimitOfSelectedCodes) {
    PolicyRun run;
    // The limits for both modules, except that the override below raises max_file_lines to 50 for
    // src/b.ts.
    run.configuration.thresholds = {{"max_arguments", 10}, {"max_file_lines", 5}};
    run.overrides["src/b.ts"] = {{"max_file_lines", 50}};
    run.selected = {"QWS010", "QWS001", "QWS601"};
    ModuleSet modules;
    modules.add({"src/a.ts", "export function load(a, b) {}"});
    modules.add({"src/b.ts", ""});
    // Taken after both modules are added, because a later add could invalidate its span and the
    // references below.
    const WebPolicyContext context = run.context(modules);
    const WebModule& a = modules.modules()[0];
    const WebModule& b = modules.modules()[1];
    // std::get throws if the module failed to parse, so the text of src/a.ts must stay valid
    // source.
    const web::WebFunctionFact& load = std::get<const web::WebModuleFacts*>(a.analysis)->functions.at(0);

    Findings findings;
    // A count equal to the limit passes: 10 against 10 gives nothing, while 12 in the next call is
    // reported. The position 1:7 is that of "function", after the seven characters of "export ".
    check_function_limit(a, context, findings, load, "QWS010", "max_arguments", 10, "arguments");
    check_function_limit(a, context, findings, load, "QWS010", "max_arguments", 12, "arguments");
    // The same function is worded "entry 'load'" under QWS001 and "function 'load'" under QWS010.
    check_function_limit(a, context, findings, load, "QWS001", "max_arguments", 12, "arguments");
    // 50 is within the override of src/b.ts; against the general limit of 5 it would be reported.
    check_module_limit(b, context, findings, "QWS601", "max_file_lines", 50, "module has", "lines");
    check_line_limit(a, context, findings, "QWS601", "max_file_lines", 6, "module has");
    // 90 is above the limit of 5, but QWS105 is not among the selected codes, so nothing is
    // pushed.
    check_count_limit(a, context, findings, "QWS105", "max_file_lines", 90, "unselected");
    // A threshold name that is not configured counts as limit 0, so a count of 1 is already
    // reported.
    check_count_limit(a, context, findings, "QWS601", "unknown_threshold", 1, "imports");
    EXPECT_EQ(testing::finding_lines(findings),
              (std::vector<std::string>{"src/a.ts:1:7 QWS010 function 'load' has 12 arguments; limit is 10",
                                        "src/a.ts:1:7 QWS001 entry 'load' has 12 arguments; limit is 10",
                                        "src/a.ts:1:0 QWS601 module has 6 lines; limit is 5",
                                        "src/a.ts:1:0 QWS601 imports 1; limit is 0"}));

    // With no code selected even 1000 against a limit of 5 stays silent.
    run.selected.clear();
    const WebPolicyContext nothing = run.context(modules);
    Findings none;
    check_count_limit(a, nothing, none, "QWS601", "max_file_lines", 1000, "lines");
    EXPECT_TRUE(none.empty());
}

TEST(WebFindings, LineLimitOfAComponentStandsAtItsInstanceScript) {
    PolicyRun run;
    run.selected = {"QWS104"};
    run.configuration.thresholds = {{"max_component_script_lines", 1}};
    ModuleSet modules;
    const WebModule& component =
        modules.add({"src/lib/A.svelte", "<script context=\"module\">\n</script>\n<script>\nlet a = 1;\n</script>\n"});
    Findings findings;
    check_line_limit(component, run.context(modules), findings, "QWS104", "max_component_script_lines", 3,
                     "component script has");
    EXPECT_EQ(testing::finding_lines(findings),
              std::vector<std::string>{"src/lib/A.svelte:3:8 QWS104 component script has 3 lines; limit is 1"});
}

// Every web implementation code of the catalogue belongs to exactly one
// family row (the syntax-error rule to the driver), and no row names a code
// the catalogue lacks.
TEST(WebFamilyTable, CoversTheCatalogueImplementationCodesOnce) {
    auto rules = catalogue::rule_catalogue();
    // Stops before the loop dereferences a catalogue that failed to load.
    ASSERT_TRUE(rules) << rules.error();
    std::set<std::string> catalogue_codes;
    for (const model::RuleMetadata& rule : *rules) {
        const bool web = std::any_of(rule.analyzers.begin(), rule.analyzers.end(), [](model::Analyzer analyzer) {
            return analyzer == model::Analyzer::Typescript || analyzer == model::Analyzer::Svelte;
        });
        // Rules without a pack or implementation code are left out. The set merges rules that
        // share a code.
        if (web && rule.pack && rule.implementation_code) catalogue_codes.insert(*rule.implementation_code);
    }
    // The driver's own code starts with a count of 1, so a family row that also listed it would
    // reach 2 and fail below.
    std::map<std::string, int> rows_per_code{{std::string(parse_error_code), 1}};
    for (const ProjectFamilyRow& row : project_families())
        for (std::string_view code : row.codes) ++rows_per_code[std::string(code)];
    for (const ModuleFamilyRow& row : module_families())
        for (std::string_view code : row.codes) ++rows_per_code[std::string(code)];
    std::set<std::string> table_codes;
    for (const auto& [code, rows] : rows_per_code) {
        // Catches a code listed twice, whether in one row, in two, or in both tables.
        EXPECT_EQ(rows, 1) << code;
        table_codes.insert(code);
    }
    // Equality checks both directions: a catalogue code without a row fails as much as a row code
    // the catalogue lacks.
    EXPECT_EQ(table_codes, catalogue_codes);
}

}  // namespace
}  // namespace quorv::web_rules
