/*
 * Checks the builders that turn test-case declarations and parametrize cases into findings. The
 * first test runs lists of field names through two collectors and counts what each reports; the
 * second splits one list of cases into dictionaries and cases whose type is not local. Inputs are
 * built by hand, so no Python source is parsed.
 */
#include "python_rules/families/testing_findings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::python_rules {
namespace {

// The collectors accept this test-only type because they are generic over the declaration; the
// line and column in a finding come from here.
struct Declaration {
    std::vector<std::string> fields;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
};

TEST(TestFindingBuilders, TestCaseDataclassFields) {
    // "descriptions" does not satisfy the description check, which wants the exact name. An
    // expected field has to start with "expected_", so "expected" and "is_expected_total" both
    // count as missing.
    struct Case {
        std::vector<std::string> fields;
        bool missing_description;
        bool missing_expected;
    };
    const std::vector<Case> cases{
        {{"description", "expected_total"}, false, false},   {{"descriptions", "expected_total"}, true, false},
        {{"description", "expected"}, false, true},          {{"description", "expected_"}, false, false},
        {{"description", "is_expected_total"}, false, true}, {{}, true, true},
    };
    for (const Case& declared : cases) {
        const std::vector<Declaration> declarations{{declared.fields, 4, 0}};
        const NativeFindings description = collect_missing_description_findings(declarations, "QFT201");
        const NativeFindings expected = collect_missing_expected_field_findings(declarations, "QFT202");
        EXPECT_EQ(description.size(), declared.missing_description ? 1u : 0u)
            << ::testing::PrintToString(declared.fields);
        EXPECT_EQ(expected.size(), declared.missing_expected ? 1u : 0u) << ::testing::PrintToString(declared.fields);
        for (const NativeFinding& finding : description) {
            EXPECT_EQ(finding, (NativeFinding{"QFT201", std::nullopt, std::nullopt, std::nullopt, 4, 0}));
        }
    }
}

TEST(TestFindingBuilders, CasesFromElsewhere) {
    // Columns identify the cases in the assertions: 9 is the dictionary, and 13 has no type name,
    // which still makes it foreign.
    const std::vector<python::ParametrizeCase> cases{
        {"InvoiceCase", 3, 1, false},
        {std::nullopt, 3, 9, true},
        {std::nullopt, 3, 13, false},
        {"Other", 3, 20, false},
    };
    const LocalTestCaseTypes local{"InvoiceCase"};
    const NativeFindings dicts = collect_dict_case_findings(cases, "QFT412");
    ASSERT_EQ(dicts.size(), 1u);
    EXPECT_EQ(dicts[0].column, 9u);
    const NativeFindings foreign = collect_foreign_case_findings(cases, local, "QFT413");
    ASSERT_EQ(foreign.size(), 2u);
    EXPECT_EQ(foreign[0].column, 13u);
    EXPECT_EQ(foreign[1].column, 20u);
    // Without local types every case but the dictionary is foreign.
    EXPECT_EQ(collect_foreign_case_findings(cases, {}, "QFT413").size(), 3u);
}

}  // namespace
}  // namespace quorv::python_rules
