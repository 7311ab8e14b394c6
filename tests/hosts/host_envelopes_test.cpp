/*
 * Pins how replies from hosts are parsed and how requests to them are written, without starting a
 * process. Tables of reply texts go through the deserializers, and each result is boiled down to
 * one line that is compared with the expected outcome. Errors lose their position on the way, so
 * the tables need not carry it. Rule host replies refuse unknown keys, while check and metadata
 * replies skip them. Requests must come out compact with sorted keys, so that equal content gives
 * equal bytes.
 */
#include <string>

#include <gtest/gtest.h>

#include "hosts/host_envelopes.hpp"

namespace quorv::hosts {
namespace {

namespace json = support::json;

// The error without its position, or "ok".
std::string problem(const std::string& error) {
    const std::size_t at = error.rfind(" at line ");
    return at == std::string::npos ? error : error.substr(0, at);
}

TEST(HostEnvelopesTest, RuleHostRepliesReadStrictly) {
    struct Case {
        const char* reply;
        const char* outcome;
    };
    // A reply may be an object or an array; the array fills protocol, runtime_version, error,
    // payload and messages in that order. Four elements are a length error, while a sixth is
    // reported as trailing characters. A null error or payload counts as absent. The protocol must
    // be a whole number in u32 range: 4294967296 is one too many, and 1.0 is refused although its
    // value is whole.
    const Case cases[] = {
        {R"({"protocol":1,"runtime_version":"0.24.0","payload":{"a":1},"messages":["m"]})",
         "1 0.24.0 error=- payload={\"a\":1} messages=1"},
        {R"({"protocol":1,"runtime_version":"0.24.0","messages":[]})", "1 0.24.0 error=- payload=- messages=0"},
        {R"({"protocol":1,"runtime_version":"0.24.0","error":null,"payload":null,"messages":[]})",
         "1 0.24.0 error=- payload=- messages=0"},
        {R"({"protocol":1,"runtime_version":"0.24.0","error":"boom","payload":{},"messages":[]})",
         "1 0.24.0 error=boom payload={} messages=0"},
        {"[1,\"0.24.0\",null,{\"findings\":[]},[]]", "1 0.24.0 error=- payload={\"findings\":[]} messages=0"},
        {"{\"protocol\":1,\"runtime_version\":\"0.24.0\",\"messages\":[]}\n", "1 0.24.0 error=- payload=- messages=0"},
        {R"({"protocol":1,"runtime_version":"0.24.0","payload":{},"messages":[],"extra":0})",
         "unknown field `extra`, expected one of `protocol`, `runtime_version`, `error`, `payload`, `messages`"},
        {R"([1,"0.24.0",null,{}])", "invalid length 4, expected struct RawCustomHostResponse with 5 elements"},
        {R"([1,"0.24.0",null,{},[],0])", "trailing characters"},
        {R"({"protocol":1,"runtime_version":"0.24.0","payload":{}})", "missing field `messages`"},
        {R"({"protocol":-1,"runtime_version":"0.24.0","messages":[]})", "invalid value: integer `-1`, expected u32"},
        {R"({"protocol":4294967296,"runtime_version":"0.24.0","messages":[]})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"protocol":"1","runtime_version":"0.24.0","messages":[]})", "invalid type: string \"1\", expected u32"},
        {R"({"protocol":1.0,"runtime_version":"0.24.0","messages":[]})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"protocol":1,"protocol":1,"runtime_version":"0.24.0","messages":[]})", "duplicate field `protocol`"},
        {R"({"protocol":1,"runtime_version":"0.24.0","messages":[7]})", "invalid type: integer `7`, expected a string"},
        {"\"reply\"", "invalid type: string \"reply\", expected struct RawCustomHostResponse"},
        {"", "EOF while parsing a value"},
        {"{\"protocol\":1,\"runtime_version\":\"0.24.0\",\"messages\":[]}\nprinted by a rule\n", "trailing characters"},
    };
    for (const Case& c : cases) {
        auto reply = deserialize_raw_host_response(c.reply);
        std::string outcome;
        if (reply) {
            // Absent fields are written as "-", which keeps a missing payload apart from an empty
            // one, shown as {}.
            outcome = std::to_string(reply->protocol) + " " + reply->runtime_version +
                      " error=" + reply->error.value_or("-") +
                      " payload=" + (reply->payload ? json::write_compact(*reply->payload) : "-") +
                      " messages=" + std::to_string(reply->messages.size());
        } else {
            // Checked before problem() cuts the position off, since the comparison below could no
            // longer notice that it was missing.
            EXPECT_NE(reply.error().find(" at line "), std::string::npos) << reply.error();
            outcome = problem(reply.error());
        }
        EXPECT_EQ(outcome, c.outcome) << c.reply;
    }
}

TEST(HostEnvelopesTest, AStrayLineIsPlacedAtItsStart) {
    auto reply =
        deserialize_raw_host_response("{\"protocol\":1,\"runtime_version\":\"0.24.0\",\"messages\":[]}\nnoise");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "trailing characters at line 2 column 1");
}

TEST(HostEnvelopesTest, CheckAndMetadataRepliesSkipUnknownKeys) {
    struct Case {
        const char* reply;
        const char* outcome;
    };
    // The first case carries an unknown key x and is still accepted. A null cache reads like a
    // missing one, but show_cache_stats is required. An array must have all seven elements, even
    // where the value is null.
    const Case cases[] = {
        {R"({"protocol":1,"package_version":"0.24.0","results":[],"messages":[],"show_cache_stats":false,"x":[1]})",
         "ok cache=-"},
        {R"({"protocol":1,"package_version":"0.24.0","results":[],"cache":null,"messages":[],"show_cache_stats":true})",
         "ok cache=-"},
        {R"({"protocol":1,"package_version":"0.24.0","results":[],"cache":{"hits":1,"misses":0,"invalidations":0,"writes":1,"non_cacheable":0},"messages":[],"show_cache_stats":true})",
         "ok cache=1"},
        {R"({"protocol":1,"package_version":"0.24.0","results":[],"messages":[]})", "missing field `show_cache_stats`"},
        {R"([1,"0.24.0",null,[],null,[]])", "invalid length 6, expected struct HostedCheckResponse with 7 elements"},
    };
    for (const Case& c : cases) {
        auto reply = deserialize_hosted_check_response(c.reply);
        // The hit count stands for the whole cache record, so "cache=1" shows that the record was
        // read.
        const std::string outcome =
            reply ? "ok cache=" + (reply->cache ? std::to_string(reply->cache->hits) : std::string("-"))
                  : problem(reply.error());
        EXPECT_EQ(outcome, c.outcome) << c.reply;
    }

    // Metadata replies also skip the unknown key, yet the array form stays strict: five elements
    // are refused where six are needed.
    auto metadata = deserialize_host_response(
        R"({"protocol":4,"package_version":"0.24.0","catalogue":[],"blocking":["X1"],"warnings":[],"ignored":[],"extra":{}})");
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->blocking, std::vector<std::string>{"X1"});
    auto short_array = deserialize_host_response(R"([4,"0.24.0",[],[],[]])");
    ASSERT_FALSE(short_array);
    EXPECT_EQ(problem(short_array.error()), "invalid length 5, expected struct HostResponse with 6 elements");
}

TEST(HostEnvelopesTest, RequestsAreCanonicalCompactJson) {
    // Only the payload is set below; the protocol and runtime version in the expected text are the
    // request's defaults.
    CustomHostRequest request;
    json::Object payload;
    // Keys are added in an order that is not alphabetical, so the expected text shows that they
    // are sorted and not kept as inserted.
    payload.set("targets", json::Array{json::Value(json::Object{})});
    payload.set("show_warnings", true);
    payload.set("cache_enabled", false);
    request.payload = json::Value(std::move(payload));
    auto encoded = encode_custom_host_request(request);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(
        encoded->joined(),
        R"({"payload":{"cache_enabled":false,"show_warnings":true,"targets":[{}]},"protocol":1,"runtime_version":"0.24.0"})");

    auto nested = json::parse(R"({"subjects":[{"path":"a.ts","facts":{"z":1,"a":"\u00e9"}}],"b":null})");
    ASSERT_TRUE(nested);
    request.payload = *nested;
    EXPECT_EQ(encode_custom_host_request(request)->joined(),
              "{\"payload\":{\"b\":null,\"subjects\":[{\"facts\":{\"a\":\"\xc3\xa9\",\"z\":1},\"path\":\"a.ts\"}]},"
              "\"protocol\":1,\"runtime_version\":\"0.24.0\"}");
}

}  // namespace
}  // namespace quorv::hosts
