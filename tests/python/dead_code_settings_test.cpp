/*
 * Checks how a JSON table becomes a DeadCodeConfig, both for accepted input and for the exact
 * wording of each rejection. The tests hand JSON text to parse_text, which parses it and passes
 * the resulting value on to parse_dead_code_config. Success is judged on the config's fields,
 * failure on the error string, so rewording a message in the parser means changing the matching
 * row here.
 */
#include "python/dead_code_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorv::python {
namespace {

using support::json::Value;

// Rows must hold well-formed JSON: a JSON syntax error is a failed expectation here, not a config
// error. The parsed value is local and ends with the call, so callers can rely only on what the
// result itself owns.
support::Result<DeadCodeConfig> parse_text(const char* json) {
    auto value = support::json::parse(json);
    EXPECT_TRUE(value) << json;
    return parse_dead_code_config(&*value);
}

TEST(ParseDeadCodeConfig, AbsentAndEmptyTablesAreDisabled) {
    // A null pointer, a JSON null and an empty table must all compare equal to a default-built
    // config.
    EXPECT_EQ(*parse_dead_code_config(nullptr), DeadCodeConfig{});
    Value null;
    EXPECT_EQ(*parse_dead_code_config(&null), DeadCodeConfig{});
    EXPECT_EQ(*parse_text("{}"), DeadCodeConfig{});
    // Enabling without a roots list is accepted, so roots is optional.
    EXPECT_TRUE(parse_text(R"({"enabled": true})")->enabled);
}

TEST(ParseDeadCodeConfig, KeepsRootsAsWritten) {
    auto config = parse_text(
        R"({"enabled": true, "roots": [{"modules": ["app.plugins.*"], "symbols": ["handle_*", "[a-c]?"], "reason": " loaded by name "}]})");
    ASSERT_TRUE(config) << config.error();
    ASSERT_EQ(config->roots.size(), 1u);
    EXPECT_EQ(config->roots[0].modules, std::vector<std::string>{"app.plugins.*"});
    EXPECT_EQ(config->roots[0].symbols, (std::vector<std::string>{"handle_*", "[a-c]?"}));
    // The surrounding spaces survive, although a reason of nothing but spaces is rejected in the
    // table below.
    EXPECT_EQ(config->roots[0].reason, " loaded by name ");
}

TEST(ParseDeadCodeConfig, ReportsTheFirstProblem) {
    struct Case {
        const char* json;
        const char* message;
    };
    // The raw strings leave escapes to the JSON parser: "app\\x" reaches the pattern check as
    // app\x with one backslash, which is refused just like the forward slash in app/plugins.
    const std::vector<Case> cases = {
        {R"("yes")", "Config key dead_code must be a table."},
        {R"({"enabled": true, "root": []})", "Unknown dead_code config key; expected enabled or roots."},
        {R"({"enabled": "yes"})", "dead_code.enabled must be a boolean."},
        {R"({"roots": {}})", "dead_code.roots must be an array of tables."},
        {R"({"roots": [1]})", "Each dead_code.roots entry must be a table."},
        // Keys are checked before a missing list.
        {R"({"roots": [{"owner": "x"}]})", "Unknown dead_code.roots key; expected modules, symbols and reason."},
        {R"({"roots": [{"symbols": ["x"], "reason": "r"}]})", "dead_code.roots.modules must be an array of patterns."},
        {R"({"roots": [{"modules": ["a"], "symbols": "x", "reason": "r"}]})",
         "dead_code.roots.symbols must be an array of patterns."},
        {R"({"roots": [{"modules": [1], "symbols": ["x"], "reason": "r"}]})",
         "dead_code.roots.modules must contain string patterns."},
        {R"({"roots": [{"modules": [], "symbols": ["x"], "reason": "r"}]})",
         "dead_code.roots.modules must be a non-empty array of patterns."},
        {R"({"roots": [{"modules": ["app/plugins"], "symbols": ["x"], "reason": "r"}]})",
         "dead_code.roots.modules must contain dotted module or symbol patterns, not file paths."},
        {R"({"roots": [{"modules": ["app\\x"], "symbols": ["x"], "reason": "r"}]})",
         "dead_code.roots.modules must contain dotted module or symbol patterns, not file paths."},
        {R"({"roots": [{"modules": ["  "], "symbols": ["x"], "reason": "r"}]})",
         "dead_code.roots.modules must contain dotted module or symbol patterns, not file paths."},
        {R"({"roots": [{"modules": ["a"], "symbols": ["[x"], "reason": "r"}]})",
         "Invalid dead_code.roots.symbols pattern: error parsing glob '[x': unclosed character class; missing ']'"},
        {R"({"roots": [{"modules": ["a"], "symbols": ["x"], "reason": "   "}]})",
         "dead_code.roots.reason must be a non-empty string."},
        {R"({"roots": [{"modules": ["a"], "symbols": ["x"]}]})", "dead_code.roots.reason must be a non-empty string."},
    };
    for (const auto& c : cases) {
        auto config = parse_text(c.json);
        // Stops at the first input that is wrongly accepted, because error() has meaning only
        // after a failed parse.
        ASSERT_FALSE(config) << c.json;
        EXPECT_EQ(config.error(), c.message) << c.json;
    }
}

}  // namespace
}  // namespace quorv::python
