/*
 * Runs the layers rules on facts answered from a real directory tree, to show that the answer to
 * one existence probe decides whether an import is reported. The helper answers the probe, puts
 * the result into a rule context and counts the findings for the same import each time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver/repository_query_answers.hpp"
#include "check/driver_fixture.hpp"
#include "python/module_facts.hpp"
#include "python_rules/families/layers.hpp"

namespace quorv::check {
namespace {

using testing::FixtureRepository;

// The layers rules read the package probe the planner asks for; answered on
// disk, a util/ package is one level deeper than a util.py module.
std::size_t sibling_findings(const FixtureRepository& repository) {
    python_rules::NativeRuleContext context;
    context.root_kind = configuration::RootKind::Runtime;
    context.target_root = repository.root().string();
    context.source_root_name = "app";
    context.relative_parts = {"billing", "service.py"};
    context.path_components = {"app", "billing", "service.py"};
    context.source_roots = {{configuration::RootKind::Runtime, "app"}};
    context.runtime_roots = {(repository.root() / "app").string()};
    context.root_directory = context.runtime_roots.front();
    context.domain_index = 0;
    // The leading slash stands for the repository root, and the text has to equal the one the rule
    // looks up, since answers are stored by query.
    const python_rules::RepositoryQuery probe{python_rules::RepositoryQueryKind::Exists,
                                              "/app/billing/util/__init__.py", ""};
    auto answers = answer_repository_queries(repository.root(), std::vector{probe}, {}, {});
    EXPECT_TRUE(answers) << answers.error();
    // If answering fails, the failure is recorded and the rules run without facts.
    if (answers) context.repository_facts = std::move(*answers);
    auto facts = python::build_module_facts("import app.billing.util\n", {3, 12});
    python_rules::FamilyAnswer answer =
        python_rules::run_layer_rules(python_rules::NativeRuleInput{*facts, context, {}}, "QFL101");
    // std::get throws if the rules answer with something other than findings, which fails the test
    // instead of counting zero.
    return std::get<python_rules::NativeFindings>(answer).size();
}

// The import text stays the same; only util/__init__.py makes the probe true and turns zero
// findings into one.
TEST(PackageProbeAnswers, PackageImportIsASiblingReachWhereAModuleIsNot) {
    FixtureRepository module_repository;
    module_repository.write("app/billing/util.py", "");
    EXPECT_EQ(sibling_findings(module_repository), 0u);
    FixtureRepository package_repository;
    package_repository.write("app/billing/util/__init__.py", "");
    EXPECT_EQ(sibling_findings(package_repository), 1u);
}

}  // namespace
}  // namespace quorv::check
