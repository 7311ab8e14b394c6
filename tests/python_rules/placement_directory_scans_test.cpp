/*
 * Exercises the path and name helpers used for placement, the scans that walk directories, and the
 * functions that derive domain directories from a unit's context. Name checks work on bare paths,
 * while the scan tests lay out a small tree through ProjectTree and compare results relative to
 * its root. The two meet in the scans, where a directory counts as a domain package if its name is
 * not taken by a role and a Python file lies somewhere below it.
 */
#include "python_rules/placement/directory_scans.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "placement_test_support.hpp"
#include "python_rules/placement/unit_directories.hpp"

namespace quorv::python_rules {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::ProjectTree;
using testing::unit_context;

// Keeps the order of the input, so ElementsAre also checks the order a scan returned. A path
// outside the tree shows up as "<outside>" in the failure text instead of throwing.
std::vector<std::string> relative_texts(const ProjectTree& tree, const Paths& paths) {
    std::vector<std::string> texts;
    for (const fs::path& path : paths) texts.push_back(relative_path_text(path, tree.root()).value_or("<outside>"));
    return texts;
}

// An absent path and a path outside the tree both come back as nullopt.
std::optional<std::string> relative_text(const ProjectTree& tree, const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    return relative_path_text(*path, tree.root());
}

TEST(PlacementPaths, PathOrderComparesComponentsAsBytes) {
    // Components are compared one by one: "a" is a prefix of "a-b", so src/a/b sorts before
    // src/a-b. Comparing whole strings would reverse them, since '-' (0x2D) is below '/' (0x2F).
    // Uppercase 'B' sorts before lowercase 'a' for the same bytewise reason.
    Paths paths{"src/a-b", "src/a/b", "src/a", "src/B"};
    sort_in_path_order(paths);
    EXPECT_THAT(paths, ElementsAre("src/B", "src/a", "src/a/b", "src/a-b"));
    EXPECT_TRUE(same_path("src//a/./b", "src/a/b"));
    EXPECT_FALSE(same_path("src/a", "src/a/b"));
    EXPECT_EQ(relative_path_text("/r/src/a.py", "/r"), "src/a.py");
    EXPECT_EQ(relative_path_text("/other/a.py", "/r"), std::nullopt);
    // A path of one component has no parent, reported as nullopt and not as an empty path.
    EXPECT_EQ(parent_directory("a"), std::nullopt);
}

TEST(PlacementNames, RoleEntriesAndPythonFilesAreDecidedByName) {
    struct Case {
        std::string name;
        bool role_entry;
        bool python_file;
    };
    // The underscore matters in opposite ways: helpers.py is a role file but the directory name
    // helpers is not a role, while _helpers is a role directory and _helpers.py is not a role
    // file. A bare ".py" has no stem and is not a Python file, and the suffix check is
    // case-sensitive.
    const std::vector<Case> cases{
        {"models.py", true, true},    {"models", true, false},   {"types", true, false},    {"helpers.py", true, true},
        {"_helpers.py", false, true}, {"_helpers", true, false}, {"helpers", false, false}, {".py", false, false},
        {"x.tar.py", false, true},    {"Main.py", false, true},  {"x.PY", false, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(is_role_entry(fs::path("pkg") / item.name), item.role_entry) << item.name;
        EXPECT_EQ(is_python_file(fs::path("pkg") / item.name), item.python_file) << item.name;
    }
    // The byte 0xFF cannot occur in UTF-8, so the entry has no usable name.
    EXPECT_EQ(entry_name(fs::path("pkg") / "\xff.py"), std::nullopt);
}

TEST(PlacementNames, FormatsNameListsWithAnOxfordComma) {
    EXPECT_EQ(format_name_list({}), "");
    EXPECT_EQ(format_name_list({"a"}), "a");
    EXPECT_EQ(format_name_list({"a", "b"}), "a and b");
    EXPECT_EQ(format_name_list({"a", "b", "c"}), "a, b, and c");
    // The prefix and its underscore are cut off and a slash is appended, so billing_api becomes
    // api/. A name without the prefix still yields an entry, a bare slash.
    EXPECT_THAT(prefix_suffix_directories({"billing_api", "billing_core", "other"}, "billing"),
                ElementsAre("api/", "core/", "/"));
}

TEST(PlacementNames, IdentifiersFollowPythonRules) {
    EXPECT_TRUE(is_python_identifier("billing_api"));
    EXPECT_TRUE(is_python_identifier("_x"));
    // The escapes are the UTF-8 bytes of "été_x", showing that letters beyond ASCII are accepted.
    EXPECT_TRUE(is_python_identifier("\xc3\xa9t\xc3\xa9_x"));
    EXPECT_FALSE(is_python_identifier(""));
    EXPECT_FALSE(is_python_identifier("1x"));
    EXPECT_FALSE(is_python_identifier("billing-api"));
    EXPECT_FALSE(is_python_identifier("billing_api.py"));
}

TEST(PlacementScans, DomainPackagesNeedPythonFilesAndAName) {
    // deep qualifies through a file three levels down, and helpers without an underscore is an
    // ordinary name. docs has no Python file, models is a role, and __pycache__ is left out
    // despite holding one.
    ProjectTree tree{"pkg/billing/x.py",          "pkg/empty/",       "pkg/docs/readme.txt", "pkg/models/x.py",
                     "pkg/__pycache__/cached.py", "pkg/helpers/x.py", "pkg/deep/a/b/c.py"};
    const fs::path pkg = tree.root() / "pkg";
    std::vector<std::string> packages = relative_texts(tree, named_subpackage_directories(pkg));
    // Sorted here so the test does not depend on the order in which the packages are returned.
    std::ranges::sort(packages);
    EXPECT_THAT(packages, ElementsAre("pkg/billing", "pkg/deep", "pkg/helpers"));
    // The __pycache__ exclusion concerns package names; listing that directory directly still
    // returns its file.
    EXPECT_THAT(relative_texts(tree, list_python_entries(pkg / "__pycache__")),
                ElementsAre("pkg/__pycache__/cached.py"));
}

TEST(PlacementScans, PackageOwnerFilePrefersMarkerThenDirectModuleThenPathOrder) {
    ProjectTree tree{"marked/__init__.py", "marked/a.py",   "direct/b.py",   "direct/a.py",
                     "direct/sub/0.py",    "nested/b/a.py", "nested/a/z.py", "bare/notes.txt"};
    EXPECT_EQ(relative_text(tree, package_owner_file(tree.root() / "marked")), "marked/__init__.py");
    EXPECT_EQ(relative_text(tree, package_owner_file(tree.root() / "direct")), "direct/a.py");
    // Directories are compared before file names, so a/z.py wins over b/a.py.
    EXPECT_EQ(relative_text(tree, package_owner_file(tree.root() / "nested")), "nested/a/z.py");
    EXPECT_EQ(package_owner_file(tree.root() / "bare"), std::nullopt);
    // Passing a file instead of a directory gives nullopt, not an error.
    EXPECT_EQ(package_owner_file(tree.root() / "direct/a.py"), std::nullopt);
}

TEST(PlacementScans, MainEntryModulesSkipPackageMarkers) {
    // A main directory holding just its marker has no entry modules, while a module nested deeper,
    // under main/jobs, is found.
    ProjectTree tree{"only_marker/main/__init__.py", "with_job/main/__init__.py", "with_job/main/jobs/run.py"};
    EXPECT_TRUE(main_entry_modules(tree.root() / "only_marker").empty());
    EXPECT_THAT(relative_texts(tree, main_entry_modules(tree.root() / "with_job")),
                ElementsAre("with_job/main/jobs/run.py"));
}

TEST(PlacementScans, RolesMixWithSubdomainsOnlyBesideNamedPackages) {
    // main is a role directory, so it does not count as a subdomain beside models.py. A missing
    // directory answers false.
    ProjectTree tree{"mixed/models.py", "mixed/billing/x.py", "roles_only/models.py", "roles_only/main/x.py"};
    EXPECT_TRUE(mixes_roles_and_subdomains(tree.root() / "mixed"));
    EXPECT_FALSE(mixes_roles_and_subdomains(tree.root() / "roles_only"));
    EXPECT_FALSE(mixes_roles_and_subdomains(tree.root() / "missing"));
}

TEST(PlacementScans, SharedPrefixGroupsKeepOnlyIdentifierPackages) {
    // billing_ has nothing after the underscore, _billing_x nothing before it, billing-api is no
    // identifier, billing_file.py is a file, and billing_ui has no Python files. Groups of one are
    // kept, so any minimum size is up to the caller.
    ProjectTree tree{"billing_api/x.py", "billing_core/x.py", "billing_/x.py", "_billing_x/x.py", "billing-api/x.py",
                     "billing_file.py",  "billing_ui/",       "models_x/x.py", "zeta_a/x.py"};
    std::vector<PrefixGroup> groups = shared_prefix_groups(tree.root());
    EXPECT_THAT(groups, ElementsAre(PrefixGroup{"billing", {"billing_api", "billing_core"}},
                                    PrefixGroup{"models", {"models_x"}}, PrefixGroup{"zeta", {"zeta_a"}}));
}

TEST(PlacementScans, LinkCyclesEndTheWalk) {
    ProjectTree tree{"pkg/a/x.py"};
    // The link leads back to pkg, so a walk that did not notice the cycle would meet x.py again as
    // pkg/a/loop/a/x.py.
    fs::create_directory_symlink(tree.root() / "pkg", tree.root() / "pkg/a/loop");
    EXPECT_THAT(relative_texts(tree, list_python_entries(tree.root() / "pkg")), ElementsAre("pkg/a/x.py"));
}

TEST(PlacementScans, UnreadableDirectoriesReadAsEmpty) {
    ProjectTree tree{"pkg/locked/", "pkg/open/y.py"};
    // Declared after the tree, so it is destroyed before it.
    testing::UnlistableChain chain(tree.root() / "pkg/locked");
    EXPECT_THAT(relative_texts(tree, list_python_entries(tree.root() / "pkg")), ElementsAre("pkg/open/y.py"));
    // With true, an unlistable directory below pkg makes the answer false; with false, pkg itself
    // being listable is enough. A missing directory counts as listable.
    EXPECT_FALSE(tree_is_listable(tree.root() / "pkg", true));
    EXPECT_TRUE(tree_is_listable(tree.root() / "pkg", false));
    EXPECT_TRUE(tree_is_listable(tree.root() / "pkg/open", true));
    EXPECT_TRUE(tree_is_listable(tree.root() / "missing", true));
}

TEST(PlacementUnitDirectories, DerivesContainersAndDomainsFromTheContext) {
    ProjectTree tree;
    const std::vector<SourceRootEntry> roots{{configuration::RootKind::Runtime, "src/shop"}};
    struct Case {
        std::string unit_path;
        std::optional<std::string> helpers_container;
        std::optional<std::string> main_container;
        std::optional<std::string> top_level;
        std::optional<std::string> leaf;
    };
    // A role directory ends the domain path: for billing/main/_helpers/x.py the container is main,
    // and the _helpers inside it is not reported. Without such a directory, top level and leaf can
    // differ, as billing and billing/payments do. Files directly in the source root, or under a
    // role such as models, have no domain.
    const std::vector<Case> cases{
        {"src/shop/billing/_helpers/io/read.py", "src/shop/billing/_helpers", std::nullopt, "src/shop/billing",
         "src/shop/billing"},
        {"src/shop/billing/main/_helpers/x.py", std::nullopt, "src/shop/billing/main", "src/shop/billing",
         "src/shop/billing"},
        {"src/shop/billing/payments/run.py", std::nullopt, std::nullopt, "src/shop/billing",
         "src/shop/billing/payments"},
        {"src/shop/run.py", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"src/shop/models/x.py", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& item : cases) {
        NativeRuleContext context = unit_context(tree.text(), {item.unit_path, roots, {"src/shop"}});
        EXPECT_EQ(relative_text(tree, role_container_directory(context, "_helpers")), item.helpers_container)
            << item.unit_path;
        EXPECT_EQ(relative_text(tree, role_container_directory(context, "main")), item.main_container)
            << item.unit_path;
        EXPECT_EQ(relative_text(tree, top_level_domain_directory(context)), item.top_level) << item.unit_path;
        EXPECT_EQ(relative_text(tree, leaf_domain_directory(context)), item.leaf) << item.unit_path;
    }
}

TEST(PlacementUnitDirectories, StructuralGroupsLieBetweenOwnershipAndSourceRoots) {
    ProjectTree tree;
    const std::vector<SourceRootEntry> roots{{configuration::RootKind::Runtime, "src"},
                                             {configuration::RootKind::Runtime, "src/shop"}};
    // The ownership root equals the nearest source root, leaving no directory between them, and
    // the repeated entry collapses to one.
    NativeRuleContext own_root = unit_context(tree.text(), {"src/shop/billing/x.py", roots, {"src/shop", "src/shop"}});
    EXPECT_TRUE(structural_group_directories(own_root).empty());
    EXPECT_EQ(sorted_ownership_roots(own_root).size(), 1U);
    // Counting starts below src/shop, the deeper of the two source roots, and includes the
    // ownership root itself.
    NativeRuleContext nested =
        unit_context(tree.text(), {"src/shop/groups/domains/billing/x.py", roots, {"src/shop/groups/domains"}});
    EXPECT_THAT(relative_texts(tree, structural_group_directories(nested)),
                ElementsAre("src/shop/groups", "src/shop/groups/domains"));
}

}  // namespace
}  // namespace quorv::python_rules
