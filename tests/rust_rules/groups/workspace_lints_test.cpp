/*
 * Checks which findings check_workspace_lints returns for the lint levels a workspace manifest
 * declares. Each case puts a map of tool to lint to level into a WorkspaceLints, and unset_lints
 * turns the findings into strings, so one comparison covers their code, path, message,
 * remediation, order and number. The crate list stays empty, which leaves the declared levels and
 * the default policy as the input that decides the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

using Lines = std::vector<std::string>;
using Levels = decltype(rust::WorkspaceLints::levels);

// Takes a pointer because null is an input of its own: it stands for a manifest that was not read
// and must give an empty list.
Lines unset_lints(const rust::WorkspaceLints* lints) {
    const std::vector<rust::WorkspaceCrate> crates;
    const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    const std::filesystem::path root = "/repo";
    Lines out;
    for (const rust::RustFinding& finding : check_workspace_lints(WorkspaceGroupInput{root, crates, policy, lints}))
        out.push_back(finding.code + " " + finding.path + " " + finding.message + " | " + finding.remediation);
    return out;
}

TEST(RustWorkspaceLints, EveryRequiredLevelIsDeclared) {
    const std::string forbid_unsafe =
        "RSL303 Cargo.toml workspace Rust lint unsafe_code is not set to forbid | "
        "declare the required lint level under [workspace.lints.rust]";
    const std::string deny_pub =
        "RSL303 Cargo.toml workspace Rust lint unreachable_pub is not set to deny | "
        "declare the required lint level under [workspace.lints.rust]";
    const std::string deny_must_use =
        "RSL303 Cargo.toml workspace Rust lint unused_must_use is not set to deny | "
        "declare the required lint level under [workspace.lints.rust]";
    const std::string deny_lock =
        "RSL303 Cargo.toml workspace Clippy lint await_holding_lock is not set to deny | "
        "declare the required lint level under [workspace.lints.clippy]";
    const Levels all_set{
        {"rust", {{"unsafe_code", "forbid"}, {"unreachable_pub", "deny"}, {"unused_must_use", "deny"}}},
        {"clippy", {{"await_holding_lock", "deny"}}}};
    // Expected findings follow a fixed order, the three Rust lints and then the Clippy one,
    // whatever the order of the map. The last case leaves out unused_must_use while the rust table
    // is present, so an absent lint is reported just like one at the wrong level.
    const struct {
        Levels levels;
        Lines expected;
    } cases[] = {
        {all_set, {}},
        {{}, {forbid_unsafe, deny_pub, deny_must_use, deny_lock}},
        // A weaker level, or the lint under the other tool's table, is not enough.
        {{{"rust", {{"unsafe_code", "deny"}, {"unreachable_pub", "deny"}, {"unused_must_use", "deny"}}},
          {"clippy", {{"await_holding_lock", "warn"}, {"unsafe_code", "forbid"}}}},
         {forbid_unsafe, deny_lock}},
        {{{"rust", {{"unsafe_code", "forbid"}, {"unreachable_pub", "deny"}}},
          {"clippy", {{"await_holding_lock", "deny"}}}},
         {deny_must_use}},
    };
    for (const auto& c : cases) {
        const rust::WorkspaceLints lints{"Cargo.toml", c.levels};
        EXPECT_EQ(unset_lints(&lints), c.expected);
    }
}

// An unreadable manifest is reported by the loader alone.
TEST(RustWorkspaceLints, NothingWithoutAReadManifest) { EXPECT_EQ(unset_lints(nullptr), Lines{}); }

}  // namespace
}  // namespace quorv::rust_rules
