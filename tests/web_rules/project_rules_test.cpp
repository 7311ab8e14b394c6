/*
 * Runs the rules that judge a set of modules or a project input, not a single file: alias targets,
 * ownership layout, leaf contents, import graph and focused tests. Most tests are tables whose
 * rows go through expect_cases, which makes a fresh run, lets the row adjust it, adds the modules
 * in order and compares the complete list of findings. Because the whole list is compared, a row
 * also proves that none of the other selected rules fires. Imports are handed over already
 * resolved, so the graph tests do not depend on alias lookup.
 */
#include <gtest/gtest.h>

#include <functional>

#include "configuration/threshold_defaults.hpp"
#include "web_module_fixture.hpp"
#include "web_rules/families/family_table.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

// One row of a table. The order of the modules matters, since a printed import cycle starts at the
// member added first. The adjust hook is optional and defaults to an empty function, so rows that
// need no special configuration can leave it out.
struct ProjectCase {
    std::string name;
    std::vector<ModuleSpec> modules;
    std::vector<std::string> expected;
    std::function<void(PolicyRun&)> adjust{};
};

PolicyRun project_run(std::unordered_set<std::string> selected) {
    PolicyRun run;
    run.selected = std::move(selected);
    // The container limits in the expected messages, such as 20 main entries and 10 helpers, come
    // from these defaults. If a default changes, those rows change with it.
    run.configuration.thresholds = configuration::default_thresholds();
    // Makes "scripts" a tooling directory for every table; the rows that add files there rely on
    // it.
    run.configuration.tooling = {"scripts"};
    return run;
}

void expect_cases(const std::unordered_set<std::string>& selected, const std::vector<ProjectCase>& cases) {
    for (const ProjectCase& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        PolicyRun run = project_run(selected);
        // Runs before the modules are added and the rules are applied, so overrides and inputs are
        // in place in time. The check is needed because calling an empty std::function throws.
        if (test_case.adjust) test_case.adjust(run);
        ModuleSet modules;
        for (const ModuleSpec& spec : test_case.modules) modules.add(spec);
        // Compares the order of the findings as well as their text.
        EXPECT_EQ(run(modules), test_case.expected);
    }
}

// Makes module files that differ only in their number. The number is padded to two digits, so that
// up to a hundred names sort as text in the order they were made: "m02" comes before "m10".
std::vector<ModuleSpec> numbered(std::string_view directory, int count) {
    std::vector<ModuleSpec> specs;
    for (int index = 0; index < count; ++index) specs.push_back({fmt::format("{}/m{:02}.ts", directory, index), ""});
    return specs;
}

TEST(UiKitAliasRule, AliasesResolveIntoTheKit) {
    // Every finding of this rule ends in the same advice, which names the configured kit
    // directory.
    const std::string fix = "; Set aliases.ui to '$ui-kit' and aliases.utils to '$ui-kit/utils' for 'src/lib/ui'.";
    const std::string ui = "components.json:-:- QWU001 shadcn UI alias ";
    const std::string utils = "components.json:-:- QWU001 shadcn utility alias ";
    const auto with_shadcn = [](std::string contents) {
        // The inner lambda copies the text, because it is called long after with_shadcn has
        // returned and its parameter is gone.
        return [contents](PolicyRun& run) {
            run.configuration.ui_kit = "src/lib/ui";
            run.configuration.shadcn = "components.json";
            run.inputs.push_back({"components.json", contents});
        };
    };
    // The UI alias must resolve to the kit directory exactly, the utility alias to something
    // beneath it. That is why "$ui-kit" passes as the first and fails as the second. A value that
    // is not a string, an "aliases" member that is no object and a text that is not JSON all read
    // as '<missing>', so broken input still gives findings and not an error.
    const std::vector<ProjectCase> cases{
        {"kit aliases", {}, {}, with_shadcn(R"({"aliases": {"ui": "$ui-kit", "utils": "$ui-kit/utils"}})")},
        {"path and $lib aliases",
         {},
         {},
         with_shadcn(R"({"aliases": {"ui": "./src/lib/ui/", "utils": "$lib/ui/cn"}})")},
        {"utility alias is the kit itself",
         {},
         {utils + "'$ui-kit' does not resolve beneath 'src/lib/ui'" + fix},
         with_shadcn(R"({"aliases": {"ui": "$ui-kit", "utils": "$ui-kit"}})")},
        {"UI alias elsewhere and a number",
         {},
         {ui + "'$lib/components/ui' does not resolve to 'src/lib/ui'" + fix,
          utils + "'<missing>' does not resolve beneath 'src/lib/ui'" + fix},
         with_shadcn(R"({"aliases": {"ui": "$lib/components/ui", "utils": 7}})")},
        {"aliases not an object",
         {},
         {ui + "'<missing>' does not resolve to 'src/lib/ui'" + fix,
          utils + "'<missing>' does not resolve beneath 'src/lib/ui'" + fix},
         with_shadcn(R"({"aliases": ["$ui-kit"]})")},
        {"not JSON",
         {},
         {ui + "'<missing>' does not resolve to 'src/lib/ui'" + fix,
          utils + "'<missing>' does not resolve beneath 'src/lib/ui'" + fix},
         with_shadcn("{aliases")},
        {"no such project input",
         {},
         {},
         [](PolicyRun& run) {
             // The config file is named here but never added to the inputs, and the rule then
             // stays silent. Having no file differs from having a file without aliases.
             run.configuration.ui_kit = "src/lib/ui";
             run.configuration.shadcn = "components.json";
         }},
        {"no UI kit configured",
         {},
         {},
         [](PolicyRun& run) {
             // Without a kit there is no directory for the aliases to resolve to, so even an input
             // with no aliases gives no finding.
             run.configuration.shadcn = "components.json";
             run.inputs.push_back({"components.json", "{}"});
         }},
    };
    expect_cases({"QWU001"}, cases);
}

TEST(UiKitAliasRule, AliasPaths) {
    configuration::Configuration configuration = testing::web_configuration();
    configuration.ui_kit = "src/lib/ui";
    EXPECT_EQ(resolve_alias_path("$ui-kit/utils", configuration), "src/lib/ui/utils");
    EXPECT_EQ(resolve_alias_path("$lib", configuration), "src/lib");
    // All leading "./" and all trailing slashes are removed. A path made of nothing else gives an
    // empty string, which is a result and not a failure.
    EXPECT_EQ(resolve_alias_path("././a/b//", configuration), "a/b");
    EXPECT_EQ(resolve_alias_path("./", configuration), "");
    // With no kit and no roots, "$ui-kit" and "$lib" have nothing to stand for, and the answer is
    // std::nullopt, not the alias text itself.
    configuration.ui_kit.reset();
    configuration.roots.clear();
    EXPECT_EQ(resolve_alias_path("$ui-kit/utils", configuration), std::nullopt);
    EXPECT_EQ(resolve_alias_path("$lib/x", configuration), std::nullopt);
}

TEST(OwnershipLayoutRules, StructuralRolesDepthMixedAndGenericOwners) {
    const std::string direct = "QWR306 structural ownership group contains direct role content";
    const std::string deep = "QWR306 ownership hierarchy exceeds the configured domain and optional subdomain slots";
    // An owner may have a domain and one subdomain. "auth/tokens/main" fits, while
    // "auth/tokens/refresh/main" has three levels and is too deep; directories count even when no
    // role follows them, as in "auth/a/b". One path can break both layout rules and then gets two
    // findings. Mixed and generic owners are reported on the owner's directory, so two files in
    // "utils" give one finding. The unparsed module shows up only through its parse error, which
    // appears although QWP001 is not among the selected codes.
    const std::vector<ProjectCase> cases{
        {"role directory directly in the library",
         {{"src/lib/main/index.ts", ""}},
         {"src/lib/main/index.ts:-:- " + direct}},
        {"role below a route",
         {{"src/routes/admin/_api/load.ts", ""}, {"src/routes/admin/+page.svelte", "<p>x</p>"}},
         {"src/routes/admin/_api/load.ts:-:- " + direct}},
        {"two subdomain levels",
         {{"src/lib/auth/tokens/refresh/main/x.ts", ""}, {"src/lib/auth/tokens/main/y.ts", ""}},
         {"src/lib/auth/tokens/refresh/main/x.ts:-:- " + deep}},
        {"two directories without a role", {{"src/lib/auth/a/b/c.ts", ""}}, {"src/lib/auth/a/b/c.ts:-:- " + deep}},
        {"both structural and deep",
         {{"src/lib/main/a/b/x.ts", ""}},
         {"src/lib/main/a/b/x.ts:-:- " + direct, "src/lib/main/a/b/x.ts:-:- " + deep}},
        {"direct file beside a subdomain",
         {{"src/lib/auth/login.ts", ""}, {"src/lib/auth/tokens/main/x.ts", ""}},
         {"src/lib/auth:-:- QWR306 owner 'auth' mixes direct roles with subdomains"}},
        {"role directory beside a subdomain",
         {{"src/lib/auth/tokens/main/x.ts", ""}, {"src/lib/auth/_api/y.ts", ""}},
         {"src/lib/auth:-:- QWR306 owner 'auth' mixes direct roles with subdomains"}},
        {"a directory named for a role file is no subdomain",
         {{"src/lib/auth/login.ts", ""}, {"src/lib/auth/errors/x.ts", ""}},
         {}},
        {"generic owner reported once",
         {{"src/lib/utils/a.ts", ""}, {"src/lib/utils/b.ts", ""}, {"src/lib/auth/login.ts", ""}},
         {"src/lib/utils:-:- QWR204 generic owner 'utils' does not identify a producer"}},
        {"tests, declarations and unparsed modules take no part",
         {{"src/lib/utils/a.test.ts", "", "test"},
          {"scripts/main/run.ts", "", "tooling"},
          {"src/lib/main/x.d.ts", "export {};", "root", std::nullopt, ModulePurpose::Support},
          {"src/lib/main/broken.ts", "export const = ;"}},
         {"src/lib/main/broken.ts:1:13 QWP001 unexpected '= ;'"}},
    };
    expect_cases({"QWR306", "QWR204"}, cases);
}

TEST(LeafCapabilityRules, MainEntriesRuntimeRolesAndContainers) {
    const std::string container = "QWR301 auth/main must be flat or grouped with depth 1 and at most 20 entries";
    // Twenty and twenty-one files lie on the two sides of the limit for main entries; eleven is
    // one more than the limit for helpers.
    auto twenty = numbered("src/lib/auth/main", 20);
    auto twenty_one = numbered("src/lib/auth/main", 21);
    auto helpers = numbered("src/lib/auth/_helpers", 11);
    // A leaf is reported for holding only main entries just when those entries have runtime
    // content: the container rows use empty files and draw no QWR311. An interface in "types.ts"
    // counts as content outside main, an empty "types.ts" does not. For a component, markup alone
    // is enough. A container may be flat or grouped by one directory level, but not both at once,
    // so "main/a.ts" beside "main/forms/b.ts" fails with only two files.
    const std::vector<ProjectCase> cases{
        {"no main entry",
         {{"src/lib/pay/_api/charge.ts", ""}, {"src/lib/pay/types.ts", ""}},
         {"src/lib/pay:-:- QWR309 leaf 'pay' has no main entry"}},
        {"a model is runtime content",
         {{"src/lib/auth/main/index.ts", "export function login() {}"},
          {"src/lib/auth/types.ts", "export interface User { id: string }"}},
         {}},
        {"only main entries hold runtime content",
         {{"src/lib/auth/main/index.ts", "export function login() {}"}, {"src/lib/auth/types.ts", ""}},
         {"src/lib/auth:-:- QWR311 leaf 'auth' contains only main entries"}},
        {"flat and grouped",
         {{"src/lib/auth/main/a.ts", ""}, {"src/lib/auth/main/forms/b.ts", ""}},
         {"src/lib/auth/main:-:- " + container}},
        {"grouped two levels deep",
         {{"src/lib/auth/main/forms/login/c.ts", ""}},
         {"src/lib/auth/main:-:- " + container}},
        {"grouped one level deep", {{"src/lib/auth/main/forms/c.ts", ""}}, {}},
        {"twenty entries", twenty, {}},
        {"twenty-one entries", twenty_one, {"src/lib/auth/main:-:- " + container}},
        {"eleven helpers",
         [&] {
             auto specs = helpers;
             // The main entry keeps QWR309 from firing as well, so the row shows the container
             // finding alone.
             specs.push_back({"src/lib/auth/main/a.ts", ""});
             return specs;
         }(),
         {"src/lib/auth/_helpers:-:- QWR301 auth/_helpers must be flat or grouped with depth 1 and at most 10 "
          "entries"}},
        {"an override on the first member bounds the container",
         {{"src/lib/auth/main/a.ts", ""}, {"src/lib/auth/main/b.ts", ""}},
         {"src/lib/auth/main:-:- QWR301 auth/main must be flat or grouped with depth 0 and at most 1 entries"},
         [](PolicyRun& run) {
             // The override names only "a.ts", yet its limits hold for the whole container: "a.ts"
             // and "b.ts" make two entries against a maximum of 1, and the message prints the
             // overridden numbers.
             run.overrides["src/lib/auth/main/a.ts"] = {{"max_main_container_modules", 1}, {"max_role_depth", 0}};
         }},
        {"a subdomain is a leaf of its own",
         {{"src/lib/auth/tokens/_api/refresh.ts", ""}},
         {"src/lib/auth/tokens:-:- QWR309 leaf 'auth/tokens' has no main entry"}},
        {"components count by runes or markup",
         {{"src/lib/cart/main/Cart.svelte", "<p>cart</p>"}, {"src/lib/cart/types.ts", ""}},
         {"src/lib/cart:-:- QWR311 leaf 'cart' contains only main entries"}},
    };
    expect_cases({"QWR309", "QWR311", "QWR301"}, cases);
}

TEST(ImportGraphRules, MainConsumers) {
    const std::string unused = "src/lib/auth/main/login.ts:-:- QWL109 public main entry has no external consumer";
    // Pairs the specifier as written with the module it resolves to. The importing modules in
    // these rows have empty text, so the consumers are found through this list and not by reading
    // source.
    const ResolvedImport login{"$lib/auth/main/login", "src/lib/auth/main/login.ts"};
    // A consumer must lie outside the entry's owner and must not be a test. The test row is placed
    // under "cart", another owner, so it is left out for being a test and not for its place.
    // Routes and tooling scripts do count. An entry whose name starts with an underscore is not
    // public and needs no consumer.
    const std::vector<ProjectCase> cases{
        {"imported only inside its owner",
         {{"src/lib/auth/main/login.ts", ""}, {"src/lib/auth/_helpers/x.ts", "", "root", {}, {}, {}, {login}}},
         {unused}},
        {"imported by a route",
         {{"src/lib/auth/main/login.ts", ""}, {"src/routes/+page.ts", "", "root", {}, {}, {}, {login}}},
         {}},
        {"imported by a tooling script",
         {{"src/lib/auth/main/login.ts", ""}, {"scripts/build/run.ts", "", "tooling", {}, {}, {}, {login}}},
         {}},
        {"imported by a test only",
         {{"src/lib/auth/main/login.ts", ""},
          {"tests/lib/cart/login.test.ts", "", "test", {}, {}, "src/lib/cart/login.test.ts", {login}}},
         {unused}},
        {"an underscore entry is private", {{"src/lib/auth/main/_index.ts", ""}}, {}},
    };
    expect_cases({"QWL109"}, cases);
}

TEST(ImportGraphRules, EachCycleOnce) {
    const ResolvedImport to_a{"./a", "src/a.ts"};
    const ResolvedImport to_b{"./b", "src/b.ts"};
    const ResolvedImport to_c{"./c", "src/c.ts"};
    const auto support = ModulePurpose::Support;
    // The printed path and the reported file follow different rules. The path starts at the
    // cycle's first module in the order of adding, while the finding sits on the direct member
    // whose path sorts first. With "c", support "a" and "b" added in that order, the path starts
    // at "c" but the finding is on "b". If all members are support modules, they are used instead,
    // as when "c" leads into the ring of "a" and "b". Two rings sharing "a" give two findings, and
    // an import that resolves to no module in the set adds no edge.
    const std::vector<ProjectCase> cases{
        {"two modules, the first in context order first",
         {{"src/a.ts", "", "root", {}, {}, {}, {to_b}}, {"src/b.ts", "", "root", {}, {}, {}, {to_a}}},
         {"src/a.ts:-:- QWL201 import cycle: src/a.ts -> src/b.ts -> src/a.ts"}},
        {"two modules, the other first",
         {{"src/b.ts", "", "root", {}, {}, {}, {to_a}}, {"src/a.ts", "", "root", {}, {}, {}, {to_b}}},
         {"src/a.ts:-:- QWL201 import cycle: src/b.ts -> src/a.ts -> src/b.ts"}},
        {"a module importing itself",
         {{"src/a.ts", "", "root", {}, {}, {}, {to_a}}},
         {"src/a.ts:-:- QWL201 import cycle: src/a.ts -> src/a.ts"}},
        {"type-only imports are edges too",
         {{"src/a.ts", "import type { B } from './b';", "root", {}, {}, {}, {to_b}},
          {"src/b.ts", "import type { A } from './a';", "root", {}, {}, {}, {to_a}}},
         {"src/a.ts:-:- QWL201 import cycle: src/a.ts -> src/b.ts -> src/a.ts"}},
        {"reported on the first direct member",
         {{"src/c.ts", "", "root", {}, {}, {}, {to_a}},
          {"src/a.ts", "", "root", {}, support, {}, {to_b}},
          {"src/b.ts", "", "root", {}, {}, {}, {to_c}}},
         {"src/b.ts:-:- QWL201 import cycle: src/c.ts -> src/a.ts -> src/b.ts -> src/c.ts"}},
        {"support members only, reached from a direct module",
         {{"src/c.ts", "", "root", {}, {}, {}, {to_a}},
          {"src/a.ts", "", "root", {}, support, {}, {to_b}},
          {"src/b.ts", "", "root", {}, support, {}, {to_a}}},
         {"src/a.ts:-:- QWL201 import cycle: src/a.ts -> src/b.ts -> src/a.ts"}},
        {"two cycles through one module",
         {{"src/a.ts", "", "root", {}, {}, {}, {to_b, to_c}},
          {"src/b.ts", "", "root", {}, {}, {}, {to_a}},
          {"src/c.ts", "", "root", {}, {}, {}, {to_a}}},
         {"src/a.ts:-:- QWL201 import cycle: src/a.ts -> src/b.ts -> src/a.ts",
          "src/a.ts:-:- QWL201 import cycle: src/a.ts -> src/c.ts -> src/a.ts"}},
        {"unresolved and outside imports are no edges",
         {{"src/a.ts", "", "root", {}, {}, {}, {{"svelte", std::nullopt}, {"../x", "x.ts"}}},
          {"src/b.ts", "", "root", {}, {}, {}, {{"./a", "src/a.ts"}}}},
         {}},
    };
    expect_cases({"QWL201"}, cases);
}

TEST(ImportGraphRules, LongChainIsSearchedWithoutRecursion) {
    PolicyRun run = project_run({"QWL201"});
    ModuleSet modules;
    // Large enough that a search using one call frame per module would risk exhausting the stack.
    constexpr int length = 100000;
    for (int index = 0; index < length; ++index) {
        // The remainder closes the ring: module 99999 imports (99999 + 1) % 100000 = 0. Without it
        // the chain would be open and there would be no cycle to report.
        const int next = (index + 1) % length;
        modules.add({fmt::format("src/m{:06}.ts", index),
                     "",
                     "root",
                     {},
                     {},
                     {},
                     {{"./next", fmt::format("src/m{:06}.ts", next)}}});
    }
    const auto findings = run(modules);
    // Must stop the test on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ(findings.size(), 1u);
    // Only the start is compared, which fixes the reporting file and the first member without
    // spelling out the long ring.
    EXPECT_TRUE(findings.front().starts_with("src/m000000.ts:-:- QWL201 import cycle: src/m000000.ts -> "));
}

TEST(FocusedTestRules, CriticalRolesHaveFocusedTests) {
    // Takes the file's real path and the library path it stands for. The owner comes from the
    // second, while a directory such as "e2e" appears only in the first.
    const auto test_at = [](std::string path, std::string placed, std::string text = "") {
        return ModuleSpec{std::move(path), std::move(text), "test", {}, {}, std::move(placed)};
    };
    const std::string no_test = "src/lib/payments/_api/charge.ts:-:- QWT003 _api module has no focused test";
    const std::string adapter = "src/lib/payments/_adapters/charge.ts:-:- ";
    const std::string no_integration = adapter + "QWT004 imperative adapter has no integration or browser test";
    // A test covers a module when both have the same owner and the test's name contains the
    // module's stem, so "recharge" also covers "charge". A test that does not parse covers nothing
    // and adds its own parse error. An adapter needs a second kind of proof: "integration" in the
    // test's file name or an "e2e" directory in its real path. With no test at all it gets both
    // findings; helpers and main entries need none.
    const std::vector<ProjectCase> cases{
        {"a focused test of the same owner",
         {{"src/lib/payments/_api/charge.ts", ""},
          test_at("tests/lib/payments/charge.test.ts", "src/lib/payments/charge.test.ts")},
         {}},
        {"a test of another owner",
         {{"src/lib/payments/_api/charge.ts", ""},
          test_at("tests/lib/orders/charge.test.ts", "src/lib/orders/charge.test.ts")},
         {no_test}},
        {"the stem matched as a substring",
         {{"src/lib/payments/_api/charge.ts", ""},
          test_at("tests/lib/payments/recharge.test.ts", "src/lib/payments/recharge.test.ts")},
         {}},
        {"a test that does not parse",
         {{"src/lib/payments/_api/charge.ts", ""},
          test_at("tests/lib/payments/charge.test.ts", "src/lib/payments/charge.test.ts", "it(")},
         {no_test, "tests/lib/payments/charge.test.ts:1:3 QWP001 unexpected end of input"}},
        {"an adapter with a unit test only",
         {{"src/lib/payments/_adapters/charge.ts", ""},
          test_at("tests/lib/payments/charge.test.ts", "src/lib/payments/charge.test.ts")},
         {no_integration}},
        {"an adapter with an integration test",
         {{"src/lib/payments/_adapters/charge.ts", ""},
          test_at("tests/lib/payments/charge.integration.test.ts", "src/lib/payments/charge.integration.test.ts")},
         {}},
        {"an adapter with a test under e2e",
         {{"src/lib/payments/_adapters/charge.ts", ""},
          test_at("tests/e2e/lib/payments/charge.test.ts", "src/lib/payments/charge.test.ts")},
         {}},
        {"an adapter without tests",
         {{"src/lib/payments/_adapters/charge.ts", ""}},
         {adapter + "QWT003 _adapters module has no focused test", no_integration}},
        {"helpers and main entries need none",
         {{"src/lib/payments/_helpers/charge.ts", ""}, {"src/lib/payments/main/charge.ts", ""}},
         {}},
    };
    expect_cases({"QWT003", "QWT004"}, cases);
}

}  // namespace
}  // namespace quorv::web_rules
