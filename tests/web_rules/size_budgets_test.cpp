/*
 * Checks the size budgets on modules whose text is generated to sit at a limit or just past it. A
 * `PolicyRun` holds the selected codes, the configuration and the overrides; calling it on a
 * `ModuleSet` returns finding lines made of path, line, column, code and message. The tests
 * compare that list whole, so an extra finding fails a case as surely as a lost one. Limits are
 * the default thresholds unless a test replaces them, so a changed default surfaces here as a
 * changed message.
 */
#include <gtest/gtest.h>

#include "configuration/threshold_defaults.hpp"
#include "web_module_fixture.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += piece;
    return text;
}

// The separator goes in front of each parameter but the first: `parameters(3)` gives `p0: number,
// p1: number, p2: number`, and zero gives an empty list.
std::string parameters(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += fmt::format("{}p{}: number", index == 0 ? "" : ", ", index);
    return text;
}

// The index in the name keeps the declarations distinct, as one module cannot declare the same
// `const` twice.
std::string exports(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += fmt::format("export const e{} = {};\n", index, index);
    return text;
}

// The codes are selected together, so an empty expectation also proves that the neighbouring
// budgets stay silent.
PolicyRun budget_run() {
    PolicyRun run;
    run.selected = {"QWS601", "QWS105", "QWS106", "QWS010", "QWS011", "QWS001", "QWS002", "QWS003", "QWS110", "QWS111"};
    run.configuration.thresholds = configuration::default_thresholds();
    run.configuration.ui_kit = "src/lib/ui";
    run.configuration.tooling = {"scripts"};
    return run;
}

struct BudgetCase {
    std::string name;
    ModuleSpec module;
    std::vector<std::string> expected;
};

TEST(SizeBudgetRules, MeasuresAboveTheirDefaultLimits) {
    const std::string main = "src/lib/auth/main/run.ts";
    const std::string api = "src/lib/auth/_api/users.ts";
    // 45 statements exceed the entry limit of 40 but not the general limit of 70, so QWS001 alone
    // can report.
    const std::string entry_body = repeated("go();", 45);
    // A limit is inclusive: 2000 line feeds make 2000 lines and pass, 2001 fail. Columns count
    // from zero, so `run` is reported at 2:7, after the leading line feed and the seven characters
    // of `export `. The UI-kit exemption holds for an index exactly one folder below the kit, not
    // for the kit's own index or a deeper one.
    const std::vector<BudgetCase> cases{
        {"a module of exactly the line limit", {"src/lib/auth/_helpers/a.ts", repeated("\n", 2000)}, {}},
        {"one line more",
         {"src/lib/auth/_helpers/a.ts", repeated("\n", 2001)},
         {"src/lib/auth/_helpers/a.ts:1:0 QWS601 module has 2001; limit is 2000"}},
        {"imported bindings",
         {"src/lib/auth/_helpers/a.ts",
          "import { "
          "a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, "
          "a15, a16, a17, a18, a19, a20 } from 'p';"},
         {"src/lib/auth/_helpers/a.ts:1:0 QWS105 module imports 21; limit is 20"}},
        {"public exports",
         {"src/lib/auth/_helpers/a.ts", exports(21)},
         {"src/lib/auth/_helpers/a.ts:1:0 QWS106 module exports 21; limit is 20"}},
        {"the index of a UI-kit component family", {"src/lib/ui/button/index.ts", exports(30)}, {}},
        {"an index deeper in the UI kit",
         {"src/lib/ui/button/parts/index.ts", exports(30)},
         {"src/lib/ui/button/parts/index.ts:1:0 QWS106 module exports 30; limit is 20"}},
        {"the index of the UI kit itself",
         {"src/lib/ui/index.ts", exports(30)},
         {"src/lib/ui/index.ts:1:0 QWS106 module exports 30; limit is 20"}},
        {"an exported function of a main entry is an entry",
         {main, "\nexport function run(): void {" + entry_body + "}"},
         {main + ":2:7 QWS001 entry 'run' has 45 statements; limit is 40"}},
        {"a local function of a main entry has the general budgets only",
         {main, "function helper(" + parameters(12) + "): void {" + repeated("go();", 71) + "}"},
         {main + ":1:0 QWS010 function 'helper' has 12 arguments; limit is 10",
          main + ":1:0 QWS011 function 'helper' has 71 statements; limit is 70"}},
        {"an API module's exports",
         {api, exports(4)},
         {api + ":1:0 QWS111 API module exports 4 declarations; limit is 3"}},
        {"an API module over both export budgets",
         {api, exports(21)},
         {api + ":1:0 QWS106 module exports 21; limit is 20",
          api + ":1:0 QWS111 API module exports 21 declarations; limit is 3"}},
        {"a test module", {"tests/lib/auth/a.test.ts", exports(30) + repeated("\n", 2001), "test"}, {}},
        {"a tooling API module has no API budgets",
         {"scripts/_api/a.ts", exports(21), "tooling", {}, ModulePurpose::Direct, "src/lib/tools/_api/a.ts"},
         {"scripts/_api/a.ts:1:0 QWS106 module exports 21; limit is 20"}},
    };
    const PolicyRun run = budget_run();
    for (const BudgetCase& entry : cases) {
        // A new set for each case keeps modules of earlier cases out of the findings.
        ModuleSet modules;
        modules.add(entry.module);
        EXPECT_EQ(run(modules), entry.expected) << entry.name;
    }
}

// The body has 41 statements, one over the entry limit and far below the general one, so a finding
// appears only if `load` is classed as an entry. The second and third cases each take away one of
// the two conditions.
TEST(SizeBudgetRules, RouteHandlersAreEntriesOnlyOnServerRoutesOfTheSvelteKitPack) {
    struct Case {
        std::string path;
        std::vector<std::string> packs;
        bool entry;
    };
    const std::vector<Case> cases{
        {"src/routes/items/+page.server.ts", {"typescript", "sveltekit"}, true},
        {"src/routes/items/+page.ts", {"typescript", "sveltekit"}, false},
        {"src/routes/items/+page.server.ts", {"typescript"}, false},
    };
    for (const Case& entry : cases) {
        PolicyRun run = budget_run();
        run.configuration.rule_packs = entry.packs;
        ModuleSet modules;
        modules.add({entry.path, "export function load(): void {" + repeated("go();", 41) + "}"});
        const std::vector<std::string> expected =
            entry.entry
                ? std::vector<std::string>{entry.path + ":1:7 QWS001 entry 'load' has 41 statements; limit is 40"}
                : std::vector<std::string>{};
        // The pack count tells the first and third cases apart in a failure, as they share a path.
        EXPECT_EQ(run(modules), expected) << entry.path << " " << entry.packs.size();
    }
}

// Limits of 1 let texts of one or two lines reach the budgets.
TEST(SizeBudgetRules, LineCountsAndLimitsOfConfigurationAndOverrides) {
    const std::string api = "src/lib/auth/_api/users.ts";
    struct Case {
        std::string name;
        std::string text;
        configuration::ThresholdMap overrides;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        // The last line counts without its line feed, for both budgets.
        {"two lines",
         "a\nb",
         {},
         {api + ":1:0 QWS110 API module has 2 lines; limit is 1", api + ":1:0 QWS601 module has 2; limit is 1"}},
        // An empty text is one line to the file budget and none to the API budget.
        {"empty", "", {{"max_file_lines", 0}}, {api + ":1:0 QWS601 module has 1; limit is 0"}},
        {"overridden for the module", "a\nb", {{"max_file_lines", 2}, {"max_api_lines", 2}}, {}},
    };
    for (const Case& entry : cases) {
        PolicyRun run = budget_run();
        run.selected = {"QWS601", "QWS110"};
        run.configuration.thresholds["max_file_lines"] = 1;
        run.configuration.thresholds["max_api_lines"] = 1;
        // Overrides are keyed by module path and win over the configured thresholds: a limit of 2
        // lets the two-line text pass where 1 reports it.
        if (!entry.overrides.empty()) run.overrides[api] = entry.overrides;
        ModuleSet modules;
        modules.add({api, entry.text});
        EXPECT_EQ(run(modules), entry.expected) << entry.name;
    }
}

}  // namespace
}  // namespace quorv::web_rules
