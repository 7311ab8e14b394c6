#include "native/families/layers_modules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorv::native {
namespace {

// The outermost role directory below the owner depth splits the module, and
// only `_helpers` stays off the public surface.
TEST(ModuleOwnership, TheOutermostRoleDirectoryGivesTheRole) {
    const struct {
        std::vector<std::string> module;
        std::optional<ModuleRole> role;
        ModuleParts inner_path;
        ModuleParts remainder;
        bool public_surface;
    } cases[] = {
        {{"shop", "billing", "_helpers", "money"}, ModuleRole::Helpers, {"billing"}, {"money"}, false},
        {{"shop", "billing", "main", "api"}, ModuleRole::Main, {"billing"}, {"api"}, true},
        {{"shop", "billing", "types", "main"}, ModuleRole::Types, {"billing"}, {"main"}, true},
        {{"shop", "billing", "exceptions"}, ModuleRole::Exceptions, {"billing"}, {}, true},
        // "rules" is a role directory of tooling units only, and case counts.
        {{"shop", "billing", "rules", "x"}, std::nullopt, {"billing", "rules"}, {"x"}, false},
        {{"shop", "billing", "Main", "x"}, std::nullopt, {"billing", "Main"}, {"x"}, false},
    };
    for (const auto& test : cases) {
        const ModuleOwnership ownership = module_ownership(test.module, false, 1, std::nullopt);
        EXPECT_EQ(ownership.role, test.role) << test.module.back();
        EXPECT_EQ(ownership.inner_path, test.inner_path) << test.module.back();
        EXPECT_EQ(ownership.remainder, test.remainder) << test.module.back();
        EXPECT_EQ(is_public_surface_role(ownership), test.public_surface) << test.module.back();
    }
}

}  // namespace
}  // namespace quorv::native
