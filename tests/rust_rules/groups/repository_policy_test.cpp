/*
 * Compares a repository policy with the crates and files of a workspace, both ways: structure that
 * the policy does not declare, and declarations that match nothing. Each test builds a
 * `PolicyWorkspace` on disk, starts from the default policy, changes some fields and compares the
 * ordered output of `run`. Real files are needed because configured paths are checked against the
 * file system, links included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rust_rules/groups/rule_groups.hpp"
#include "support/temp_dir.hpp"

namespace quorv::rust_rules {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A repository with crates app (crates/app/src) and cli (crates/cli/src).
class PolicyWorkspace {
public:
    // Only the listed files exist on disk, and they are empty. The crate records are built
    // regardless, so a target may name a file that was not written: with `sources`, the cli crate
    // has a test target but no tests/it.rs.
    explicit PolicyWorkspace(const Lines& files) {
        for (const std::string& file : files) repository_.write(file, "");
        for (const char* name : {"app", "cli"}) {
            rust::WorkspaceCrate crate;
            crate.manifest_dir = root() / "crates" / name;
            crate.package_name = name;
            crate.targets.push_back(
                {name, {"lib"}, crate.manifest_dir / "src/lib.rs", crate.manifest_dir / "src", false});
            // Gives each crate a second source directory, so that the checks also meet a tests
            // tree beside src.
            crate.targets.push_back(
                {"it", {"test"}, crate.manifest_dir / "tests/it.rs", crate.manifest_dir / "tests", true});
            crates.push_back(std::move(crate));
        }
    }

    fs::path root() const { return repository_.path(); }

    Lines run(const rust::RustRulePolicy& policy) const {
        // `root()` returns by value; the local keeps one path alive until the loop is done.
        const fs::path repository_root = root();
        Lines out;
        for (const rust::RustFinding& finding :
             check_repository_policy_packages(WorkspaceGroupInput{repository_root, crates, policy}))
            out.push_back(finding.code + " " + finding.path + " " + finding.message);
        return out;
    }

    // Public so that a test can add or alter packages after construction; `run` reads the list
    // afresh on each call.
    std::vector<rust::WorkspaceCrate> crates;

private:
    // The paths in `crates` are built from this directory, so both belong to one object.
    quorv::test_support::TempDir repository_;
};

// With crates/app/src as the root, this tree yields the domains billing and legacy, and the roles
// billing/main, billing/types.rs and main. A main directory directly below the root is thus a role
// and no domain. invoice.rs and legacy/old are neither, and the cli crate adds nothing.
const Lines sources{"crates/app/src/lib.rs",           "crates/app/src/billing/invoice.rs",
                    "crates/app/src/billing/types.rs", "crates/app/src/billing/main/service.rs",
                    "crates/app/src/main/run.rs",      "crates/app/src/legacy/old/x.rs",
                    "crates/app/tests/it.rs",          "crates/cli/src/lib.rs"};

// The default policy declares no packages, domains or roles that could be compared, so the first
// run must be silent.
TEST(RustRepositoryPolicy, PackagesMatchTheDeclaredNames) {
    PolicyWorkspace workspace(sources);
    rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    EXPECT_EQ(workspace.run(policy), Lines{});
    policy.repository_crate_names = {"app", "gone"};
    // Pushing an element of the same vector is allowed even if the storage grows. The copy then
    // loses its name and moves to crates/anon, which gives a package without a name that differs
    // from app.
    workspace.crates.push_back(workspace.crates.front());
    workspace.crates.back().package_name.reset();
    workspace.crates.back().manifest_dir = workspace.root() / "crates/anon";
    // Undeclared packages come first, in the order of `crates`, each at its own manifest. Declared
    // names without a package follow, at the root Cargo.toml, since there is no crate directory to
    // point to.
    EXPECT_EQ(workspace.run(policy),
              (Lines{"RSL304 crates/cli/Cargo.toml workspace package cli is not declared by repository policy",
                     "RSL304 crates/anon/Cargo.toml workspace package <unknown> is not declared by repository policy",
                     "RSL304 Cargo.toml repository policy declares workspace package gone, but it is absent"}));
}

// Invalid configured paths are reported first, domains before roles. The domain comparison
// follows, then the role comparison, each listing undeclared structure before declarations without
// a match; unowned roles come last. One bad entry can therefore appear several times, as billing
// does when it is declared as a role.
TEST(RustRepositoryPolicy, ConfiguredPathsNameRealSourcePaths) {
    const struct {
        const char* description;
        // An empty domain or role list switches off the comparison for that kind. That is why the
        // layout case, which has no roles, reports no role paths, and why roles declared without
        // domains are not checked for an owner.
        Lines domains;
        Lines roles;
        // An entry rejected as a source path still hides what lies below it: with crates/app/src
        // listed, billing is no longer discovered and its declaration matches nothing.
        Lines layouts;
        Lines expected;
    } cases[] = {
        {"a directory as a domain, role directories and a role file as roles",
         {"crates/app/src/billing"},
         {"crates/app/src/billing/main", "crates/app/src/billing/types.rs"},
         {},
         {"RSL305 crates/app/src/legacy workspace domain path is not declared by repository policy",
          "RSL305 crates/app/src/main workspace role path is not declared by repository policy"}},
        {"a plain directory as a role, a plain file as a domain",
         {"crates/app/src/billing/invoice.rs"},
         {"crates/app/src/billing"},
         {},
         {"RSL305 crates/app/src/billing/invoice.rs configured repository domain path is not a valid source path",
          "RSL305 crates/app/src/billing configured repository role path is not a valid source path",
          "RSL305 crates/app/src/billing workspace domain path is not declared by repository policy",
          "RSL305 crates/app/src/legacy workspace domain path is not declared by repository policy",
          "RSL305 crates/app/src/billing/invoice.rs configured repository domain path contains no matching Rust "
          "structure",
          "RSL305 crates/app/src/billing/main workspace role path is not declared by repository policy",
          "RSL305 crates/app/src/billing/types.rs workspace role path is not declared by repository policy",
          "RSL305 crates/app/src/main workspace role path is not declared by repository policy",
          "RSL305 crates/app/src/billing configured repository role path contains no matching Rust structure",
          "RSL305 crates/app/src/billing configured repository role path is not owned by a declared domain"}},
        {"intentional layouts: a source root is not one, a directory below it is, files below one discover nothing",
         {"crates/app/src/billing"},
         {},
         {"crates/app/src", "crates/app/src/legacy", "crates/app/tests"},
         {"RSL305 crates/app/src configured repository intentional layout path is not a valid source path",
          "RSL305 crates/app/tests configured repository intentional layout path is not a valid source path",
          "RSL305 crates/app/src/billing configured repository domain path contains no matching Rust structure"}},
        {"a missing domain and an unowned role",
         {"crates/app/src/billing", "crates/app/src/legacy", "crates/app/src/gone"},
         {"crates/app/src/billing/main", "crates/app/src/billing/types.rs", "crates/app/src/main"},
         {},
         {"RSL305 crates/app/src/gone configured repository domain path is not a valid source path",
          "RSL305 crates/app/src/gone configured repository domain path contains no matching Rust structure",
          "RSL305 crates/app/src/main configured repository role path is not owned by a declared domain"}},
        {"roles alone are compared but not owned",
         {},
         {"crates/app/src/billing/main", "crates/app/src/billing/types.rs", "crates/app/src/main"},
         {},
         {}},
        {"a role beside a domain of a longer name is not owned by it",
         {"crates/app/src/billing", "crates/app/src/legacy"},
         {"crates/app/src/billing/main", "crates/app/src/billing/types.rs", "crates/app/src/main",
          "crates/app/src/billingx/main"},
         {},
         {"RSL305 crates/app/src/billingx/main configured repository role path is not a valid source path",
          "RSL305 crates/app/src/billingx/main configured repository role path contains no matching Rust structure",
          "RSL305 crates/app/src/billingx/main configured repository role path is not owned by a declared domain",
          "RSL305 crates/app/src/main configured repository role path is not owned by a declared domain"}},
    };
    for (const auto& c : cases) {
        // A new workspace and a new policy for each case keep settings from leaking into the next
        // one.
        const PolicyWorkspace workspace(sources);
        rust::RustRulePolicy policy = rust::default_rust_rule_policy();
        policy.domain_paths = c.domains;
        policy.role_paths = c.roles;
        policy.intentional_layout_paths = c.layouts;
        EXPECT_EQ(workspace.run(policy), c.expected) << c.description;
    }
}

TEST(RustRepositoryPolicy, ALinkOrAnotherSpellingIsNoSourcePath) {
    const PolicyWorkspace workspace(sources);
    // The target comes first and the link second, so bill points to the real billing directory. It
    // is still refused, which shows that an existing directory reached through a link does not
    // count.
    fs::create_directory_symlink(workspace.root() / "crates/app/src/billing", workspace.root() / "crates/app/src/bill");
    rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    // Billing differs from the directory on disk in case alone. It has to be refused even where
    // the file system ignores case and would find it.
    policy.intentional_layout_paths = {"crates/app/src/bill", "crates/app/src/Billing"};
    EXPECT_EQ(workspace.run(policy),
              (Lines{"RSL305 crates/app/src/bill configured repository intentional layout path is not a valid source "
                     "path",
                     "RSL305 crates/app/src/Billing configured repository intentional layout path is not a valid "
                     "source path"}));
}

// Domains are taken from the directories directly below an ownership root. With legacy as the
// root, old is the domain, and billing, now outside the root, is not reported as undeclared.
TEST(RustRepositoryPolicy, OwnershipRootsDecideTheDomains) {
    const PolicyWorkspace workspace(sources);
    rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    policy.ownership_roots = {"crates/app/src/legacy"};
    policy.domain_paths = {"crates/app/src/legacy/old"};
    EXPECT_EQ(workspace.run(policy), Lines{});
}

}  // namespace
}  // namespace quorv::rust_rules
