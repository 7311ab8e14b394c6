/*
 * Checks the helpers that turn project configuration into path aliases: lexical path handling,
 * alias matching and ordering, JSON with comments, and the scan of a Svelte config's source text.
 * The parsers return either a value or an error, and the tests compare the full message, since
 * that text is part of the expected behaviour. A scan's result is later merged into the resolution
 * config, where aliases must end up in precedence order. No case needs a file on disk, as the
 * paths and texts are given inline.
 */
#include <gtest/gtest.h>

#include "web_rules/project/svelte_config_aliases.hpp"
#include "web_rules/project/typescript_config_paths.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace {

// A ".." that has nothing left to remove is dropped, for relative paths as well. In "a/../../b"
// the first ".." removes "a", the second finds nothing, and "b" remains.
TEST(WebPaths, NormalizesWithoutClimbingAboveTheStart) {
    const std::pair<const char*, const char*> cases[] = {
        {"/proj/./src/../lib", "/proj/lib"},
        {"/..", "/"},
        {"../x", "x"},
        {"", ""},
        {"a/../../b", "b"},
        {"a/b/", "a/b"},
        {"/a/../..", "/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(normalize_path_lexically(path).string(), expected) << path;
}

// Lexical, by whole names; texts the plain shortcut leaves to the
// component walk ("." names, a "\\", a trailing "/") get the same answers.
TEST(WebPaths, LiesWithinComparesWholeNames) {
    struct Case {
        const char* path;
        const char* base;
        bool within;
    };
    // A plain text prefix test would wrongly accept "/project/a.ts" and "/proj/../x" as lying
    // within "/proj". A path lies within itself, and a trailing slash on either side makes no
    // difference.
    const Case cases[] = {
        {"/proj/src/a.ts", "/proj", true},      {"/proj", "/proj", true},       {"/project/a.ts", "/proj", false},
        {"/other/a.ts", "/proj", false},        {"/proj/./src", "/proj", true}, {"/proj/src/", "/proj/src", true},
        {"/proj/a\\b.ts", "/proj", true},       {"/proj/../x", "/proj", false}, {"/a.ts", "/", true},
        {"/proj/src/a.ts", "/proj/src/", true},
    };
    for (const Case& c : cases) EXPECT_EQ(lies_within(c.path, c.base), c.within) << c.path << " in " << c.base;
}

TEST(WebPaths, MatchesAliasPatternsWithOneWildcard) {
    struct Case {
        const char* pattern;
        const char* specifier;
        // The text the wildcard stood for. It is empty when the wildcard covers nothing or the
        // pattern has none, and std::nullopt when there is no match, so the two must not be
        // merged.
        std::optional<std::string> matched;
    };
    // Only the first "*" is a wildcard. In "a*b*c" the prefix is "a" and the suffix is the literal
    // "b*c", so "a1b*c" gives "1" and "a1b2c" does not match. "ab*ba" needs at least four
    // characters, which is why "aba" fails although it starts with "ab" and ends with "ba".
    const Case cases[] = {
        {"$lib/*", "$lib/utils/a", "utils/a"},
        {"$lib/*", "$lib/", ""},
        {"$lib/*", "$lib", std::nullopt},
        {"*.svg", "x.svg", "x"},
        {"a*b*c", "a1b*c", "1"},
        {"a*b*c", "a1b2c", std::nullopt},
        {"$lib", "$lib", ""},
        {"$lib", "$lib/x", std::nullopt},
        // Prefix and suffix may not overlap.
        {"ab*ba", "aba", std::nullopt},
    };
    for (const Case& item : cases)
        EXPECT_EQ(match_path_pattern(item.pattern, item.specifier), item.matched)
            << item.pattern << " " << item.specifier;
}

TEST(WebPaths, OrdersAliasesByPrecedence) {
    std::vector<PathAlias> aliases{{"*", {}}, {"$lib/*", {}}, {"$lib", {}}, {"$lib/components/*", {}}, {"#a", {}}};
    sort_path_aliases(aliases);
    std::vector<std::string> patterns;
    for (const PathAlias& alias : aliases) patterns.push_back(alias.pattern);
    EXPECT_EQ(patterns, (std::vector<std::string>{"#a", "$lib", "$lib/components/*", "$lib/*", "*"}));
}

TEST(JsoncConfig, BlanksCommentsAndTrailingCommasOnly) {
    struct Case {
        const char* text;
        std::string outcome;  // the keys, or the message
    };
    const Case cases[] = {
        {"// lead\n{ /* a */ \"a\": 1 } // tail", "a"},
        {"{\"url\": \"http://x/*y*/\", \"b\": [1, 2,],}", "url,b"},
        {"{\"a\": 1 /**/}", "a"},
        {"{\r\n// c\r\n\"a\": 1}", "a"},
        {"{\n\n/* never closed", "Could not parse TypeScript config t.json: unterminated block comment at line 3."},
        {"/*", "Could not parse TypeScript config t.json: unterminated block comment at line 1."},
        {"[1]", "TypeScript config t.json must contain a JSON object."},
        {"{\"a\": 1},  ", "Could not parse TypeScript config t.json: trailing characters at line 1 column 9"},
    };
    for (const Case& item : cases) {
        auto parsed = parse_jsonc_config(item.text, "t.json");
        std::string outcome;
        if (parsed) {
            // Joins the keys in member order, so one string shows both which members survived and
            // their order.
            for (const auto& member : parsed->members()) outcome += (outcome.empty() ? "" : ",") + member.key;
        } else {
            outcome = parsed.error();
        }
        EXPECT_EQ(outcome, item.outcome) << item.text;
    }
}

TEST(SvelteConfigAliases, ReadsLiteralEntriesAndNotesDynamicOnes) {
    using Aliases = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* text;
        SvelteAliasScan scan;
    };
    // A scan holds the literal aliases, the names whose values are not plain literals, and a flag
    // for alias sets that cannot be listed, such as a spread or a variable. A template without
    // "${" counts as a literal. The object given for "$x" must be skipped whole, or its inner "c"
    // would be taken for an alias. A shorthand "alias" or a "kit" that is no object literal leaves
    // the scan empty, with the flag unset.
    const Case cases[] = {
        {"export default { kit: { alias: { $components: 'src/components', $utils: \"src/utils\" } } };",
         {Aliases{{"$components", "src/components"}, {"$utils", "src/utils"}}, {}, false}},
        {"const config = { kit: { alias: { $lib2: path.resolve('src/lib2') } } }; export default config;",
         {{}, {"$lib2"}, false}},
        {"x = { kit: { alias: { ...shared, $x: 'src/x' } } }", {Aliases{{"$x", "src/x"}}, {}, true}},
        {"x = { kit: { alias } }", {}},
        {"x = { kit: { alias: aliases } }", {{}, {}, true}},
        {"x = { kit: { alias: { $x: { a: 'b', c: 'd' }, $y: 'src/y' } } }", {Aliases{{"$y", "src/y"}}, {"$x"}, false}},
        {"x = { kit: { alias: { $a: `src/${dir}`, $b: `src/b` } } }", {Aliases{{"$b", "src/b"}}, {"$a"}, false}},
        {"x = { kit: config.kit }", {}},
        {"// kit: { alias: { $a: 'a' } }\nx = { 'kit': { \"alias\": { $s: '/*' } } }",
         {Aliases{{"$s", "/*"}}, {}, false}},
        {"x = { kit: { alias: { $a: 'a\\'b' } } }", {Aliases{{"$a", "a'b"}}, {}, false}},
    };
    for (const Case& item : cases) {
        auto scan = read_svelte_config_aliases(item.text, "svelte.config.js");
        ASSERT_TRUE(scan) << item.text << ": " << scan.error();
        EXPECT_EQ(*scan, item.scan) << item.text;
    }
}

TEST(SvelteConfigAliases, FailsOnTextItCannotTokenize) {
    // A newline ends a quoted string, so the first text is unterminated even though more input
    // follows the quote. The third text has valid tokens and fails later, when the braces do not
    // close; its message carries no file name.
    const std::pair<const char*, const char*> cases[] = {
        {"x = '\n", "Could not parse Svelte config svelte.config.js: unterminated string literal."},
        {"/* x", "Could not parse Svelte config svelte.config.js: unterminated block comment."},
        {"x = { kit: { alias: {} ", "Svelte config contains an unterminated object literal."},
        {"x = '\xff'", "Could not parse Svelte config svelte.config.js: source is not valid UTF-8."},
    };
    for (const auto& [text, message] : cases) {
        auto scan = read_svelte_config_aliases(text, "svelte.config.js");
        ASSERT_FALSE(scan) << text;
        EXPECT_EQ(scan.error(), message);
    }
}

TEST(SvelteConfigAliases, ReplacesAliasesOfTheSameNameFromAnyConfiguration) {
    WebResolutionConfig config;
    config.path_aliases = {{"$lib", {"/t/elsewhere"}}, {"$lib/*", {"/t/elsewhere/*"}}, {"#x", {"/t/x"}}};
    SvelteAliasScan scan{{{"$lib", "src/mylib"}}, {"$dyn"}, true};
    apply_svelte_aliases(config, scan, "/t", "web/svelte.config.js");
    ASSERT_EQ(config.path_aliases.size(), 3u);
    EXPECT_EQ(config.path_aliases[1], (PathAlias{"$lib", {"/t/src/mylib"}}));
    EXPECT_EQ(config.path_aliases[2], (PathAlias{"$lib/*", {"/t/src/mylib/*"}}));
    EXPECT_EQ(config.dynamic_aliases, (std::vector<DynamicAlias>{{"$dyn", "web/svelte.config.js"}}));
    // Set because the scan's flag is true: some aliases could not be listed, and this names the
    // config they belong to.
    EXPECT_EQ(config.dynamic_alias_config, "web/svelte.config.js");
}

}  // namespace
}  // namespace quorv::web_rules
