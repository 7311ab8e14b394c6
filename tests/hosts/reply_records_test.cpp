/*
 * Turns JSON texts into values and checks how the web, Rust and repository reply readers accept or
 * refuse them. A record may come as an object with named fields or as an array in field order, and
 * both forms run through the same tables. Accepted replies are cut down to a short summary, while
 * refused ones must give the exact problem text. The repository reply has two members more than
 * the other two: a count of applied exceptions and optional cache figures.
 */
#include <string>

#include <gtest/gtest.h>

#include "hosts/reply_records.hpp"

namespace quorv::hosts {
namespace {

namespace json = support::json;

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
// function that returns one. After a failed parse the caller gets a default value instead of a
// dereferenced error.
json::Value value_of(const char* text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

TEST(ReplyRecordsTest, WebAndRustRepliesReadTheirFiveFields) {
    struct Case {
        const char* payload;
        const char* outcome;  // "ok <findings> <cacheable>" or the problem
    };
    // A finding may leave out `line`, but a fraction such as 1.5 is refused there. Its severity
    // can be the plain string `warning` or an object with one key, as in `{"blocking":null}`, and
    // the names are case-sensitive. An array of six elements and one of four fail with different
    // messages, and only the short one names the record. Unknown fields are refused both in the
    // reply and in a dependency.
    const Case cases[] = {
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true})", "ok 0 true"},
        {R"([[],[],[],[],false])", "ok 0 false"},
        {R"({"findings":[{"code":"XA1","path":"a.ts","message":"m","severity":{"blocking":null}}],"blocking_codes":["XA1"],"warning_codes":[],"dependencies":[["a.ts","tree_glob","*.ts","a.ts"]],"cacheable":false})",
         "ok 1 false"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[]})", "missing field `cacheable`"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true,"applied_exceptions":0})",
         "unknown field `applied_exceptions`, expected one of `findings`, `blocking_codes`, `warning_codes`, "
         "`dependencies`, `cacheable`"},
        {R"([[],[],[],[],false,0])", "invalid length 6, expected fewer elements in array"},
        {R"([[],[],[],[]])", "invalid length 4, expected struct WebCustomRuleResponse with 5 elements"},
        {R"({"findings":{},"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true})",
         "invalid type: map, expected a sequence"},
        {R"({"findings":[],"blocking_codes":["XAB001",7],"warning_codes":[],"dependencies":[],"cacheable":true})",
         "invalid type: integer `7`, expected a string"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[{"requester":"a","kind":"k","query":"q","answer":"a","scope":1}],"cacheable":true})",
         "unknown field `scope`, expected one of `requester`, `kind`, `query`, `answer`"},
        {R"({"findings":[{"code":"XA1","path":"a.ts","message":"m","severity":"Warning"}],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true})",
         "unknown variant `Warning`, expected `blocking` or `warning`"},
        {R"({"findings":[{"code":"XA1","path":"a.ts","line":1.5,"message":"m","severity":"warning"}],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"(7)", "invalid type: integer `7`, expected struct WebCustomRuleResponse"},
    };
    for (const Case& c : cases) {
        auto reply = deserialize_web_rule_response_value(value_of(c.payload));
        // The findings count and the cacheable flag are enough to tell the accepted cases apart.
        const std::string outcome =
            reply ? "ok " + std::to_string(reply->findings.size()) + (reply->cacheable ? " true" : " false")
                  : reply.error();
        EXPECT_EQ(outcome, c.outcome) << c.payload;
    }
    // The same four-element array as in the web table, so the record name in the message is what
    // shows that the Rust reader was used.
    auto rust = deserialize_rust_rule_response_value(value_of("[[],[],[],[]]"));
    // Stops the test here if the reply was accepted, since there would be no error to read on the
    // next line.
    ASSERT_FALSE(rust);
    EXPECT_EQ(rust.error(), "invalid length 4, expected struct RustCustomRuleResponse with 5 elements");
}

TEST(ReplyRecordsTest, RepositoryRepliesAddExceptionsAndCache) {
    struct Case {
        const char* payload;
        const char* outcome;  // "ok <applied> <cache hits or ->" or the problem
    };
    // `cache` may be missing or null in an object, and both print as `-`. The array form has no
    // such freedom: six elements are refused, and the seventh must be there even if it is null.
    // The cache object lets the unknown key `extra` pass, whereas a dependency refuses `scope`.
    // Dependencies have `target` as their second field here, so the four-element form that suits a
    // web reply is one short. The exception count is unsigned, hence the refusal of -1.
    const Case cases[] = {
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true,"applied_exceptions":3})",
         "ok 3 -"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true,"applied_exceptions":0,"cache":null})",
         "ok 0 -"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true,"applied_exceptions":0,"cache":{"hits":1,"misses":0,"invalidations":0,"writes":1,"non_cacheable":0,"extra":true}})",
         "ok 0 1"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true,"applied_exceptions":0,"cache":{"hits":1,"misses":0,"invalidations":0,"non_cacheable":0}})",
         "missing field `writes`"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[],"cacheable":true,"applied_exceptions":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[["r","t","k","q"]],"cacheable":true,"applied_exceptions":0})",
         "invalid length 4, expected struct RepositoryCustomDependency with 5 elements"},
        {R"({"findings":[],"blocking_codes":[],"warning_codes":[],"dependencies":[{"requester":"r","kind":"k","query":"q","answer":"a","scope":"s"}],"cacheable":true,"applied_exceptions":0})",
         "unknown field `scope`, expected one of `requester`, `target`, `kind`, `query`, `answer`"},
        {R"([[],[],[],[],true,0])", "invalid length 6, expected struct RepositoryCustomRuleResponse with 7 elements"},
        {R"([[],[],[],[],true,0,null])", "ok 0 -"},
    };
    for (const Case& c : cases) {
        auto reply = deserialize_repository_rule_response_value(value_of(c.payload));
        // The dash keeps a reply without cache figures distinct from one whose hits are zero.
        const std::string outcome = reply ? "ok " + std::to_string(reply->applied_exceptions) + " " +
                                                (reply->cache ? std::to_string(reply->cache->hits) : std::string("-"))
                                          : reply.error();
        EXPECT_EQ(outcome, c.outcome) << c.payload;
    }
}

}  // namespace
}  // namespace quorv::hosts
