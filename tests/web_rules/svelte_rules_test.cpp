/*
 * Runs the Svelte state, effect, layer and OpenAPI rules over small module trees written inline.
 * Most tests are only a table of cases handed to `expect_cases`, which builds a new run for each
 * case, lets the case change it, adds the modules and compares the complete list of findings.
 * Findings are expected in path order, then by position, whatever order the modules were added in.
 * One test leaves out the run and calls the text scans directly, to fix which spellings they
 * accept.
 */
#include <gtest/gtest.h>

#include <functional>

#include "configuration/threshold_defaults.hpp"
#include "web_module_fixture.hpp"
#include "web_rules/families/family_table.hpp"
#include "web_rules/families/svelte_text_scans.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

// A case may hold several modules, so that one can import another; `expected` then covers the
// findings of all of them in one list.
struct SvelteCase {
    std::string name;
    std::vector<ModuleSpec> modules;
    std::vector<std::string> expected;
    // Runs after the shared setup and so can replace any of its values. The default initializer
    // lets most cases leave it out.
    std::function<void(PolicyRun&)> adjust{};
};

// `web_configuration` replaces the whole configuration, so it has to come before the single
// settings, which would otherwise be lost.
PolicyRun svelte_run(std::unordered_set<std::string> selected) {
    PolicyRun run;
    run.configuration = testing::web_configuration(model::Analyzer::Svelte);
    run.configuration.rule_packs = {"typescript", "sveltekit"};
    run.configuration.thresholds = configuration::default_thresholds();
    run.configuration.tooling = {"scripts"};
    run.configuration.ui_kit = "src/lib/ui";
    run.selected = std::move(selected);
    return run;
}

void expect_cases(const std::unordered_set<std::string>& selected, const std::vector<SvelteCase>& cases) {
    for (const SvelteCase& test_case : cases) {
        // The trace lasts until the end of the loop body and adds the case name to a failure
        // reported within it.
        SCOPED_TRACE(test_case.name);
        PolicyRun run = svelte_run(selected);
        // Calling an empty `std::function` throws, so cases without a hook must be skipped here.
        if (test_case.adjust) test_case.adjust(run);
        ModuleSet modules;
        // The set is filled before the run starts, because some cases list an importing module
        // ahead of the module it imports.
        for (const ModuleSpec& spec : test_case.modules) modules.add(spec);
        EXPECT_EQ(run(modules), test_case.expected);
    }
}

// `line` is a format string that receives the index, so literal braces must be doubled: `function
// f{} () {{}}` becomes `function f0 () {}`. `fmt::runtime` is needed because the format is not
// known at compile time.
std::string repeated(std::string_view line, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) text += fmt::format(fmt::runtime(line), index);
    return text;
}

// Wrapping the runes in a function keeps them out of module scope, where QWS102 would report them
// as well. The wrapper itself adds one named function and two lines to the measured text.
std::string in_function(std::string body) { return "export function createCounterState() {\n" + body + "}\n"; }

TEST(SvelteStateBudgetRules, BudgetsRunesAndScripts) {
    const std::string counter = "src/lib/cart/counter.svelte.ts";
    // With these limits a script of three lines is too long for a route but still fits a
    // component, which shows that the two budgets are chosen by path.
    const auto limits = [](PolicyRun& run) {
        run.configuration.thresholds["max_route_script_lines"] = 2;
        run.configuration.thresholds["max_component_script_lines"] = 3;
    };
    // The rune case reaches 21 from twenty `$derived.by` calls and one `$state` in a comment, and
    // reports no cells because derivations are not counted as such. The function case reaches 16
    // from `f0` to `f14` and `last`; the anonymous function, the generator and `$x` add nothing.
    // `Wide.svelte` measures 4 lines because blank lines at either end of a script are left out.
    // QWV101 reports only the first rune call of a module, so the `$state` on the next line gives
    // no second finding.
    const std::vector<SvelteCase> cases{
        {"301 lines",
         {{counter, repeated("// {}\n", 301)}},
         {counter + ":1:0 QWS101 state module has 301 lines; limit is 300"}},
        {"300 lines and a final line feed", {{counter, repeated("// {}\n", 300)}}, {}},
        {"a state module in JavaScript",
         {{"src/lib/cart/counter.svelte.js", repeated("// {}\n", 301)}},
         {"src/lib/cart/counter.svelte.js:1:0 QWS101 state module has 301 lines; limit is 300"}},
        {"not state modules",
         {{"src/lib/cart/counter.state.ts", repeated("// {}\n", 301)},
          {"src/lib/cart/Counter.svelte", repeated("<p>{}</p>\n", 301)}},
         {}},
        {"sixteen cells",
         {{counter, in_function(repeated("  let c{} = $state.raw(0);\n", 16))}},
         {counter + ":1:0 QWS107 state module has 16 mutable cells; limit is 15"}},
        {"runes counted in the text, comments too",
         {{counter, in_function(repeated("  const d{} = $derived.by (() => 1);\n", 20) + "  // $state (1)\n")}},
         {counter + ":1:0 QWS108 state module has 21 runes; limit is 20"}},
        {"texts that are no rune calls",
         {{counter, in_function(repeated("  // $host() $state.() $stateful() {}\n", 21))}},
         {}},
        {"sixteen named functions",
         {{counter, repeated("function f{} () {{}}\n", 15) +
                        "const g = function () {};\nfunction* h() {}\nfunction $x() {}\nexport function last() {}\n"}},
         {counter + ":1:0 QWS109 state module has 16 functions; limit is 15"}},
        {"a module script creates a rune",
         {{"src/lib/cart/Cart.svelte",
           "<script module>\n  let count = $state(0);\n</script>\n<script>\n  let local = $state(1);\n</script>\n"}},
         {"src/lib/cart/Cart.svelte:2:14 QWS102 module scope creates mutable rune '$state'"}},
        {"a state module's top level",
         {{counter, "export const total = $derived(1);\n"}},
         {counter + ":1:21 QWS102 module scope creates mutable rune '$derived'"}},
        {"a plain module calling a rune",
         {{"src/lib/cart/store.ts", "export function f() {\n  const a = $derived(1);\n  const b = $state(2);\n}\n"},
          {"src/lib/cart/store.svelte.ts", "export function f() {\n  const a = $derived(1);\n}\n"}},
         {"src/lib/cart/store.ts:2:12 QWV101 rune syntax appears outside a Svelte-aware file"}},
        {"route and component scripts",
         {{"src/routes/+page.svelte", "<script>\n  let a = 1;\n  let b = 2;\n  let c = 3;\n</script>\n"},
          {"src/lib/cart/Cart.svelte", "<script>\n  let a = 1;\n  let b = 2;\n  let c = 3;\n</script>\n"},
          {"src/lib/cart/Wide.svelte",
           "<script>\n\n  let a = 1;\n  let b = 2;\n  let c = 3;\n  let d = 4;\n\n</script>\n"},
          {"src/lib/cart/Bare.svelte", "<p>no script</p>\n"}},
         {"src/lib/cart/Wide.svelte:1:8 QWS104 component script has 4 lines; limit is 3",
          "src/routes/+page.svelte:1:8 QWS103 route script has 3 lines; limit is 2"},
         limits},
        {"without the SvelteKit pack",
         {{counter, repeated("// {}\n", 301)}},
         {},
         [](PolicyRun& run) { run.configuration.rule_packs = {"typescript"}; }},
        {"under a test root", {{"tests/lib/cart/counter.svelte.ts", repeated("// {}\n", 301), "test"}}, {}},
    };
    // Selecting the whole group for each case means that a module built to break one budget must
    // also stay within the others.
    expect_cases({"QWS101", "QWS107", "QWS108", "QWS109", "QWS102", "QWS103", "QWS104", "QWV101"}, cases);
}

// Covers the shape of state modules, how consumers use stores and effects, and who may own a
// resource such as a socket or timer.
TEST(SvelteStateEffectRules, FacadesEffectsAndResources) {
    const std::string state = "src/lib/cart/_state/cart.state.svelte.ts";
    // Twenty members are exactly the limit, so the one member that a case adds decides the result.
    // A spread such as `...rest` counts as one member.
    const std::string facade = repeated("    m{}: 1,\n", 20);
    // QWV103 measures the object literal of the last `return`, so neither the early `{ a: 1 }` nor
    // an object returned through a variable is reported. QWV107 points at the `onMount` call, not
    // at the effect inside it. The window case puts 25 comment lines of 46 characters, 1150 in
    // all, between `onMount` and the effect. A component that calls `onMount` may construct a
    // socket, while a helper module may not. For QWV202 the word `stop` in a comment is enough, as
    // is a returned arrow function without parameters.
    const std::vector<SvelteCase> cases{
        {"two factories",
         {{state, "export function createCartState() {}\nexport function createUserState() {}\n"}},
         {state + ":1:0 QWV102 state module exposes 2 create-state factories; expected 1"}},
        {"an unexported factory",
         {{state, "function createCartState() {}\n"}},
         {state + ":1:0 QWV102 state module exposes 0 create-state factories; expected 1"}},
        {"a facade of 21 members, the last return measured",
         {{state, "export function createCartState() {\n  if (x) return { a: 1 };\n  return {\n" + facade +
                      "    ...rest,\n  };\n}\n"}},
         {state + ":3:2 QWV103 state facade has 21 members; limit is 20"}},
        {"a facade returned through a variable",
         {{state,
           "export function createCartState() {\n  const f = {\n" + facade + "    m: 2,\n  };\n  return f;\n}\n"}},
         {}},
        {"a consumer mutating an imported store",
         {{"src/lib/cart/main/Cart.svelte",
           "<script>\n  import { cart } from './cart';\n  cart.count = 1;\n</script>\n"},
          {"src/lib/ui/button/Button.svelte",
           "<script>\n  import { cart } from './cart';\n  cart.count = 1;\n</script>\n"}},
         {"src/lib/cart/main/Cart.svelte:3:2 QWV104 consumer mutates imported 'cart' directly"}},
        {"a function-valued derivation",
         {{"src/lib/cart/main/Cart.svelte",
           "<script>\n  const a = $derived(() => 1);\n  const b = $derived.by(() => 1);\n</script>\n"}},
         {"src/lib/cart/main/Cart.svelte:2:12 QWV105 function-valued derivation uses $derived instead of $derived.by"}},
        {"transport inside an effect",
         {{"src/lib/cart/main/Cart.svelte",
           "<script>\n  $effect(() => { fetch('/x'); });\n  $effect.pre(() => { fetch('/y'); });\n  $effect(() => { "
           "window.fetch('/z'); });\n</script>\n"}},
         {"src/lib/cart/main/Cart.svelte:2:18 QWV106 effect performs raw transport"}},
        {"an effect after onMount, and one inside it",
         {{"src/lib/cart/main/Cart.svelte",
           "<script>\n  onMount(() => {});\n  $effect(() => {});\n  onMount (() => { $effect(() => {}); "
           "});\n</script>\n"}},
         {"src/lib/cart/main/Cart.svelte:4:2 QWV107 effect is nested inside onMount"}},
        {"an effect beyond the window",
         {{"src/lib/cart/main/Cart.svelte",
           "<script>\n  onMount(() => {});\n" + repeated("  // {:0>40}\n", 25) + "  $effect(() => {});\n</script>\n"}},
         {}},
        {"a socket outside a resource owner",
         {{"src/lib/chat/_helpers/socket.ts", "export const s = new WebSocket('ws://x');\n"},
          {"src/lib/chat/main/Chat.svelte",
           "<script>\n  const s = new WebSocket('ws://x');\n  onMount(() => {});\n</script>\n"}},
         {"src/lib/chat/_helpers/socket.ts:1:17 QWV201 websocket is constructed outside a resource owner"}},
        {"a state module owning two resource families",
         {{state,
           "export function createCartState() {\n  setInterval(() => {}, 5);\n  new BroadcastChannel('c');\n}\n"}},
         {state + ":1:0 QWV201 state module owns 2 resource families; limit is 1",
          state + ":2:2 QWV201 interval is constructed outside a resource owner"}},
        {"a resource owner without cleanup",
         {{"src/lib/jobs/_resources/runner.resource.ts", "export const w = new Worker('w.js');\n"},
          {"src/lib/jobs/_resources/pool.resource.ts", "export const w = new Worker('w.js');\n// stop\n"},
          {"src/lib/jobs/_resources/tick.resource.ts",
           "export function tick() {\n  const t = setTimeout(() => {}, 1);\n  return () => clearTimeout(t);\n}\n"}},
         {"src/lib/jobs/_resources/runner.resource.ts:1:0 QWV202 resource owner does not expose cleanup"}},
    };
    // A case that breaks one of these rules must not set off the others, so its sample code has to
    // respect the whole selection.
    expect_cases({"QWV102", "QWV103", "QWV104", "QWV105", "QWV106", "QWV107", "QWV201", "QWV202"}, cases);
}

// These scans match words in the text instead of parsing it, so the samples mix accepted spellings
// with near misses.
TEST(SvelteTextScans, Words) {
    // The three hits are `$state (1)`, `$state.raw(2)` and `$effect.pre` with its parenthesis on
    // the next line. White space before the parenthesis is allowed, but `$host`, a dot without a
    // name and the longer word `$stateful` are not.
    EXPECT_EQ(count_rune_calls("$state (1) $state.raw(2) $effect.pre\n(3) $host(4) $state.(5) $stateful(6)"), 3u);
    // Only `save` counts: a generator, an anonymous function and a word that merely ends in
    // `function` are passed over.
    EXPECT_EQ(count_named_functions("function save () {} function* gen() {} function (x) {} xfunction y() {}"), 1u);
    // `onMounted` is a longer word than the hook, and `$effect.pre` does not count as a lifecycle
    // call although it is a rune call.
    EXPECT_FALSE(has_lifecycle_call("onMounted(() => {}) $effect.pre(() => {})"));
    EXPECT_TRUE(has_lifecycle_call("$effect (() => {})"));
    // Each piece comes close to a marker but misses it: two longer words, an arrow function that
    // takes a parameter and a call with a longer name.
    EXPECT_FALSE(has_cleanup_marker("stopped destroyer return (x) => 1 clearTimeoutX(t)"));
    EXPECT_TRUE(has_cleanup_marker("el.removeEventListener ('x', f)"));
    EXPECT_TRUE(has_cleanup_marker("return ( ) =>"));
    // A property name is enough; no call has to follow.
    EXPECT_TRUE(has_cleanup_marker("x.cleanup"));
}

// Covers which module may fetch, navigate or import what. The layer is read from the path, so the
// same source text passes in one folder and fails in another.
TEST(SvelteLayerRules, TransportNavigationLayersAndKit) {
    const std::string cart = "src/lib/cart/main/Cart.svelte";
    // Two findings are expected from three calls, because `window.fetch` is not matched as a raw
    // fetch.
    const std::string fetches = "<script>\n  fetch('/a');\n  fetch('/b');\n  window.fetch('/c');\n</script>\n";
    // One text serves all the allowed places, so only the path can explain why it passes there: a
    // route loader, an `_api` folder or `src/lib/http`.
    const std::string loader = "export async function load() { return fetch('/a'); }\n";
    // A template literal is judged by the text before its first `${`, hence '/api/users/', while
    // '/api' without a final slash is no endpoint. QWA103 reports once per module however often it
    // navigates, follows aliases and namespace imports, and needs a call, not just the import.
    // Built-ins match with or without `node:` and with a subpath, but `fsx` and `pathe` do not.
    // The last field of a module maps import specifiers to paths, which the import rules need to
    // find the target. A generated target is not reported by QWL107.
    const std::vector<SvelteCase> cases{
        {"fetch in a component",
         {{cart, fetches}},
         {cart + ":2:2 QWA101 raw fetch call appears outside an API or loader module",
          cart + ":3:2 QWA101 raw fetch call appears outside an API or loader module"}},
        {"fetch in API and loader modules",
         {{"src/routes/+page.ts", loader},
          {"src/lib/cart/_api/load.ts", loader},
          {"src/lib/http/load.ts", loader},
          {"src/routes/blog/+layout.server.js", loader}},
         {}},
        {"endpoint literals",
         {{"src/lib/cart/main/cart.ts",
           "export const a = '/api/';\nexport const b = '/api';\nexport const c = `/api/users/${id}`;\n"}},
         {"src/lib/cart/main/cart.ts:1:17 QWA102 endpoint literal '/api/' appears outside an API or loader module",
          "src/lib/cart/main/cart.ts:3:17 QWA102 endpoint literal '/api/users/' appears outside an API or loader "
          "module"}},
        {"a component navigating",
         {{cart, "<script>\n  import { goto as go } from '$app/navigation';\n  go('/');\n  go('/x');\n</script>\n"},
          {"src/lib/cart/main/Nav.svelte",
           "<script>\n  import * as nav from '$app/navigation';\n  nav.goto('/');\n</script>\n"},
          {"src/routes/+page.svelte", "<script>\n  import { goto } from '$app/navigation';\n  goto('/');\n</script>\n"},
          {"src/lib/cart/main/Link.svelte", "<script>\n  import { goto } from '$app/navigation';\n</script>\n"}},
         {cart + ":1:0 QWA103 component owns application navigation",
          "src/lib/cart/main/Nav.svelte:1:0 QWA103 component owns application navigation"}},
        {"Node built-ins in browser modules",
         {{"src/lib/cart/main/cart.ts",
           "import fs from 'node:fs';\nimport { readFile } from 'fs/promises';\nimport c from 'crypto';\nimport x from "
           "'fsx';\nimport p from 'pathe';\n"},
          {"src/routes/api/+server.ts", "import fs from 'node:fs';\n"},
          {"src/lib/cart/db.server.ts", "import fs from 'fs';\n"},
          {"src/lib/server/db.ts", "import fs from 'fs';\n"}},
         {"src/lib/cart/main/cart.ts:1:0 QWL106 browser module imports 'node:fs'",
          "src/lib/cart/main/cart.ts:2:0 QWL106 browser module imports 'fs/promises'",
          "src/lib/cart/main/cart.ts:3:0 QWL106 browser module imports 'crypto'"}},
        {"routes importing routes",
         {{"src/routes/admin/+page.svelte",
           "<script>\n  import { x } from '../blog/+page';\n</script>\n",
           "root",
           {},
           {},
           {},
           {{"../blog/+page", "src/routes/blog/+page.ts"}}},
          {"src/routes/blog/+page.ts", "export const x = 1;\n"},
          {"src/routes/blog/+page.svelte",
           "<script>\n  import { y } from './_lib/list';\n</script>\n",
           "root",
           {},
           {},
           {},
           {{"./_lib/list", "src/routes/blog/_lib/list.ts"}}},
          {"src/routes/blog/_lib/list.ts", "export const y = 1;\n"}},
         {"src/routes/admin/+page.svelte:2:2 QWL104 route imports another route 'blog'"}},
        {"server modules importing client modules",
         {{"src/routes/+server.ts",
           "import C from './C.svelte';\nimport { c } from './counter.svelte';\nimport { p } from './plain';\nimport { "
           "g } from './gen.svelte';\n",
           "root",
           {},
           {},
           {},
           {{"./C.svelte", "src/routes/C.svelte"},
            {"./counter.svelte", "src/routes/counter.svelte.ts"},
            {"./plain", "src/routes/plain.ts"},
            {"./gen.svelte", "src/routes/gen.svelte.ts"}}},
          {"src/routes/C.svelte", "<p>c</p>\n"},
          {"src/routes/counter.svelte.ts", "export const c = 1;\n"},
          {"src/routes/plain.ts", "export const p = 1;\n"},
          {"src/routes/gen.svelte.ts", "export const g = 1;\n", "root", {}, ModulePurpose::Generated}},
         {"src/routes/+server.ts:1:0 QWL107 server module imports client module 'src/routes/C.svelte'",
          "src/routes/+server.ts:2:0 QWL107 server module imports client module 'src/routes/counter.svelte.ts'"}},
        {"UI-kit placement",
         {{"src/lib/ui/button/Button.svelte", "<button>b</button>\n"},
          {"src/lib/ui/index.ts", "export const i = 1;\n"},
          {"src/lib/ui/Button.svelte", "<button>b</button>\n"},
          {"src/lib/ui/button/parts/Icon.svelte", "<i>i</i>\n"}},
         {"src/lib/ui/Button.svelte:1:0 QWU003 UI-kit module 'Button.svelte' is not directly inside one component "
          "family",
          "src/lib/ui/button/parts/Icon.svelte:1:0 QWU003 UI-kit module 'button/parts/Icon.svelte' is not directly "
          "inside one component family"}},
        {"UI-kit imports",
         {{"src/lib/ui/button/index.ts",
           "import { a } from '$lib/auth/account';\nimport { b } from '../card';\nimport { t } from '$tests/t';\n",
           "root",
           {},
           {},
           {},
           {{"$lib/auth/account", "src/lib/auth/account.ts"},
            {"../card", "src/lib/ui/card/index.ts"},
            {"$tests/t", "tests/t.ts"}}},
          {"src/lib/auth/account.ts", "export const a = 1;\n"},
          {"src/lib/ui/card/index.ts", "export const b = 1;\n"},
          {"tests/t.ts", "export const t = 1;\n", "test"}},
         {"src/lib/ui/button/index.ts:1:0 QWU002 UI-kit module imports application source 'src/lib/auth/account.ts'"}},
    };
    // The UI-kit cases depend on the `src/lib/ui` setting from `svelte_run`; their paths must
    // change along with it.
    expect_cases({"QWA101", "QWA102", "QWA103", "QWL106", "QWL104", "QWL107", "QWU003", "QWU002"}, cases);
}

// Compares endpoint literals with the paths of a document that is passed in as a project input, so
// no file is read from disk by the test itself.
TEST(OpenApiEndpointRule, EndpointsArePathsOfTheDocument) {
    const std::string module = "src/lib/users/_api/users.ts";
    // The hook sets the configured path and adds an input under the same name, since the rule
    // finds the document by that match. The inner lambda captures `contents` by value because it
    // runs after this call has returned.
    const auto with_document = [](std::string contents) {
        return [contents](PolicyRun& run) {
            run.configuration.openapi = "api/openapi.json";
            run.inputs.push_back({"api/openapi.json", contents});
        };
    };
    const std::string document = R"({"paths": {"/api/users": {}, "/api/users/{id}": {}}})";
    // A query is cut off before the comparison, so `b` passes as '/api/users', and `d` fits
    // '/api/users/{id}' because its inserted value stands where the document has a parameter.
    // '/api' and '/apis/x' are not treated as endpoints at all.
    const std::string literals =
        "export const a = '/api/users';\nexport const b = '/api/users?active=1';\n"
        "export const c = '/api/user';\nexport const d = `/api/users/${id}`;\n"
        "export const e = `/api/users?page=${p}`;\nexport const f = '/api';\n"
        "export const g = '/apis/x';\n";
    const std::string absent = module + ":3:17 QWC201 endpoint '/api/user' is absent from OpenAPI";
    const std::string page = module + ":5:17 QWC201 endpoint '/api/users' is absent from OpenAPI";
    // This endpoint is in the sample document, so a finding on it can only come from a document
    // that could not be used.
    const std::string one = "export const a = '/api/users';\n";
    const std::string every = module + ":1:17 QWC201 endpoint '/api/users' is absent from OpenAPI";
    // A document that is broken, has the wrong shape or is not among the inputs counts as one
    // without paths, so the endpoint is reported instead of being skipped. The rule stays silent
    // only when no document is configured.
    const std::vector<SvelteCase> cases{
        {"matched and absent endpoints", {{module, literals}}, {absent, page}, with_document(document)},
        {"a document that is no JSON", {{module, one}}, {every}, with_document("{paths")},
        {"paths that are no object", {{module, one}}, {every}, with_document(R"({"paths": ["/api/users"]})")},
        {"no such project input",
         {{module, one}},
         {every},
         [](PolicyRun& run) { run.configuration.openapi = "api/openapi.json"; }},
        {"no document configured", {{module, one}}, {}},
    };
    expect_cases({"QWC201"}, cases);
}

}  // namespace
}  // namespace quorv::web_rules
