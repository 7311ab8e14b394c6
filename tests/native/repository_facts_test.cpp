/*
 * Checks the keys under which repository facts are stored, and that a lookup without a stored
 * entry gives an empty list.
 */
#include "native/engine/repository_facts.hpp"

#include <string>

#include <gtest/gtest.h>

#include "native/engine/rule_context.hpp"

namespace quorv::native {
namespace {

using namespace std::string_literals;

TEST(RepositoryFacts, KeysKeepBothSeparators) {
    // The s suffix keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(repository_fact_key(RepositoryQuery{"exists", "", ""}), "exists\0\0"s);
    EXPECT_EQ(repository_fact_key("glob", "app", "*.py\0true"s), "glob\0app\0*.py\0true"s);
    // Without separators, both would join to the same text, "is_fileabc".
    EXPECT_NE(repository_fact_key("is_file", "ab", "c"), repository_fact_key("is_file", "a", "bc"));
}

TEST(RepositoryFacts, ValuesOfUnplannedQueriesAreEmpty) {
    NativeRuleContext context;
    context.repository_facts[repository_fact_key("is_file", "app/x.py", "")] = {"true"};
    EXPECT_EQ(repository_fact_values(context, "is_file", "app/x.py", ""), std::vector{"true"s});
    EXPECT_TRUE(repository_fact_values(context, "is_file", "app/y.py", "").empty());
    EXPECT_TRUE(repository_fact_values(context, "exists", "app/x.py", "").empty());
}

}  // namespace
}  // namespace quorv::native
