#include <string>

#include <gtest/gtest.h>

#include "check/repository/structured_check_cache.hpp"

namespace quorv::check {
namespace {

StructuredCachePayload sample_payload() {
    model::CheckResult result;
    result.faults.push_back({"QFA101", std::nullopt, "app/ä.py", 1, 0, "message", std::nullopt, false});
    result.cacheable = true;
    support::json::Object facts;
    facts.set("schema_version", "python-repository-facts-v3");
    facts.set("note", "naïve \"quoted\"\n");
    RepositoryTargetPayload target{"app", model::Analyzer::Python, "app", {"src/billing"}, std::move(facts), {}};
    target.subjects.push_back({"src/a.py", "root", "src", {"a.py"}, std::nullopt, std::nullopt, {}});
    target.subjects.push_back({"src/billing/b.py",
                               "root",
                               "src",
                               {"billing", "b.py"},
                               "src/billing",
                               "ownership_roots[0] (src/*)",
                               {"b.py"}});
    return {{result}, {target}};
}

TEST(StructuredCachePayloadTest, WrittenInFieldOrderAndReadBack) {
    const StructuredCachePayload payload = sample_payload();
    const std::string text = serialize_structured_cache_payload(payload);
    EXPECT_TRUE(text.starts_with("{\"results\":[{\"analyzer\":\"python\""));
    EXPECT_NE(text.find("\"ownership_root\":null,\"ownership_root_declaration\":null"), std::string::npos);
    EXPECT_NE(text.find("naïve \\\"quoted\\\"\\n"), std::string::npos);
    auto read = deserialize_structured_cache_payload(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, payload);
}

TEST(StructuredCachePayloadTest, ReadingIsStrictWhereTheRecordsAreStrict) {
    const std::string target_prefix =
        R"({"repository_targets":[{"name":"app","analyzer":"rust","root":".","ownership_roots":[],"facts":null,)";
    struct Case {
        const char* name;
        std::string text;
        // Empty: the text reads.
        std::string error_start;
    };
    const Case cases[] = {
        {"keys in any order, extra top-level key", R"({"repository_targets":[],"extra":1,"results":[]})", ""},
        {"array form", R"([[],[]])", ""},
        {"array too short", R"([[]])", "invalid length 1, expected struct StructuredCachePayload with 2 elements"},
        {"missing key", R"({"results":[]})", "missing field `repository_targets`"},
        {"not a record", R"("x")", "invalid type: string \"x\", expected struct StructuredCachePayload"},
        {"extra key in a subject",
         target_prefix + R"("subjects":[{"path":"a.rs","scope":"root","scope_root":"src","relative_parts":[],)"
                         R"("ownership_relative_parts":[],"extra":true}]}],"results":[]})",
         ""},
        {"subject without a path",
         target_prefix + R"("subjects":[{"scope":"root","scope_root":"src","relative_parts":[],)"
                         R"("ownership_relative_parts":[]}]}],"results":[]})",
         "missing field `path`"},
        {"extra key in a target", target_prefix + R"("subjects":[],"extra":1}],"results":[]})",
         "unknown field `extra`, expected one of `name`, `analyzer`, `root`, `ownership_roots`, `facts`, `subjects`"},
        {"trailing text", R"({"results":[],"repository_targets":[]} x)", "trailing characters"},
    };
    for (const Case& c : cases) {
        auto read = deserialize_structured_cache_payload(c.text);
        if (c.error_start.empty()) {
            EXPECT_TRUE(read) << c.name << ": " << read.error();
        } else {
            ASSERT_FALSE(read) << c.name;
            EXPECT_TRUE(read.error().starts_with(c.error_start)) << c.name << ": " << read.error();
        }
    }
}

}  // namespace
}  // namespace quorv::check
