/*
 * Checks which rule codes the family claims: on a one-file project, QPDG001 to QPDG023 must give
 * NativeFindings, whatever they contain, and near misses must be declined.
 */
#include "python_rules/dagster/dagster_family.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "python_rules/dagster_test_support.hpp"

namespace quorv::python_rules::testing {
namespace {

const std::string unit = "src/pkg/defs/jobs/billing/daily.py";

TEST(DagsterFamily, AnswersExactlyThePackImplementationCodes) {
    DagsterProject project({{unit, "import os\n"}});
    for (int number = 1; number <= 23; ++number) {
        const std::string code = fmt::format("QPDG{:03}", number);
        EXPECT_TRUE(std::holds_alternative<NativeFindings>(project.run(code, unit))) << code;
    }
    // Covers both neighbours of the range, wrong digit counts, inserted letters, a foreign prefix
    // and lower case.
    for (const char* code : {"QPDG000", "QPDG024", "QPDG01", "QPDG0011", "QPDGA001", "QPDGH001", "QFA001", "qpdg001"}) {
        EXPECT_TRUE(is_not_mine(project.run(code, unit))) << code;
    }
}

}  // namespace
}  // namespace quorv::python_rules::testing
