/*
 * Pins how a module's path, together with the configured roots and tooling directories, becomes an
 * owner, a role, a display directory and an area. The tests build modules through a ModuleSet and
 * pass them to the classification functions, while the suffix and path predicates are checked on
 * bare strings. Roles are compared as text, so a case can be read against the path it comes from.
 * Tests that need other roots, tooling or a UI kit change their own copy of the shared
 * configuration first, because the expected results depend on it.
 */
#include <gtest/gtest.h>

#include "web_module_fixture.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

// The role's wire name, so the cases read as the directory and file names.
std::optional<std::string> role_text(std::optional<WebRole> role) {
    // A missing role stays std::nullopt and does not become an empty string, so the cases can tell
    // "no role" from a role's text.
    if (!role) return std::nullopt;
    return std::string(web_role_name(*role));
}

using testing::ModuleSet;
using testing::ModuleSpec;

TEST(StripWebExtension, RemovesAtMostOneWebSuffix) {
    // Only the last web suffix goes, and ".svelte.ts" counts as one: "counter.svelte.ts" gives
    // "counter", while "x.d.ts" loses just ".ts" and gives "x.d". A plain ".svelte" is kept, which
    // lets later rules tell a component's stem from a script's. A name that is nothing but a
    // suffix gives an empty stem, and "ts" without its dot is left alone.
    const std::vector<std::pair<std::string, std::string>> cases{{"counter.svelte.ts", "counter"},
                                                                 {"x.svelte", "x.svelte"},
                                                                 {"x.d.ts", "x.d"},
                                                                 {"App.tsx", "App"},
                                                                 {"a.mjs", "a"},
                                                                 {"main.ts", "main"},
                                                                 {".ts", ""},
                                                                 {"ts", "ts"},
                                                                 {"api.test.ts", "api.test"},
                                                                 {"README.md", "README.md"}};
    for (const auto& [name, stem] : cases) EXPECT_EQ(strip_web_extension(name), stem) << name;
}

// The path is the only input; the other members are what classification must derive from it. An
// absent owner or role means that none was found.
struct ClassificationCase {
    std::string path;
    std::optional<std::string> owner;
    std::optional<std::string> role;
    std::string display;
};

TEST(ModuleClassification, OwnersRolesAndDisplayBeneathTheLibraryDirectory) {
    // The owner is made of the directories between the library and the first role segment, so
    // "auth/tokens/main/login.ts" has owner "auth/tokens" and role "main". The display directory
    // stops at the first owner directory and drops "tokens". In "src/lib/main/index.ts" the role
    // segment comes first, which leaves no owner; the role is then absent too, and the display
    // falls back to "src/lib/unknown".
    const std::vector<ClassificationCase> cases{
        {"src/lib/auth/tokens/main/login.ts", "auth/tokens", "main", "src/lib/auth"},
        {"src/lib/auth/login.ts", "auth", std::nullopt, "src/lib/auth"},
        {"src/lib/auth/types.ts", "auth", "types", "src/lib/auth"},
        {"src/lib/main/index.ts", std::nullopt, std::nullopt, "src/lib/unknown"},
        {"src/lib/index.ts", std::nullopt, std::nullopt, "src/lib/unknown"},
        // A directory named like a role file is a role segment.
        {"src/lib/auth/errors/x.ts", "auth", "errors", "src/lib/auth"},
        {"src/lib/auth/_state/cart.state.svelte.ts", "auth", "_state", "src/lib/auth"},
        {"src/app.ts", std::nullopt, std::nullopt, "src/lib/unknown"},
    };
    const configuration::Configuration configuration = testing::web_configuration();
    for (const ClassificationCase& expected : cases) {
        // The set is made anew for each case and outlives the reference that add returns, which
        // all three checks below use.
        ModuleSet modules;
        const WebModule& module = modules.add({expected.path, ""});
        EXPECT_EQ(module_owner(module, configuration.tooling), expected.owner) << expected.path;
        EXPECT_EQ(role_text(module_role(module, configuration)), expected.role) << expected.path;
        EXPECT_EQ(owner_display(module), expected.display) << expected.path;
    }
}

// Every role directory and role file stem reads back to a role whose wire
// name is that text; messages and the internal-role check print it.
TEST(ModuleClassification, RoleWireNamesReadBack) {
    for (std::string_view name : {"main", "_api", "types", "_test", "schemas", "_helpers", "_adapters", "components",
                                  "_resources", "_state", "_components", "errors", "models", "constants"}) {
        const std::optional<WebRole> role = parse_web_role(name);
        // Stops the test on an unknown name, because the next line dereferences the optional.
        ASSERT_TRUE(role.has_value()) << name;
        EXPECT_EQ(web_role_name(*role), name);
    }
    // Parsing takes exact names only: a lost underscore ("api"), another case ("Main") or a kept
    // extension ("types.ts") gives no role.
    for (std::string_view text : {"", "api", "helpers", "types.ts", "Main", "routes"}) {
        EXPECT_FALSE(parse_web_role(text).has_value()) << text;
    }
}

TEST(ModuleClassification, RouteRolesComeFromRoleDirectoriesBelowRoutes) {
    const configuration::Configuration configuration = testing::web_configuration();
    ModuleSet modules;
    // Below routes a role directory may sit under a route's own directory, here "admin". The last
    // path has "main" both as directory and as file name, and neither makes it a main entry.
    EXPECT_EQ(role_text(module_role(modules.add({"src/routes/admin/_api/+server.ts", ""}), configuration)), "_api");
    EXPECT_EQ(role_text(module_role(modules.add({"src/routes/admin/+page.svelte", ""}), configuration)), std::nullopt);
    EXPECT_EQ(role_text(module_role(modules.add({"src/routes/main/main", ""}), configuration)), std::nullopt);
}

TEST(ModuleClassification, ToolingOwnersAndAreas) {
    configuration::Configuration configuration = testing::web_configuration();
    configuration.tooling = {"scripts"};
    ModuleSet modules;
    const WebModule& nested = modules.add({"scripts/build/run.ts", "", "tooling"});
    // The area is the first directory beneath the tooling directory, here "build". A script lying
    // directly in "scripts" has no such directory and gets "__root__" below.
    EXPECT_EQ(module_ownership(nested, configuration), (ModuleOwnership{"scripts", "build"}));
    const WebModule& direct = modules.add({"scripts/run.ts", "", "tooling"});
    EXPECT_EQ(module_ownership(direct, configuration), (ModuleOwnership{"scripts", "__root__"}));
}

TEST(ModuleClassification, AreasOfRuntimeAndTestModules) {
    configuration::Configuration configuration = testing::web_configuration();
    // "src/app" lies inside "src", so a path in it matches two roots and the longer one must win.
    configuration.roots = {"src", "src/app", "web"};
    ModuleSet modules;
    EXPECT_EQ(longest_root_match(modules.add({"src/app/lib/x.ts", ""}), configuration.roots), "src/app");
    // A match may be the root itself, but a prefix needs something beneath it. For the path
    // "src/app" the match is therefore "src/app", while the prefix falls back to "src".
    EXPECT_EQ(longest_root_match(modules.add({"src/app", ""}), configuration.roots), "src/app");
    EXPECT_EQ(longest_root_prefix(modules.add({"src/app", ""}), configuration.roots), "src");
    // Equally long matches: the later root wins.
    configuration.roots = {"app", "web"};
    EXPECT_EQ(longest_embedded_root(modules.add({"tests/web/app/x.test.ts", "", "test"}), configuration.roots), "web");

    // A test without a tested module gets the only root, wherever it lies.
    configuration.roots = {"src"};
    ModuleSpec mirrored{"tests/auth/login.test.ts", "", "test"};
    // The file lies under "tests", but this path puts it in the library, and the owner "auth" is
    // read from there. The setup file further down has no such path and so gets no ownership, even
    // with a single root.
    mirrored.library_path = "src/lib/auth/login.test.ts";
    EXPECT_EQ(module_ownership(modules.add(mirrored), configuration), (ModuleOwnership{"src", "auth"}));
    EXPECT_EQ(module_ownership(modules.add({"tests/setup.ts", "", "test"}), configuration), std::nullopt);
    const WebModule& beside = modules.add({"src/lib/auth/login.test.ts", "", "test", "src/lib/auth/login.ts"});
    EXPECT_EQ(module_ownership(beside, configuration), (ModuleOwnership{"src", "auth"}));
}

TEST(ModuleClassification, PathPredicates) {
    configuration::Configuration configuration = testing::web_configuration();
    configuration.ui_kit = "src/lib/ui";
    const std::vector<std::string> roots{"src"};
    // The kit directory itself counts as part of the kit, and names are compared whole, so "uikit"
    // is not inside "ui".
    EXPECT_TRUE(is_ui_kit_path("src/lib/ui", configuration));
    EXPECT_TRUE(is_ui_kit_path("src/lib/ui/button.ts", configuration));
    EXPECT_FALSE(is_ui_kit_path("src/lib/uikit/button.ts", configuration));
    // Three forms mark a server module: ".server" before the extension, a "+server" route file,
    // and a directory named "server". "serverless" shows that a name merely starting with "server"
    // is not enough.
    EXPECT_TRUE(is_server_module_path("src/lib/db.server.ts", roots));
    EXPECT_TRUE(is_server_module_path("src/routes/+server.ts", roots));
    EXPECT_TRUE(is_server_module_path("src/lib/server/db.ts", roots));
    EXPECT_FALSE(is_server_module_path("src/lib/serverless.ts", roots));
    // A route file needs both the "+" name and a place under the root's "routes" directory; each
    // of the next two paths has just one of them.
    EXPECT_TRUE(is_route_file("src/routes/+page.svelte", roots));
    EXPECT_FALSE(is_route_file("src/routes/page.svelte", roots));
    EXPECT_FALSE(is_route_file("src/lib/+page.svelte", roots));
    // The root "." holds the whole target.
    const std::vector<std::string> whole{"."};
    EXPECT_TRUE(is_route_file("routes/+page.svelte", whole));
    EXPECT_EQ(path_below_root("app.ts", "."), "app.ts");
    EXPECT_EQ(path_below_root("src/app.ts", "src"), "app.ts");
    EXPECT_EQ(path_below_root("srcx/app.ts", "src"), std::nullopt);
}

}  // namespace
}  // namespace quorv::web_rules
