#include "python_rules/families/layers_modules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorv::python_rules {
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

// The frames of one thread share the prefixes of the last target they saw;
// a target that differs in any of its roots gets its own.
TEST(OwnershipFrame, EachTargetPlacesModulesByItsOwnRoots) {
    auto context_of = [](std::string target_root, std::vector<std::string> ownership_roots, std::string source_root) {
        NativeRuleContext context;
        context.target_root = std::move(target_root);
        context.runtime_roots = std::move(ownership_roots);
        context.source_roots = {{configuration::RootKind::Runtime, std::move(source_root)}};
        return context;
    };
    const struct {
        NativeRuleContext context;
        std::size_t depth;
        std::optional<std::string> ownership_root;
    } cases[] = {
        {context_of("/t", {"/t/app"}, "app"), 1, "/t/app"},
        {context_of("/t", {"/t/app/billing"}, "app"), 2, "/t/app/billing"},
        {context_of("/t", {"/t/app"}, "app"), 1, "/t/app"},
        {context_of("/u", {"/t/app"}, "app"), 4, std::nullopt},
        {context_of("/t", {"/t/app"}, "other"), 4, std::nullopt},
        {context_of("/t", {"/t/app", "/t/app/billing"}, "app"), 2, "/t/app/billing"},
        {context_of("/t", {"/t/app"}, "app"), 1, "/t/app"},
    };
    const std::vector<std::string> module{"app", "billing", "invoices", "x"};
    for (const auto& test : cases) {
        const OwnerPlacement placement = OwnershipFrame(test.context).owner_of(module);
        EXPECT_EQ(placement.depth, test.depth) << test.context.runtime_roots.back();
        EXPECT_EQ(placement.ownership_root, test.ownership_root) << test.context.runtime_roots.back();
    }
}

}  // namespace
}  // namespace quorv::python_rules
