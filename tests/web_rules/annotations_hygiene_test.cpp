/*
 * Runs web policy rules over small inline TypeScript and Svelte modules and compares the findings
 * with exact text. Each test builds a table of cases, sets up one PolicyRun with the rule ids and
 * configuration it needs, and passes both to expect_findings. That helper puts each case's module
 * alone in a new ModuleSet, so the cases of a test share run settings but no modules. Cases that
 * expect an empty list matter as much as the others, because they fix where a rule must stay
 * silent.
 */
#include <gtest/gtest.h>

#include "web_module_fixture.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

// One module and the findings it must produce. The cases for tooling and test code add a third
// value to the module's braces; the rest leave that field at its default.
struct TextCase {
    std::string name;
    ModuleSpec module;
    // Complete list in order, so an extra, missing or reordered finding fails the case. Positions
    // read path:line:column, with lines counted from 1 and columns from 0: in "export const login
    // = (user) => user;" the arrow function's opening parenthesis follows 21 characters, hence
    // ":1:21".
    std::vector<std::string> expected;
};

// A mismatch does not stop the loop, since EXPECT_EQ is non-fatal, so one run reports each failing
// case. The case name and module text are streamed into the message because the comparison alone
// would not tell which table row failed.
void expect_findings(const PolicyRun& run, const std::vector<TextCase>& cases) {
    for (const TextCase& entry : cases) {
        // Built anew for each case; a shared set would carry the modules of earlier cases, many
        // with the same path, into later runs.
        ModuleSet modules;
        modules.add(entry.module);
        EXPECT_EQ(run(modules), entry.expected) << entry.name << "\n" << entry.module.text;
    }
}

TEST(AnnotationRules, PublicSignaturesAndLocalBindings) {
    const std::string path = "src/lib/auth/_helpers/login.ts";
    // The signature cases come in pairs that mark the limits: exported against local, and typed
    // through the variable against untyped. The loginUser row guards against matching by prefix,
    // since a typed 'loginUser' must not count as the annotation of 'login'. In the binding row
    // only 'user' is reported: 'n' takes its type from the literal 1 and 'u' declares one.
    const std::vector<TextCase> cases{
        {"an exported function without annotations",
         {path, "export function login(user) { return user; }"},
         {path + ":1:7 QWA001 public function 'login' has an unannotated parameter",
          path + ":1:7 QWA002 public function 'login' has no declared return type"}},
        {"an exported function fully annotated",
         {path, "export function login(user: string): string { return user; }"},
         {}},
        {"a local function is not public", {path, "function login(user) { return user; }"}, {}},
        {"an arrow function typed by its variable",
         {path, "type Login = (user: string) => string;\nexport const login: Login = (user) => user;"},
         {}},
        {"a typed variable whose name only begins with the function's",
         {path, "export const loginUser: string = 'a';\nexport function login(user) { return user; }"},
         {path + ":2:7 QWA001 public function 'login' has an unannotated parameter",
          path + ":2:7 QWA002 public function 'login' has no declared return type"}},
        {"an arrow function without a typed variable",
         {path, "export const login = (user) => user;"},
         {path + ":1:21 QWA001 public function 'login' has an unannotated parameter",
          path + ":1:21 QWA002 public function 'login' has no declared return type"}},
        {"a local binding of a call whose type is not evident",
         {path, "export function f(): void {\n  const user = load();\n  const n = 1;\n  const u: string = load();\n}"},
         {path + ":2:8 QWA003 local variable 'user' has no explicit type on first binding"}},
        {"a UI-kit module's local bindings",
         {"src/lib/ui/button.ts", "export function f(): void { const u = load(); }"},
         {}},
    };
    PolicyRun run;
    run.selected = {"QWA001", "QWA002", "QWA003"};
    // Needed by the button.ts case, whose untyped 'const u = load()' would otherwise resemble the
    // binding reported for 'user'.
    run.configuration.ui_kit = "src/lib/ui";
    expect_findings(run, cases);
}

TEST(HygieneRules, WorkDuringImport) {
    const std::string path = "src/lib/auth/_helpers/setup.ts";
    // Pushes the second exported constant more than 300 characters past the first, which is far
    // enough for the singleton check to miss it.
    const std::string padding(300, ' ');
    // Both messages of QWH009 are covered, the top-level call and the exported singleton. A
    // singleton is reported at the equals sign, so "export const users = new UserStore();" gives
    // column 19. In a component, a call in the plain script is accepted while a constant in the
    // module script is reported, with its line counted from the top of the component and not from
    // the script tag.
    const std::vector<TextCase> cases{
        {"a top-level call",
         {path, "import { init } from './init';\ninit();"},
         {path + ":2:0 QWH009 module calls 'init' during import"}},
        {"a dotted top-level call",
         {path, "console.log('x');"},
         {path + ":1:0 QWH009 module calls 'console.log' during import"}},
        {"a top-level rune", {path, "$effect(() => {});"}, {}},
        {"a call in a component script", {"src/lib/auth/Login.svelte", "<script>\ninit();\n</script>\n<p>x</p>"}, {}},
        {"a store constructed in the first exported constant",
         {path, "class UserStore {}\nexport const users = new UserStore();"},
         {path + ":2:19 QWH009 module constructs an exported singleton during import"}},
        {"a store constructed far beyond the first exported constant",
         {path, "class UserStore {}\nexport const a = 1;" + padding + "\nexport const users = new UserStore();"},
         {}},
        {"a store construction in a comment", {path, "export const a = 1; // = new UserStore()"}, {}},
        {"a store construction in a string", {path, "export const a = '= new UserStore()';"}, {}},
        {"a store in a component's exported constant",
         {"src/lib/auth/Users.svelte", "<script module>\nexport const users = new UserStore();\n</script>"},
         {"src/lib/auth/Users.svelte:2:19 QWH009 module constructs an exported singleton during import"}},
        {"a tooling module", {"scripts/setup.ts", "init();", "tooling"}, {}},
        {"a test module", {"tests/setup.ts", "init();", "test"}, {}},
    };
    PolicyRun run;
    run.selected = {"QWH009"};
    expect_findings(run, cases);
}

TEST(ContractRules, JsonReadsAndPublicAny) {
    const std::string path = "src/lib/auth/_api/users.ts";
    // One JSON read can yield two findings at the same position, one for the absent decoding and
    // one for the type assertion. Two 'any' parameters yield a single finding, placed at the
    // first: "export function f(a: " is 21 characters long. An interface named Props is checked
    // even without export, while the body of the exported User interface is not.
    const std::vector<TextCase> cases{
        {"a JSON read asserted and not decoded",
         {path, "export async function users(r: Response): Promise<User[]> {\n  return (await r.json()) as User[];\n}"},
         {path + ":2:16 QWC101 JSON response is used without runtime schema decoding",
          path + ":2:16 QWC102 JSON response type assertion bypasses runtime decoding"}},
        {"a JSON read decoded by a schema",
         {path,
          "export async function users(r: Response): Promise<User[]> {\n  return schema.parse(await r.json());\n}"},
         {}},
        {"any in the parameters of an exported function, twice",
         {path, "export function f(a: any, b: any): void {}"},
         {path + ":1:21 QWC103 public contract exposes explicit any"}},
        {"any inside an exported interface body", {path, "export interface User { data: any }"}, {}},
        {"any inside the Props interface",
         {path, "interface Props {\n  data: any;\n}"},
         {path + ":2:8 QWC103 public contract exposes explicit any"}},
        {"any in a local", {path, "function f(): void { const a: any = 1; }"}, {}},
    };
    PolicyRun run;
    run.selected = {"QWC101", "QWC102", "QWC103"};
    expect_findings(run, cases);
}

TEST(NamingRules, ReturnTypesPromisedByNamingContracts) {
    const std::string path = "src/lib/auth/_helpers/checks.ts";
    // A contract is tested only against a declared return type, so 'isReady()' without one passes.
    // The findings point at the start of the function declaration, column 0 here, and quote the
    // declared type except for value functions.
    const std::vector<TextCase> cases{
        {"a predicate returning boolean", {path, "function isReady(): boolean { return true; }"}, {}},
        {"a predicate returning a promise",
         {path, "function isReady(): Promise<boolean> { return go(); }"},
         {path + ":1:0 QWN001 predicate 'isReady' declares return type 'Promise<boolean>'"}},
        {"a name the pattern does not match", {path, "function island(): number { return 1; }"}, {}},
        {"a predicate without a declared return type", {path, "function isReady() { return true; }"}, {}},
        {"a validator returning void", {path, "function validateUser(): void {}"}, {}},
        {"a validator returning boolean",
         {path, "function validateUser(): boolean { return true; }"},
         {path + ":1:0 QWN002 validator 'validateUser' declares return type 'boolean'"}},
        {"a value function returning void",
         {path, "function getUser(): void {}"},
         {path + ":1:0 QWN003 value function 'getUser' does not declare a value return"}},
        {"an iterator returning an array",
         {path, "function iterUsers(): User[] { return []; }"},
         {path + ":1:0 QWN004 iterator 'iterUsers' declares return type 'User[]'"}},
        {"an iterator returning a generator", {path, "function* iterUsers(): Generator<User> {}"}, {}},
        {"contracts of two behaviors",
         {path, "function is_get(): void {}"},
         {path + ":1:0 QWN001 predicate 'is_get' declares return type 'void'",
          path + ":1:0 QWN003 value function 'is_get' does not declare a value return"}},
    };
    PolicyRun run;
    run.selected = {"QWN001", "QWN002", "QWN003", "QWN004"};
    // Each pair maps a name pattern to a required behavior. The pattern 'is_*' takes in 'isReady'
    // but not 'island', so the underscore stands for a word boundary in camel case too. 'is_get'
    // fits both 'is_*' and '*_get', and its void return breaks both contracts, giving two
    // findings.
    run.configuration.contracts = {{"is_*", "returns-bool"},
                                   {"validate*", "no-return"},
                                   {"get*", "returns-value"},
                                   {"*_get", "returns-value"},
                                   {"iter*", "returns-iterator"}};
    expect_findings(run, cases);
}

}  // namespace
}  // namespace quorv::web_rules
