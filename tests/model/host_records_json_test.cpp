/*
 * Checks how findings and cache counters are read from JSON values that are already parsed. Each
 * record may be an object or an array in field order, and a failure is a message without a
 * position, because a parsed value no longer has one. The counters are also read straight from
 * text through a cursor, and both routes must agree. Findings refuse unknown keys, whereas cache
 * counters skip them.
 */
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model/cache_stats_json.hpp"
#include "model/finding_json.hpp"
#include "support/json.hpp"

namespace quorv::model {
namespace {

namespace json = support::json;

json::Value value_of(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    // The ASSERT macros cannot be used in a function that returns a value, so a bad text is
    // reported above and an empty value lets the test go on.
    return value ? *value : json::Value();
}

TEST(FindingJsonTest, ReadsBothFormsAndNamesEachProblem) {
    struct Case {
        const char* text;
        const char* outcome;  // "ok" or the error
    };
    const Case cases[] = {
        {R"({"code":"X1","path":"a.py","message":"m","severity":"warning"})", "ok"},
        {R"(["X1","a.py",3,null,null,"m",null,"blocking"])", "ok"},
        {R"(["X1","a.py",4294967295,null,null,"m",null,"blocking"])", "ok"},
        {R"({"code":"X1","path":"a.py","message":"m","severity":"warning","rule":"r"})",
         "unknown field `rule`, expected one of `code`, `path`, `line`, `column`, `symbol`, `message`, `remediation`, "
         "`severity`"},
        {R"(["X1","a.py",3,null,null,"m","blocking"])", "invalid length 7, expected struct Finding with 8 elements"},
        {R"(["X1","a.py",3,null,null,"m",null,"blocking",1])", "invalid length 9, expected fewer elements in array"},
        {R"({"code":"X1","path":"a.py","line":-1,"message":"m","severity":"warning"})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"code":"X1","path":"a.py","line":4294967296,"message":"m","severity":"warning"})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"code":"X1","path":"a.py","message":"m","severity":"error"})",
         "unknown variant `error`, expected `blocking` or `warning`"},
        {R"({"code":"X1","path":"a.py","message":"m","severity":{"blocking":1}})",
         "invalid type: integer `1`, expected unit"},
        {R"({"code":"X1","path":"a.py","message":"m","severity":["blocking"]})",
         "invalid type: sequence, expected string or map"},
        {R"({"code":"X1","path":"a.py","message":"m"})", "missing field `severity`"},
        {R"({"code":1,"path":"a.py","message":"m","severity":"warning"})",
         "invalid type: integer `1`, expected a string"},
        {R"("X1")", "invalid type: string \"X1\", expected struct Finding"},
    };
    for (const Case& c : cases) {
        auto finding = deserialize_finding_value(value_of(c.text));
        EXPECT_EQ(finding ? "ok" : finding.error(), std::string(c.outcome)) << c.text;
    }
}

TEST(FindingJsonTest, OptionalFieldsStayAbsent) {
    // Uses the map form of the severity, which must give the same value as the plain name.
    auto warning =
        deserialize_finding_value(value_of(R"({"code":"X1","path":"a.py","message":"m","severity":{"warning":null}})"));
    ASSERT_TRUE(warning) << warning.error();
    EXPECT_EQ(*warning, (Finding{"X1", "a.py", std::nullopt, std::nullopt, std::nullopt, "m", std::nullopt,
                                 FindingSeverity::Warning}));

    auto blocking = deserialize_finding_value(value_of(R"(["X1","a.py",3,null,null,"m",null,"blocking"])"));
    ASSERT_TRUE(blocking) << blocking.error();
    EXPECT_EQ(blocking->line, 3u);
    EXPECT_FALSE(blocking->column);
    EXPECT_EQ(blocking->severity, FindingSeverity::Blocking);
}

TEST(FindingJsonTest, TheFirstFailingElementFailsTheList) {
    // The second entry lacks path, message and severity, and the error names the first of them in
    // field order. The good first entry is not returned on its own.
    auto list = visit_finding_list(value_of(R"([["X1","a",1,1,null,"m",null,"warning"],{"code":"X2"}])").as_array());
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "missing field `path`");
}

TEST(CacheStatsJsonTest, ReadsBothFormsSkippingUnknownKeys) {
    struct Case {
        const char* text;
        const char* outcome;
    };
    // All five counters are required in both forms, and neither a negative number nor a fraction
    // is accepted.
    const Case cases[] = {
        {R"({"hits":1,"misses":2,"invalidations":3,"writes":4,"non_cacheable":5,"extra":[1]})", "1 2 3 4 5"},
        {"[1,2,3,4,5]", "1 2 3 4 5"},
        {R"({"hits":1,"misses":2,"invalidations":3,"writes":4})", "missing field `non_cacheable`"},
        {"[1,2,3,4]", "invalid length 4, expected struct CheckCacheStats with 5 elements"},
        {"[1,2,3,4,5,6]", "invalid length 6, expected fewer elements in array"},
        {"[1,2,-3,4,5]", "invalid value: integer `-3`, expected u64"},
        {"[1,2,3.5,4,5]", "invalid type: floating point `3.5`, expected u64"},
        {"true", "invalid type: boolean `true`, expected struct CheckCacheStats"},
    };
    for (const Case& c : cases) {
        auto stats = deserialize_cache_stats_value(value_of(c.text));
        std::string outcome = stats ? fmt::format("{} {} {} {} {}", stats->hits, stats->misses, stats->invalidations,
                                                  stats->writes, stats->non_cacheable)
                                    : stats.error();
        EXPECT_EQ(outcome, c.outcome) << c.text;

        // The text reader agrees, adding the position.
        json::Cursor cursor(c.text);
        auto from_text = deserialize_cache_stats(cursor);
        // Stops here if the two readers disagree, since the branches below dereference the value
        // or the error according to the other reader's outcome.
        ASSERT_EQ(from_text.has_value(), stats.has_value()) << c.text;
        if (stats) {
            EXPECT_EQ(*from_text, *stats);
        } else {
            // The column differs from case to case, so only the text before it is compared.
            EXPECT_TRUE(from_text.error().starts_with(stats.error() + " at line 1 column ")) << from_text.error();
        }
    }
}

TEST(CacheStatsJsonTest, NullIsAbsentAndTheLineNamesEveryCounter) {
    auto absent = deserialize_optional_cache_stats(json::Value(nullptr));
    ASSERT_TRUE(absent);
    // Two layers are checked: the read itself succeeded, and the optional inside it is empty.
    EXPECT_FALSE(*absent);
    EXPECT_EQ(cache_stats_line(CheckCacheStats{7, 0, 0, 0, 3}),
              "Cache: hits=7 misses=0 invalidations=0 writes=0 non_cacheable=3");
}

}  // namespace
}  // namespace quorv::model
