/*
 * Checks the JSON text of the structured check payload in both directions. A payload built in
 * memory is written, probed for field order, nulls and escaping, then read back and compared
 * whole. Literal records go from text to payload and back to identical text, which ties reader and
 * writer to one format. A table of odd inputs then fixes which deviations the reader accepts and
 * how its errors begin.
 */
#include <string>

#include <gtest/gtest.h>

#include "check/repository/structured_check_cache.hpp"

namespace quorv::check {
namespace {

// Uses values that are easy to lose in a round trip: a non-ASCII path, column 0, absent optionals,
// and quotes and a newline in the facts. A field left at its default would compare equal even if
// the reader dropped it, so a new field needs a distinct value here.
StructuredCachePayload sample_payload() {
    model::CheckResult result;
    result.faults.push_back({"QFA101", std::nullopt, "app/ä.py", 1, 0, "message", std::nullopt, false});
    result.cacheable = true;
    support::json::Object facts;
    facts.set("schema_version", "python-repository-facts-v3");
    facts.set("note", "naïve \"quoted\"\n");
    RepositoryTargetPayload target{"app", model::Analyzer::Python, "app", {"src/billing"}, std::move(facts), {}};
    target.subjects.push_back({"src/a.py", "root", "src", {"a.py"}, std::nullopt, std::nullopt, {}});
    // Lies under src/billing, so the ownership-relative parts drop that directory and keep b.py.
    // The subject before it has no ownership root and leaves both optionals empty.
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
    // The sample sets no analyzer on the result; the default is written as python.
    EXPECT_TRUE(text.starts_with("{\"results\":[{\"analyzer\":\"python\""));
    // Absent optionals are written as null, not left out.
    EXPECT_NE(text.find("\"ownership_root\":null,\"ownership_root_declaration\":null"), std::string::npos);
    EXPECT_NE(text.find("naïve \\\"quoted\\\"\\n"), std::string::npos);
    auto read = deserialize_structured_cache_payload(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, payload);
}

// Records stored by earlier runs: each reads back and is written again byte
// for byte, so an old cache replays instead of missing.
TEST(StructuredCachePayloadTest, StoredRecordsRewriteToTheSameBytes) {
    const char* const stored[] = {
        R"({"results":[],"repository_targets":[]})",
        R"({"results":[{"analyzer":"typescript","faults":[{"code":"QPTS101","alias_of":"QFA101","path":"src/ä.ts",)"
        R"("line":3,"column":7,"message":"m \"q\"\n","remediation":"r","warning":false}],"warnings":[{"code":)"
        R"("QFS201","alias_of":null,"path":"a.py","line":null,"column":null,"message":"w","remediation":null,)"
        R"("warning":true}],"selected":12,"excluded":1,"applied_exceptions":2,"threshold_uses":[{"repository_path":)"
        R"("a.py","threshold":"max_lines","override_order":1,"matched_pattern":"*.py","reason":"why",)"
        R"("effective_value":400}],"cacheable":true},{"analyzer":"rust","faults":[],"warnings":[],"selected":0,)"
        R"("excluded":0,"applied_exceptions":0,"threshold_uses":[],"cacheable":null}],"repository_targets":[{"name":)"
        R"("app","analyzer":"python","root":"app","ownership_roots":["src/billing"],"facts":{"schema_version":)"
        R"("python-repository-facts-v3","files":[{"path":"a.py","n":[1,-2,true,null]}],"note":"na\u0000ve"},)"
        R"("subjects":[{"path":"src/a.py","scope":"root","scope_root":"src","relative_parts":["a.py"],)"
        R"("ownership_root":null,"ownership_root_declaration":null,"ownership_relative_parts":[]},{"path":)"
        R"("src/billing/b.py","scope":"root","scope_root":"src","relative_parts":["billing","b.py"],)"
        R"j("ownership_root":"src/billing","ownership_root_declaration":"ownership_roots[0] (src/*)",)j"
        R"("ownership_relative_parts":["b.py"]}]}]})",
    };
    for (const std::string text : stored) {
        auto read = deserialize_structured_cache_payload(text);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(serialize_structured_cache_payload(*read), text);
    }
}

TEST(StructuredCachePayloadTest, ReadingIsStrictWhereTheRecordsAreStrict) {
    // Stops inside the first target object, after facts; the cases using it add subjects, close
    // the target and the list, and supply results.
    const std::string target_prefix =
        R"({"repository_targets":[{"name":"app","analyzer":"rust","root":".","ownership_roots":[],"facts":null,)";
    struct Case {
        const char* name;
        std::string text;
        // Empty: the text reads.
        std::string error_start;
    };
    // Leniency depends on the level: an extra key passes at the top and in a subject but fails in
    // a target. The subjects also omit ownership_root and its declaration, which is accepted,
    // while an absent path is an error.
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
