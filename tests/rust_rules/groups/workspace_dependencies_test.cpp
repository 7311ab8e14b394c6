/*
 * Hand-built dependency tables go through check_workspace_dependencies, and the findings for
 * wildcard versions, unpinned Git sources and escaping paths are compared as text. The helper
 * `reported` surrounds the table with a workspace that has no crates, so the findings come from
 * the table alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

using Lines = std::vector<std::string>;
using Declarations = std::vector<rust::DependencyDeclaration>;

// Takes a pointer because null is a valid input: it stands for a manifest that was not read and
// must give no findings.
Lines reported(const rust::WorkspaceDependencyTable* table) {
    const std::vector<rust::WorkspaceCrate> crates;
    const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    // Only a name; nothing here creates the directory, and the rows' paths are judged by their
    // text.
    const std::filesystem::path root = "/repo";
    Lines out;
    for (const rust::RustFinding& finding :
         check_workspace_dependencies(WorkspaceGroupInput{root, crates, policy, nullptr, table}))
        out.push_back(finding.code + " " + finding.path + " " + finding.message);
    return out;
}

// Findings are grouped by dependency and then ordered by code: zeta breaks all three rules and
// gets RSL304, RSL305 and RSL306 in a row after gamma's.
TEST(RustWorkspaceDependencies, WildcardsUnpinnedGitAndEscapingPaths) {
    // Only a bare `*` is a wildcard, so `1.*` and `*1` pass. `..` counts as a whole path segment,
    // with slash or backslash as separator: `a/../b` and `x\..\y` are reported, while `x/..y` and
    // `...` are not. A leading separator or a drive followed by one is reported too; `C:` alone is
    // not.
    const struct {
        Declarations declarations;
        Lines expected;
    } cases[] = {
        {{{"alpha", "*", false, false, std::nullopt},
          {"beta", std::nullopt, true, false, std::nullopt},
          {"gamma", std::nullopt, true, true, "a/../b"},
          {"zeta", "*", true, false, "/abs"}},
         {"RSL304 Cargo.toml dependency alpha uses a wildcard version",
          "RSL305 Cargo.toml Git dependency beta is not pinned to a revision",
          "RSL306 Cargo.toml path dependency gamma escapes its manifest directory",
          "RSL304 Cargo.toml dependency zeta uses a wildcard version",
          "RSL305 Cargo.toml Git dependency zeta is not pinned to a revision",
          "RSL306 Cargo.toml path dependency zeta escapes its manifest directory"}},
        // A pinned requirement, a pinned revision and a contained path are fine.
        {{{"a", "1.*", false, false, "./local"},
          {"b", "*1", true, true, "x/..y"},
          {"c", std::nullopt, false, false, "..."}},
         {}},
        {{{"d", std::nullopt, false, false, "\\root"},
          {"e", std::nullopt, false, false, "C:/x"},
          {"f", std::nullopt, false, false, "D:\\x"},
          {"g", std::nullopt, false, false, "x\\..\\y"},
          {"h", std::nullopt, false, false, ".."},
          {"i", std::nullopt, false, false, "C:"}},
         {"RSL306 Cargo.toml path dependency d escapes its manifest directory",
          "RSL306 Cargo.toml path dependency e escapes its manifest directory",
          "RSL306 Cargo.toml path dependency f escapes its manifest directory",
          "RSL306 Cargo.toml path dependency g escapes its manifest directory",
          "RSL306 Cargo.toml path dependency h escapes its manifest directory"}},
    };
    for (const auto& c : cases) {
        // The name given here is what appears as the path in each finding.
        const rust::WorkspaceDependencyTable table{"Cargo.toml", c.declarations};
        EXPECT_EQ(reported(&table), c.expected);
    }
}

// An unreadable manifest is reported as a loading problem alone.
TEST(RustWorkspaceDependencies, NothingWithoutAReadManifest) { EXPECT_EQ(reported(nullptr), Lines{}); }

}  // namespace
}  // namespace quorv::rust_rules
