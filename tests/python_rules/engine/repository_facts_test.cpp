/*
 * Pins the string keys under which answers to repository queries are kept in a rule context, and
 * the lookup that reads them back. A key joins the wire name of the query kind and two arguments
 * with NUL bytes, so the code that stores a fact and the code that asks for it must build the same
 * string. A query with no stored answer reads as an empty list, not as an error.
 */
#include "python_rules/engine/repository_facts.hpp"

#include <string>

#include <gtest/gtest.h>

#include "python_rules/engine/rule_context.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

TEST(RepositoryFacts, KeysKeepBothSeparators) {
    // The s suffix keeps the embedded NULs; a plain literal would end at the first one and compare
    // as just "exists".
    EXPECT_EQ(repository_fact_key(RepositoryQuery{RepositoryQueryKind::Exists, "", ""}), "exists\0\0"s);
    EXPECT_EQ(repository_fact_key(RepositoryQueryKind::Glob, "app", "*.py\0true"s), "glob\0app\0*.py\0true"s);
    // Joined without a separator, both argument pairs would give "abc" and share one fact.
    EXPECT_NE(repository_fact_key(RepositoryQueryKind::IsFile, "ab", "c"),
              repository_fact_key(RepositoryQueryKind::IsFile, "a", "bc"));
}

TEST(RepositoryFacts, EveryKindHasItsWireName) {
    using Kind = RepositoryQueryKind;
    const std::vector<std::pair<Kind, std::string_view>> names{
        {Kind::Exists, "exists"},
        {Kind::IsFile, "is_file"},
        {Kind::IsDir, "is_dir"},
        {Kind::Glob, "glob"},
        {Kind::DirectoryEntries, "directory_entries"},
        {Kind::PythonAnchor, "python_anchor"},
        {Kind::PackageAnchor, "package_anchor"},
        {Kind::PublicFacade, "public_facade"},
        {Kind::ModuleFunction, "module_function"},
        {Kind::Dataclasses, "dataclasses"},
        {Kind::CustomRuleCoverage, "custom_rule_coverage"},
    };
    for (const auto& [kind, name] : names) EXPECT_EQ(repository_query_kind_name(kind), name);
}

TEST(RepositoryFacts, ValuesOfUnplannedQueriesAreEmpty) {
    NativeRuleContext context;
    context.repository_facts[repository_fact_key(RepositoryQueryKind::IsFile, "app/x.py", "")] = {"true"};
    EXPECT_EQ(repository_fact_values(context, RepositoryQueryKind::IsFile, "app/x.py", ""), std::vector{"true"s});
    EXPECT_TRUE(repository_fact_values(context, RepositoryQueryKind::IsFile, "app/y.py", "").empty());
    // The path is stored, but under is_file; the kind is part of the key, so an exists query
    // misses it.
    EXPECT_TRUE(repository_fact_values(context, RepositoryQueryKind::Exists, "app/x.py", "").empty());
}

}  // namespace
}  // namespace quorv::python_rules
