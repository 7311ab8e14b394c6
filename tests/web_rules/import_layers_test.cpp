/*
 * Checks the rules that judge an import by the module it resolves to, not just by how it is
 * written. Each case supplies an importing module with a hand-written table from specifier to
 * resolved path, plus the target modules that should be known to the run. The importer and target
 * helpers build these specs, and the tests collect them in a ModuleSet before running the selected
 * rules. A resolved path without a matching module in the set is itself a case, so leaving out a
 * target changes the outcome.
 */
#include <gtest/gtest.h>

#include "web_module_fixture.hpp"

namespace quorv::web_rules {
namespace {

using testing::ModuleSet;
using testing::ModuleSpec;
using testing::PolicyRun;

// Unlike a single-module case, this one needs a list, because a finding depends on the importer
// and on the role, purpose and path of what it reaches.
struct ImportCase {
    std::string name;
    // The importing module first, then the modules its imports may reach.
    std::vector<ModuleSpec> modules;
    // Positions belong to the import statement in the importing module, not to the target. Empty
    // means the import is allowed.
    std::vector<std::string> expected;
};

// The resolutions are passed in by hand, so no file has to exist on disk. Each entry's specifier
// repeats the one in the text, and std::nullopt stands for a specifier that did not resolve.
ModuleSpec importer(std::string path, std::string text, std::vector<ResolvedImport> imports,
                    std::string root_role = "root") {
    return {.path = std::move(path),
            .text = std::move(text),
            .root_role = std::move(root_role),
            .imports = std::move(imports)};
}

// The text stays empty because a target is judged by its path, role and purpose, and it adds no
// imports of its own. The defaults describe an ordinary runtime module; cases override the role
// for test code and the purpose for generated code.
ModuleSpec target(std::string path, std::string root_role = "root", ModulePurpose purpose = ModulePurpose::Direct) {
    return {.path = std::move(path), .text = "", .root_role = std::move(root_role), .purpose = purpose};
}

TEST(ImportLayerRules, ImportsJudgedAgainstTheModuleTheyResolveTo) {
    // Most cases import from here, so the importer's owner is 'billing' and targets below
    // src/lib/auth belong to someone else. The same hash.ts that is reported from here is accepted
    // from src/lib/auth/main/login.ts.
    const std::string pay = "src/lib/billing/main/pay.ts";
    // A namespace import is reported only when its target is in the module set and is neither UI
    // kit nor generated. An index file counts as named explicitly when the specifier ends in
    // 'index' or 'index.ts'; 'index.tsx' is still treated as a directory import. For
    // src/lib/_helpers/_api/get.ts the segment before '_api' is itself a role, so the owner is
    // given as 'unknown'. In the last case 'h' is listed twice and the unresolved first entry
    // decides, so the internal path in the second raises nothing.
    const std::vector<ImportCase> cases{
        {"namespace import of a project module, on its own line",
         {importer(pay, "const x = 1;\nimport * as auth from './auth/login';",
                   {{"./auth/login", "src/lib/auth/login.ts"}}),
          target("src/lib/auth/login.ts")},
         {pay + ":2:0 QWL103 namespace import from './auth/login'"}},
        {"namespace import of a package that did not resolve",
         {importer(pay, "import * as z from 'zod';", {{"zod", std::nullopt}})},
         {}},
        {"namespace import of the UI kit",
         {importer(pay, "import * as ui from '$lib/ui/button';", {{"$lib/ui/button", "src/lib/ui/button.ts"}}),
          target("src/lib/ui/button.ts")},
         {}},
        {"namespace import of a generated module",
         {importer(pay, "import * as api from './api';", {{"./api", "src/lib/billing/api.ts"}}),
          target("src/lib/billing/api.ts", "root", ModulePurpose::Generated)},
         {}},
        {"namespace import resolved to a file that is no module of the target",
         {importer(pay, "import * as x from './x';", {{"./x", "src/lib/billing/x.ts"}})},
         {}},
        {"directory import through its index file",
         {importer(pay, "import { login } from '../../auth';", {{"../../auth", "src/lib/auth/index.ts"}}),
          target("src/lib/auth/index.ts")},
         {pay + ":1:0 QWL102 directory import resolves through 'src/lib/auth/index.ts'"}},
        {"the index file named explicitly",
         {importer(pay, "import { a } from '../../auth/index';\nimport { b } from '../../auth/index.ts';",
                   {{"../../auth/index", "src/lib/auth/index.ts"}, {"../../auth/index.ts", "src/lib/auth/index.ts"}}),
          target("src/lib/auth/index.ts")},
         {}},
        {"an index.tsx ending is no explicit index",
         {importer(pay, "import { a } from '../../auth/index.tsx';",
                   {{"../../auth/index.tsx", "src/lib/auth/index.tsx"}}),
          target("src/lib/auth/index.tsx")},
         {pay + ":1:0 QWL102 directory import resolves through 'src/lib/auth/index.tsx'"}},
        {"runtime module importing test code",
         {importer(pay, "import { user } from '../../../../tests/helpers/fixture';",
                   {{"../../../../tests/helpers/fixture", "tests/helpers/fixture.ts"}}),
          target("tests/helpers/fixture.ts", "test")},
         {pay + ":1:0 QWL105 runtime module imports test or tooling code"}},
        {"test module importing test code",
         {importer("tests/lib/billing/pay.test.ts", "import { user } from '../../helpers/fixture';",
                   {{"../../helpers/fixture", "tests/helpers/fixture.ts"}}, "test"),
          target("tests/helpers/fixture.ts", "test")},
         {}},
        {"another owner's internal role",
         {importer(pay, "import { hash } from '$lib/auth/_helpers/hash';",
                   {{"$lib/auth/_helpers/hash", "src/lib/auth/_helpers/hash.ts"}}),
          target("src/lib/auth/_helpers/hash.ts")},
         {pay + ":1:0 QWL101 import enters internal role 'auth/_helpers'"}},
        {"the owner's own internal role",
         {importer("src/lib/auth/main/login.ts", "import { hash } from '../_helpers/hash';",
                   {{"../_helpers/hash", "src/lib/auth/_helpers/hash.ts"}}),
          target("src/lib/auth/_helpers/hash.ts")},
         {}},
        {"an internal role without an owner",
         {importer(pay, "import { get } from '$lib/_helpers/_api/get';",
                   {{"$lib/_helpers/_api/get", "src/lib/_helpers/_api/get.ts"}}),
          target("src/lib/_helpers/_api/get.ts")},
         {pay + ":1:0 QWL101 import enters internal role 'unknown/_api'"}},
        {"another owner's private main entry",
         {importer(pay, "import { reset } from '$lib/auth/main/_reset';",
                   {{"$lib/auth/main/_reset", "src/lib/auth/main/_reset.ts"}}),
          target("src/lib/auth/main/_reset.ts")},
         {pay + ":1:0 QWL108 import crosses into private main entry 'auth/_reset.ts'"}},
        {"another owner's public main entry",
         {importer(pay, "import { login } from '$lib/auth/main/login';",
                   {{"$lib/auth/main/login", "src/lib/auth/main/login.ts"}}),
          target("src/lib/auth/main/login.ts")},
         {}},
        {"only the first resolved entry of a specifier counts",
         {importer(pay, "import type { Hash } from 'h';",
                   {{"h", std::nullopt}, {"h", "src/lib/auth/_helpers/hash.ts"}}),
          target("src/lib/auth/_helpers/hash.ts")},
         {}},
    };
    PolicyRun run;
    run.selected = {"QWL101", "QWL102", "QWL103", "QWL105", "QWL108"};
    // Exempts src/lib/ui/button.ts from the namespace rule; its case expects no finding although
    // the module is in the set.
    run.configuration.ui_kit = "src/lib/ui";
    for (const ImportCase& entry : cases) {
        // A new set per case keeps targets apart. Otherwise a module added earlier could make a
        // later import resolve to a known module, and the case for a path outside the set depends
        // on its absence.
        ModuleSet modules;
        // The whole case is added before the run, so the importer can come first in the list
        // although its targets follow it.
        for (const ModuleSpec& spec : entry.modules) modules.add(spec);
        EXPECT_EQ(run(modules), entry.expected) << entry.name;
    }
}

// Shows that the rules do not shadow one another: a single import statement yields four findings
// at one position.
TEST(ImportLayerRules, OneImportCanCrossSeveralLayersAtOnce) {
    PolicyRun run;
    run.selected = {"QWL101", "QWL102", "QWL103", "QWL105", "QWL108"};
    ModuleSet modules;
    modules.add(importer("src/lib/billing/main/pay.ts", "import * as fixtures from '$tests/auth/_helpers';",
                         {{"$tests/auth/_helpers", "tests/lib/auth/_helpers/index.ts"}}));
    // A test helper placed where the owner's helpers live.
    ModuleSpec helpers = target("tests/lib/auth/_helpers/index.ts", "test");
    // Gives the test file the library position of the owner's helpers while its real path stays
    // under tests. The two differ on purpose: the QWL102 message must quote the real path. It is
    // set before the add below, so the set receives the finished spec.
    helpers.library_path = "src/lib/auth/_helpers/index.ts";
    modules.add(helpers);
    const std::string at = "src/lib/billing/main/pay.ts:1:0 ";
    // The findings share one position and are expected in order of rule id. QWL108 is selected but
    // absent, because the target lies in '_helpers' and not in a main directory.
    EXPECT_EQ(run(modules), (std::vector<std::string>{
                                at + "QWL101 import enters internal role 'auth/_helpers'",
                                at + "QWL102 directory import resolves through 'tests/lib/auth/_helpers/index.ts'",
                                at + "QWL103 namespace import from '$tests/auth/_helpers'",
                                at + "QWL105 runtime module imports test or tooling code",
                            }));
}

}  // namespace
}  // namespace quorv::web_rules
