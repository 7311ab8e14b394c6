/*
 * Checks how rules are assigned to files: each rule has an execution owner such as file, package
 * or domain, and for each target of that owner one file is chosen to run it. The tests build
 * planning files by hand, pass them with rules through plan, and read the result either as the
 * indexes of the chosen files or as target keys. plan also compares the full planning with the
 * codes-only planning, so most tests cover both. The last two tests look at anchor selection
 * directly. Expected indexes refer to positions in each test's files list, so reordering a list
 * changes them.
 */
#include "python_rules/engine/execution_planning.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

// A file of the source root "app" (ownership root "app") unless stated.
ExecutionPlanningFile owned_file(std::string path) {
    ExecutionPlanningFile file;
    file.path = path;
    file.scope = configuration::RootKind::Runtime;
    file.scope_root = "app";
    file.ownership_root = "app";
    file.in_ownership_root = true;
    std::string_view rest = path;
    rest.remove_prefix(4);  // "app/"
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        // On the last segment slash is npos, and substr then takes the whole rest.
        file.relative_parts.emplace_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return file;
}

// The ownership fields keep their defaults, so the file belongs to no ownership root.
ExecutionPlanningFile scoped_file(std::string path, std::string scope, std::string scope_root) {
    ExecutionPlanningFile file;
    file.path = path;
    file.scope = configuration::parse_root_kind(scope).value();
    file.scope_root = scope_root;
    // Skips the root and one slash by length. A scope root of "." does not fit this: "setup.py"
    // would lose its first two characters.
    std::string_view rest = std::string_view(path).substr(scope_root.size() + 1);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        file.relative_parts.emplace_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return file;
}

// The parameters are code, owner, family, while the struct is filled as code, family, owner.
// Swapping two strings would still compile.
ExecutionPlanningRule rule(std::string code, std::string owner, std::string family = "roles") {
    return {std::move(code), std::move(family), std::move(owner)};
}

std::vector<FileExecutionPlan> plan(const std::vector<ExecutionPlanningFile>& files,
                                    const std::vector<ExecutionPlanningRule>& rules) {
    auto plans = plan_rule_execution(files, rules);
    EXPECT_TRUE(plans.has_value()) << plans.error();
    // The codes-only planning the driver uses must agree file by file.
    auto codes = plan_rule_codes(files, rules);
    EXPECT_TRUE(codes.has_value());
    if (plans && codes) {
        EXPECT_EQ(codes->size(), plans->size());
        // The shorter length bounds the loop, because the size check above is nonfatal and does
        // not stop a mismatch from reaching this point.
        for (std::size_t index = 0; index < std::min(codes->size(), plans->size()); ++index)
            EXPECT_EQ((*codes)[index], (*plans)[index].codes) << files[index].path;
    }
    // After a failure each file gets an empty plan, so indexing by file in the tests stays in
    // range.
    return plans.value_or(std::vector<FileExecutionPlan>(files.size()));
}

// The indexes of the files whose plan lists the code.
std::vector<std::size_t> owners_of(const std::vector<FileExecutionPlan>& plans, const std::string& code) {
    std::vector<std::size_t> owners;
    for (std::size_t index = 0; index < plans.size(); ++index) {
        for (const std::string& planned : plans[index].codes) {
            if (planned == code) owners.push_back(index);
        }
    }
    return owners;
}

TEST(ExecutionPlanning, FileRuleRunsInEveryApplicableFileUnderItsOwnKey) {
    std::vector files{owned_file("app/a.py"), owned_file("app/b/c.py"), owned_file("app/__init__.py")};
    auto plans = plan(files, {rule("QFA001", "file", "annotations")});
    for (std::size_t index = 0; index < files.size(); ++index) {
        ASSERT_EQ(plans[index].codes, std::vector{"QFA001"s});
        ASSERT_EQ(plans[index].targets.size(), 1u);
        // Key parts are separated by a NUL byte. The s suffix is needed because a plain string
        // literal would end at that byte when converted.
        EXPECT_EQ(plans[index].targets[0].second, "file\0"s + files[index].path);
    }
}

TEST(ExecutionPlanning, PackageRuleIsAnchoredAtTheDirectoryInit) {
    // a.py has the smallest path, yet index 1 is expected because __init__.py takes precedence
    // within its directory.
    std::vector files{owned_file("app/billing/b.py"), owned_file("app/billing/__init__.py"),
                      owned_file("app/billing/a.py")};
    auto plans = plan(files, {rule("QFR001", "package")});
    EXPECT_EQ(owners_of(plans, "QFR001"), std::vector<std::size_t>{1});
    EXPECT_EQ(plans[1].targets[0].second, "package\0app/billing"s);

    // Without the `__init__.py` the smaller path wins.
    files.erase(files.begin() + 1);
    // The remaining list is b.py, a.py, so index 1 now means a.py.
    EXPECT_EQ(owners_of(plan(files, {rule("QFR001", "package")}), "QFR001"), std::vector<std::size_t>{1});
}

TEST(ExecutionPlanning, FilesAtTheTargetRootShareThePackageDot) {
    // Two files are filled in by hand because their scope root is ".", which scoped_file cannot
    // cut from a path.
    std::vector files{scoped_file("tools/x.py", "tooling", "tools"), ExecutionPlanningFile{}, ExecutionPlanningFile{}};
    files[1].path = "setup.py";
    files[1].scope = configuration::RootKind::Tooling;
    files[1].scope_root = ".";
    files[1].relative_parts = {"setup.py"};
    files[2] = files[1];
    files[2].path = "noxfile.py";
    files[2].relative_parts = {"noxfile.py"};
    auto plans = plan(files, {rule("QFR001", "package")});
    // tools/x.py is alone in its package. The two root files share one package, and noxfile.py at
    // index 2 sorts before setup.py.
    EXPECT_EQ(owners_of(plans, "QFR001"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(plans[2].targets[0].second, "package\0."s);
}

TEST(ExecutionPlanning, ProjectRuleRunsOnceInTheShallowestFile) {
    // app/z.py and app/b.py are the shallowest, and b.py has the smaller path. The __init__.py in
    // billing gains nothing, because it lies one level deeper.
    std::vector files{owned_file("app/billing/x.py"), owned_file("app/z.py"), owned_file("app/b.py"),
                      owned_file("app/billing/__init__.py")};
    auto plans = plan(files, {rule("QFL106", "project", "layers")});
    EXPECT_EQ(owners_of(plans, "QFL106"), std::vector<std::size_t>{2});
    EXPECT_EQ(plans[2].targets[0].second, "project");
}

TEST(ExecutionPlanning, DomainSubdomainAndLeafOwners) {
    // The first directory is the domain even when it is called models, but the same name one level
    // down is no subdomain. app/top.py has no directory below the root and so takes part in none
    // of the three rules.
    std::vector files{
        owned_file("app/models/__init__.py"),          // 0: a domain named like a role directory
        owned_file("app/models/service.py"),           // 1
        owned_file("app/billing/models/__init__.py"),  // 2: role directory, not a subdomain
        owned_file("app/billing/__init__.py"),         // 3
        owned_file("app/billing/tax/rates.py"),        // 4
        owned_file("app/billing/tax/__init__.py"),     // 5
        owned_file("app/top.py"),                      // 6: no domain part
    };
    auto plans = plan(files, {rule("QFD001", "domain"), rule("QFD002", "subdomain"), rule("QFD003", "leaf")});
    EXPECT_EQ(owners_of(plans, "QFD001"), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(owners_of(plans, "QFD002"), std::vector<std::size_t>{5});
    // File 5 owns no domain, so its first target is the subdomain.
    EXPECT_EQ(plans[5].targets[0].second, "subdomain\0root\0app\0billing\0tax"s);
    // billing's leaf holds its own files and its models directory, anchored
    // at billing/__init__.py; tax is a leaf of its own.
    EXPECT_EQ(owners_of(plans, "QFD003"), (std::vector<std::size_t>{0, 3, 5}));
    // Targets follow the order of the rules: the domain comes first and the leaf second, as this
    // file owns no subdomain. The key ends in an empty subdomain part.
    EXPECT_EQ(plans[3].targets[1].second, "leaf\0root\0app\0billing\0"s);
}

// The naming family does apply to tooling files, as FamiliesByScope shows, so the empty plan comes
// from the missing ownership root and not from the family.
TEST(ExecutionPlanning, OwnedRuleOutsideOwnershipRootsHasNoTargetAndNoError) {
    std::vector files{scoped_file("tools/a/b.py", "tooling", "tools")};
    auto plans = plan(files, {rule("QFD001", "domain", "naming")});
    EXPECT_TRUE(plans[0].codes.empty());
}

TEST(ExecutionPlanning, FamiliesByScope) {
    std::vector files{owned_file("app/a.py"), scoped_file("tests/test_a.py", "test", "tests"),
                      scoped_file("tools/t.py", "tooling", "tools")};
    // The tests family applies just to the test file, naming to the runtime and tooling files, and
    // the other two to each of the three. Planned codes keep the order of this list.
    auto plans = plan(files, {rule("QFT001", "file", "tests"), rule("QFN001", "file", "naming"),
                              rule("QFA001", "file", "annotations"), rule("QPDG001", "file", "custom")});
    EXPECT_EQ(plans[0].codes, (std::vector{"QFN001"s, "QFA001"s, "QPDG001"s}));
    EXPECT_EQ(plans[1].codes, (std::vector{"QFT001"s, "QFA001"s, "QPDG001"s}));
    EXPECT_EQ(plans[2].codes, (std::vector{"QFN001"s, "QFA001"s, "QPDG001"s}));

    // An ineligible file is dropped even for a family that applies in each scope above.
    files[0].eligible = false;
    EXPECT_TRUE(applicable_file_indices(files, rule("QPDG001", "file", "custom")) == (std::vector<std::size_t>{1, 2}));
}

TEST(ExecutionPlanning, UnknownOwnerFailsOnlyWithApplicableFiles) {
    std::vector files{owned_file("app/a.py")};
    // Calls the planner directly because the plan helper expects success.
    auto failed = plan_rule_execution(files, std::vector{rule("QFR001", "module")});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(),
              "Selected rule QFR001 has applicable files but execution owner 'module' produced no targets.");

    // The owner is just as unknown here, but the tests family has no applicable file in a runtime
    // root, so nothing is reported.
    auto quiet = plan_rule_execution(files, std::vector{rule("QFT001", "module", "tests")});
    ASSERT_TRUE(quiet.has_value());
    EXPECT_TRUE((*quiet)[0].codes.empty());
}

TEST(ExecutionPlanning, AnchorKeysCompareBytesAndTiesKeepTheEarlierFile) {
    std::vector files{owned_file("app/pkg/ab.py"), owned_file("app/pkg/a.py"), owned_file("app/pkg/Z.py"),
                      owned_file("app/pkg/Z.py")};
    // The search starts from file 0 as the current best, and the candidates have to beat it.
    ExecutionAnchorCandidate start{execution_anchor_depth(files[0], "package"), 0};
    EXPECT_EQ(min_execution_target(start, {1}, files, "package").index, 1u);
    // "Z" sorts before "a" in byte order, so Z.py wins. Indexes 2 and 3 have the same path, and
    // the earlier one is kept.
    EXPECT_EQ(min_execution_target(start, {1, 2, 3}, files, "package").index, 2u);
    // Without candidates the starting file remains the answer.
    EXPECT_EQ(min_execution_target(start, {}, files, "package").index, 0u);
}

TEST(ExecutionPlanning, AnchorDepthByOwner) {
    struct Case {
        std::string path;
        std::string owner;
        bool anchor;
    };
    // Depth has to match the owner: scope needs the root's own __init__.py, domain one directory
    // and subdomain two. A leaf may sit at either of those levels, but billing/main is not a leaf
    // of its own. The file and project owners get no anchor, nor does a file other than
    // __init__.py.
    const std::vector<Case> cases{
        {"app/__init__.py", "scope", true},
        {"app/billing/__init__.py", "scope", false},
        {"app/billing/__init__.py", "domain", true},
        {"app/billing/tax/__init__.py", "domain", false},
        {"app/billing/tax/__init__.py", "subdomain", true},
        {"app/billing/tax/__init__.py", "leaf", true},
        {"app/billing/main/__init__.py", "leaf", false},
        {"app/billing/__init__.py", "leaf", true},
        {"app/billing/tax/deep/__init__.py", "package", true},
        {"app/billing/__init__.py", "file", false},
        {"app/billing/__init__.py", "project", false},
        {"app/billing/x.py", "domain", false},
    };
    for (const Case& test : cases) {
        // The field is negative, so it is inverted to match the table's anchor column.
        EXPECT_EQ(!execution_anchor_depth(owned_file(test.path), test.owner).is_not_anchor, test.anchor)
            << test.path << " as " << test.owner;
    }
    ExecutionPlanningFile outside = owned_file("app/__init__.py");
    // The path alone would qualify; leaving the ownership root is enough to lose the anchor.
    outside.in_ownership_root = false;
    EXPECT_TRUE(execution_anchor_depth(outside, "package").is_not_anchor);
}

}  // namespace
}  // namespace quorv::python_rules
