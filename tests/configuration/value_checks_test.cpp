/*
 * Parses small config texts into tables and checks what the value checks accept and the exact
 * error text they return. A refusal comes back as an error value, so the tests read error() for a
 * refusal and use the result as a boolean for success.
 */
#include "configuration/value_checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing::ElementsAre;
using testing_support::parse_table;

TEST(CheckAllowedKeys, SortsAndJoinsUnknownKeys) {
    const auto table = parse_table("skip = 1\nanalyzer = 2\nroots = 3\nZed = 4");
    // Sorting goes by character code, so the capital Z puts Zed before analyzer although it stands
    // last in the table.
    EXPECT_EQ(check_allowed_keys(table, {"roots"}, "").error(), "Unknown config key(s): Zed, analyzer, skip.");
    EXPECT_EQ(check_allowed_keys(table, {"roots", "Zed"}, "cache").error(),
              "Unknown cache config key(s): analyzer, skip.");
    EXPECT_TRUE(check_allowed_keys(table, {"roots", "Zed", "analyzer", "skip"}, "x"));
}

TEST(ParseStringList, KeepsOrderAndBlanks) {
    const auto table = parse_table("a = [\"x\", \" \", \"x\"]\nb = \"x\"\nc = [\"\"]\nd = [1]");
    auto list = parse_string_list(table.get("a"), "tests");
    ASSERT_TRUE(list);
    EXPECT_THAT(*list, ElementsAre("x", " ", "x"));
    EXPECT_EQ(parse_string_list(table.get("b"), "tests").error(), "Config key tests must be a list of strings.");
    // A null value gets the same message as a value of the wrong type; it is not read as an empty
    // list.
    EXPECT_EQ(parse_string_list(nullptr, "roots").error(), "Config key roots must be a list of strings.");
    // An empty item and a non-string item share one message, while the single blank in a passes.
    EXPECT_EQ(parse_string_list(table.get("c"), "tests").error(), "Config key tests must contain non-empty strings.");
    EXPECT_EQ(parse_string_list(table.get("d"), "tests").error(), "Config key tests must contain non-empty strings.");
}

TEST(ParseCacheSettings, ChecksBooleansOfACacheTable) {
    EXPECT_TRUE(parse_cache_settings(parse_table("cache = true")));
    EXPECT_TRUE(parse_cache_settings(parse_table("cache = { enabled = false, require_cacheable = true }")));
    EXPECT_EQ(parse_cache_settings(parse_table("cache = { enabled = \"no\" }")).error(),
              "Config key cache.enabled must be a boolean.");
    EXPECT_EQ(parse_cache_settings(parse_table("cache = { require_cacheable = 1 }")).error(),
              "Config key cache.require_cacheable must be a boolean.");
}

}  // namespace
}  // namespace quorv::configuration
