/*
 * Verifies that layout results computed once for a target and shared among its units match what a
 * unit gets working alone. The parameterized tests build two contexts that differ just in
 * target_share, then compare the planned queries and the findings per code. A separate test runs
 * the engine with a callback that refuses chosen subjects, to pin down which failure is reported
 * when a unit's own queries and shared ones are mixed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "placement_test_support.hpp"
#include "python_rules/engine/native_units.hpp"
#include "python_rules/engine/target_share.hpp"
#include "python_rules/placement/project_layout_rules.hpp"
#include "python_rules/placement/project_queries.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;
using testing::ProjectTree;
using testing::unit_context;

// Two runtime roots, one of them holding a structural group above its
// ownership root, sibling domains sharing prefixes, and a top-level domain
// that mixes a role file with a subdomain.
const std::vector<std::string> tree_files{
    "src/app/billing_api/x.py", "src/app/billing_core/x.py",    "src/app/billing_cli/x.py",
    "src/app/solo/models.py",   "src/app/solo/sub/y.py",        "src/app/solo/main/run.py",
    "lib/groups/models.py",     "lib/groups/owned/pay_in/x.py", "lib/groups/owned/pay_out/main/go.py",
    "scripts/tool/x.py",
};

const std::vector<SourceRootEntry> roots{{configuration::RootKind::Runtime, "src/app"},
                                         {configuration::RootKind::Runtime, "lib"},
                                         {configuration::RootKind::Tooling, "scripts"}};
const std::vector<std::string> ownership_roots{"src/app", "lib/groups/owned"};

struct ShareCase {
    std::string name;
    std::string unit_path;
    std::vector<std::string> codes;
    // Zero and nullopt are different cases: zero is written into the thresholds, nullopt leaves
    // them as unit_context made them.
    std::optional<std::uint32_t> minimum;
};

// Codes are deliberately out of numeric order, and one row repeats QFR308, because the plan must
// follow the order given and keep the first occurrence of a query.
const std::vector<ShareCase> share_cases{
    {"shape", "src/app/billing_api/x.py", {"QFR306"}, 2},
    {"prefixes of two", "src/app/billing_api/x.py", {"QFR308"}, 2},
    {"prefixes of three", "lib/groups/owned/pay_in/x.py", {"QFR308"}, 3},
    {"prefixes off", "src/app/billing_api/x.py", {"QFR308"}, 0},
    {"prefixes without a threshold", "src/app/billing_api/x.py", {"QFR308"}, std::nullopt},
    {"every layout code", "src/app/solo/main/run.py", {"QFR309", "QFR308", "QFR302", "QFR306", "QFR301", "QFR308"}, 2},
    {"with the planners before them", "src/app/solo/sub/y.py", {"QFR204", "QFR306", "QFR405", "QFR308"}, 2},
    {"tooling unit", "scripts/tool/x.py", {"QFR306", "QFR308"}, 2},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShareCase; without it, failures would print the raw bytes of the struct.
[[maybe_unused]] void PrintTo(const ShareCase& item, std::ostream* out) { *out << item.name; }

class LayoutShare : public ::testing::TestWithParam<ShareCase> {
protected:
    // GoogleTest constructs a new fixture for each test, so no test sees another's tree.
    LayoutShare() {
        for (const std::string& file : tree_files) tree.add(file);
    }

    NativeRuleContext context_of(const ShareCase& item) const {
        NativeRuleContext context = unit_context(tree.text(), {item.unit_path, roots, ownership_roots});
        if (item.minimum) context.thresholds["min_shared_domain_prefix_packages"] = *item.minimum;
        return context;
    }

    // Built as the engine builds it, answering every query with its key.
    std::shared_ptr<const TargetRuleShare> share_of(const NativeRuleContext& context) const {
        // The share is built from a context that has no share yet, so its contents come from the
        // full computation that the tests compare against.
        auto share = std::make_shared<TargetRuleShare>();
        share->family_shares.push_back(std::make_shared<const ProjectLayoutShare>(
            build_project_layout_share(context, true, true, [](std::span<const RepositoryQuery> queries) {
                RepositoryFacts answers;
                // Answers are built from the query's own subject, so queries about different
                // subjects do not get the same answer.
                for (const RepositoryQuery& query : queries) answers[repository_fact_key(query)] = {query.subject};
                return support::Result<RepositoryFacts>(std::move(answers));
            })));
        return share;
    }

    ProjectTree tree;
};

// The unit's own queries with each shared list in its place, first
// occurrences kept.
TEST_P(LayoutShare, PlansWhatEachUnitWouldPlanAlone) {
    const ShareCase& item = GetParam();
    NativeRuleContext alone = context_of(item);
    // Copy first, then attach the share, so alone stays without one and remains the reference.
    NativeRuleContext shared = alone;
    shared.target_share = share_of(alone);
    // An empty module adds no statements of its own, leaving the codes and the context as the
    // inputs that vary.
    auto facts = testing::parse_python("");
    const std::vector<RepositoryQuery> expected = plan_project_queries(*facts, item.codes, alone);
    // Vector equality also compares order, so a shared list inserted at the wrong place fails even
    // when the same queries are present.
    EXPECT_EQ(laid_out_queries(plan_unit_queries(*facts, item.codes, shared)), expected);
}

TEST_P(LayoutShare, FindsWhatEachUnitWouldFindAlone) {
    const ShareCase& item = GetParam();
    NativeRuleContext alone = context_of(item);
    NativeRuleContext shared = alone;
    shared.target_share = share_of(alone);
    auto facts = testing::parse_python("");
    for (const std::string& code : item.codes) {
        FamilyAnswer expected = run_project_layout_rules({*facts, alone, {}}, code);
        FamilyAnswer actual = run_project_layout_rules({*facts, shared, {}}, code);
        // A code this family does not handle has no findings to compare, but both contexts must
        // decline it alike.
        if (is_not_mine(expected)) {
            EXPECT_TRUE(is_not_mine(actual)) << code;
            continue;
        }
        // These assertions stop the test before std::get, which would throw if the answer held
        // something other than findings.
        ASSERT_TRUE(std::holds_alternative<NativeFindings>(expected)) << code;
        ASSERT_TRUE(std::holds_alternative<NativeFindings>(actual)) << code;
        EXPECT_EQ(std::get<NativeFindings>(actual), std::get<NativeFindings>(expected)) << code;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutShare, ::testing::ValuesIn(share_cases), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest allows only letters, digits and underscores in these names, so "prefixes of two"
    // becomes prefixes_of_two. Names must also stay unique after the replacement.
    std::ranges::replace(name, ' ', '_');
    return name;
});

// A unit's job fails with the first failing query in planning order,
// whether its own or one the target answered for it.
struct FailureCase {
    std::string name;
    std::vector<std::string> codes;
    std::vector<std::string> failing;
    std::string expected;
};

// In the first row both subjects fail, and QFR204 comes first with its own query, so
// src/app/common is reported. In the third, QFR306 comes first, so the shared src/app wins. In the
// last, src/app is answered and the later query of QFR309 fails.
const std::vector<FailureCase> failure_cases{
    {"own before shared", {"QFR204", "QFR306"}, {"src/app/common", "src/app"}, "cannot answer src/app/common"},
    {"shared alone", {"QFR204", "QFR306"}, {"src/app"}, "cannot answer src/app"},
    {"shared before own", {"QFR306", "QFR309"}, {"src/app/common", "src/app"}, "cannot answer src/app"},
    {"own after shared", {"QFR306", "QFR309"}, {"src/app/common"}, "cannot answer src/app/common"},
};

TEST(LayoutShareAnswers, TheFirstFailureInPlanningOrderEndsTheJob) {
    ProjectTree tree{"src/app/common/x.py", "src/app/common/sub/y.py", "src/app/billing/z.py"};
    for (const FailureCase& item : failure_cases) {
        NativeJobEnvironment environment;
        environment.repository_root = tree.root();
        environment.target_root = tree.root();
        environment.configuration.roots = {"src/app"};
        environment.ownership_roots = {"src/app"};
        environment.answer_queries = [&](const std::filesystem::path&, std::span<const RepositoryQuery> queries,
                                         const FactsByPath&, const FactsByModule&) -> support::Result<RepositoryFacts> {
            // A single listed subject fails the whole batch, and the message names that subject,
            // which is what the expected text checks. Otherwise the callback succeeds with an
            // empty set of facts.
            for (const RepositoryQuery& query : queries) {
                if (std::ranges::find(item.failing, query.subject) != item.failing.end())
                    return support::fail("cannot answer " + query.subject);
            }
            return RepositoryFacts{};
        };
        NativeUnitSource unit;
        // These fields describe one file from several bases and must agree: the relative parts are
        // the components below src/app. Scope root and ownership root coincide here, so both part
        // lists are the same.
        unit.path = "src/app/common/x.py";
        unit.repository_path = unit.path;
        unit.absolute_path = tree.root() / unit.path;
        unit.scope = configuration::RootKind::Runtime;
        unit.scope_root = "src/app";
        unit.resolved_root = tree.root() / "src/app";
        unit.relative_parts = {"common", "x.py"};
        unit.ownership_root = "src/app";
        unit.ownership_relative_parts = {"common", "x.py"};
        unit.facts = testing::parse_python("");
        // One inner list of codes per unit, matching the span of one unit passed below.
        const std::vector<std::vector<std::string>> codes{item.codes};
        auto result = run_native_units(environment, std::span(&unit, 1), codes);
        // Must be fatal, because error() may be read only when the result holds no value.
        ASSERT_FALSE(result.has_value()) << item.name;
        EXPECT_EQ(result.error(), item.expected) << item.name;
    }
}

}  // namespace
}  // namespace quorv::python_rules
