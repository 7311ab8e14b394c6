/*
 * Checks the rules that judge one module by its place, its role and what it declares. Each row of
 * the main table holds a single module and the exact findings it must give, with one shared run
 * that selects all the codes under test. As the full list is compared, an empty expectation means
 * that none of these rules objects to the module. Two smaller tests cover the selection of codes
 * and the conversion of class names that the filename rule relies on.
 */
#include <gtest/gtest.h>

#include "web_module_fixture.hpp"
#include "web_rules/families/family_table.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

// The module is the whole input of a row, so its findings cannot depend on neighbouring files.
struct RoleCase {
    ModuleSpec module;
    std::vector<std::string> expected;
};

PolicyRun role_rules_run() {
    PolicyRun run;
    // A row is checked against all of these codes at once, so a path meant for one rule must also
    // satisfy the others or list their findings.
    run.selected = {"QWS201", "QWR001", "QWR002", "QWR003", "QWR201", "QWR304",
                    "QWR310", "QWR401", "QWR404", "QWR405", "QWR403", "QWR501"};
    // Needed by the rows under "src/lib/ui": without it "index.ts" there would be judged as an
    // ordinary library module.
    run.configuration.ui_kit = "src/lib/ui";
    return run;
}

TEST(RolePlacementRules, FindingsByPlacementRoleAndDeclarations) {
    // Shared by the rows for files that lie directly in an owner's directory without being a role
    // file, such as "auth/login.ts". "auth/types.ts" lies in the same place but is a role file, so
    // it passes.
    const std::string loose = "module is loose at the owner root";
    // Lines count from 1 and columns from 0, and a finding about the module as a whole stands at
    // 1:0. With three exported classes in "user-store.ts", the count is reported once, at the
    // second class, while each class gets its own name finding. Classes in "errors.ts" are held to
    // QWR003 and not to the filename rule, so two error classes there pass. A test is placed by
    // its library path: "auth/login.test.ts" is loose like its subject, but a test under "main"
    // need not export a function.
    const std::vector<RoleCase> cases{
        {{"src/lib/utils.ts", ""},
         {"src/lib/utils.ts:1:0 QWR201 generic filename 'utils.ts' hides its responsibility"}},
        {{"src/lib/auth/utils.ts", ""},
         {"src/lib/auth/utils.ts:1:0 QWR201 generic filename 'utils.ts' hides its responsibility",
          "src/lib/auth/utils.ts:1:0 QWR304 " + loose}},
        // A component keeps ".svelte" in its stem, so it is not generic.
        {{"src/lib/auth/utils.svelte", "<p>x</p>"}, {"src/lib/auth/utils.svelte:1:0 QWR304 " + loose}},
        {{"src/hooks.server.ts", ""}, {}},
        {{"src/app.d.ts", "declare const x: number;"}, {}},
        {{"src/service-worker.ts", ""}, {}},
        {{"src/app.ts", ""}, {"src/app.ts:1:0 QWR304 runtime source root contains an ad hoc module"}},
        {{"src/lib/auth/login.ts", ""}, {"src/lib/auth/login.ts:1:0 QWR304 " + loose}},
        {{"src/lib/auth/types.ts", "export type Id = string;"}, {}},
        {{"src/lib/auth/_helpers/login.ts", ""}, {}},
        {{"src/lib/auth/helpers/state/x.ts", ""},
         {"src/lib/auth/helpers/state/x.ts:1:0 QWR310 internal role 'helpers' requires an underscore prefix",
          "src/lib/auth/helpers/state/x.ts:1:0 QWR310 internal role 'state' requires an underscore prefix"}},
        {{"src/lib/auth/state.ts", ""}, {"src/lib/auth/state.ts:1:0 QWR304 " + loose}},
        {{"src/lib/auth/main/login.ts", "function login() {}"},
         {"src/lib/auth/main/login.ts:1:0 QWR401 main entry exposes 0 public functions; expected 1"}},
        {{"src/lib/auth/main/login.ts", "export function login() {}"}, {}},
        {{"src/lib/cart/_state/counter.state.svelte.ts", ""}, {}},
        {{"src/lib/cart/_state/counter.svelte.ts", ""},
         {"src/lib/cart/_state/counter.svelte.ts:1:0 QWR404 state role file does not use the state.svelte suffix"}},
        {{"src/lib/cart/_state/counter.state.ts", ""},
         {"src/lib/cart/_state/counter.state.ts:1:0 QWR404 state role file does not use the state.svelte suffix"}},
        {{"src/lib/cart/_resources/socket.resource.ts", ""}, {}},
        {{"src/lib/cart/_resources/socket.ts", ""},
         {"src/lib/cart/_resources/socket.ts:1:0 QWR405 resource role file does not use the resource suffix"}},
        {{"src/lib/auth/errors.ts", "export class AError extends Error {}\nexport class BError extends Error {}"}, {}},
        {{"src/lib/auth/errors.ts", "export class AError extends Error {}\nexport class Plain {}"},
         {"src/lib/auth/errors.ts:1:0 QWR003 error role contains a non-error runtime declaration"}},
        {{"src/lib/auth/errors.ts", "export const code = 1;"},
         {"src/lib/auth/errors.ts:1:0 QWR003 error role contains a non-error runtime declaration"}},
        {{"src/lib/auth/_helpers/user-store.ts", "export class A {}\nexport class B {}\nexport class C {}"},
         {"src/lib/auth/_helpers/user-store.ts:1:13 QWR501 exported class 'A' does not match filename 'user-store'; "
          "expected filename 'a.ts'",
          "src/lib/auth/_helpers/user-store.ts:2:13 QWR501 module exports 3 runtime classes; expected at most one",
          "src/lib/auth/_helpers/user-store.ts:2:13 QWR501 exported class 'B' does not match filename 'user-store'; "
          "expected filename 'b.ts'",
          "src/lib/auth/_helpers/user-store.ts:3:13 QWR501 exported class 'C' does not match filename 'user-store'; "
          "expected filename 'c.ts'"}},
        {{"src/lib/auth/_helpers/user-store.ts", "export class UserStore {}"}, {}},
        {{"src/lib/auth/_helpers/x.test.ts", "export class A {}\nexport class B {}", "test"}, {}},
        // Tests share their subject's place but are not its role file.
        {{"tests/lib/auth/main/login.test.ts",
          "it('a', () => {});",
          "test",
          {},
          ModulePurpose::Direct,
          "src/lib/auth/main/login.test.ts"},
         {}},
        {{"tests/lib/cart/_state/counter.state.svelte.test.ts",
          "const a = 1;",
          "test",
          {},
          ModulePurpose::Direct,
          "src/lib/cart/_state/counter.state.svelte.test.ts"},
         {}},
        {{"tests/lib/auth/types/user.test.ts",
          "const user = 1;",
          "test",
          {},
          ModulePurpose::Direct,
          "src/lib/auth/types/user.test.ts"},
         {}},
        {{"tests/lib/auth/types.test.ts", "", "test", {}, ModulePurpose::Direct, "src/lib/auth/types.test.ts"}, {}},
        {{"tests/lib/auth/login.test.ts", "", "test", {}, ModulePurpose::Direct, "src/lib/auth/login.test.ts"},
         {"tests/lib/auth/login.test.ts:1:0 QWR304 " + loose}},
        {{"src/lib/auth/types.test.ts", "", "test", "src/lib/auth/types.ts"}, {}},
        {{"src/lib/auth/_helpers/index.ts", "export * from './a';\nexport { b } from './b';"},
         {"src/lib/auth/_helpers/index.ts:1:0 QWR403 module re-exports declarations from another module",
          "src/lib/auth/_helpers/index.ts:2:0 QWR403 module re-exports declarations from another module"}},
        // UI-kit modules skip role and placement, but not the model rule.
        {{"src/lib/ui/index.ts", "export * from './button';"}, {}},
        {{"src/lib/ui/models.ts", "export interface Props { size: number }"},
         {"src/lib/ui/models.ts:1:17 QWS201 model 'Props' exposes mutable properties"}},
        {{"src/lib/auth/types.ts", "export const id = 1;"},
         {"src/lib/auth/types.ts:1:0 QWR001 type role contains a runtime declaration"}},
        {{"src/lib/auth/constants.ts", "export function limit() { return 1; }"},
         {"src/lib/auth/constants.ts:1:0 QWR002 constant role contains runtime behavior"}},
        {{"src/lib/auth/models.ts", "export interface User { readonly name: string }"}, {}},
    };
    // Shared by all rows; being const, it cannot be reconfigured by one row for the next.
    const PolicyRun run = role_rules_run();
    for (const RoleCase& entry : cases) {
        // A new set for each row keeps the modules of earlier rows out of the findings.
        ModuleSet modules;
        modules.add(entry.module);
        EXPECT_EQ(run(modules), entry.expected) << entry.module.path << "\n" << entry.module.text;
    }
}

TEST(RolePlacementRules, UnselectedCodesStaySilent) {
    PolicyRun run = role_rules_run();
    // Replaces the whole selection. The same path also gives QWR304 in the table above, so its
    // absence here shows that the selection filters the findings.
    run.selected = {"QWR201"};
    ModuleSet modules;
    modules.add({"src/lib/auth/utils.ts", "export class A {}\nexport class B {}"});
    EXPECT_EQ(run(modules),
              std::vector<std::string>{
                  "src/lib/auth/utils.ts:1:0 QWR201 generic filename 'utils.ts' hides its responsibility"});
}

TEST(RolePlacementRules, KebabCaseOfClassNames) {
    // A hyphen goes before a capital that follows a small letter or a digit, and before the last
    // capital of a run when a small letter comes next: "XMLParser" splits before "P" and gives
    // "xml-parser". No hyphen comes between a letter and a digit, so "Auth2Store" gives
    // "auth2-store". Only ASCII capitals are lowered; "É" keeps its case, while the "S" after
    // "État" is split off and lowered.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"UserStore", "user-store"},   {"XMLParser", "xml-parser"}, {"IOError", "io-error"},
        {"Auth2Store", "auth2-store"}, {"store", "store"},          {"A", "a"},
        {"ÉtatStore", "État-store"}};
    for (const auto& [name, kebab] : cases) EXPECT_EQ(to_kebab_case(name), kebab) << name;
}

}  // namespace
}  // namespace quorv::web_rules
