/*
 * Checks the TOML text written for proposed targets, from single strings up to a whole
 * configuration file. Target blocks go through a renderer that picks the keys to write by analyzer
 * and rule pack, and the quoting tests parse its string forms again to prove that nothing is lost.
 * The last test runs the full path: detect a project on disk, render the proposal, save it and
 * load it as configuration.
 */
#include "configuration/render_toml.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "configuration/fixture.hpp"
#include "configuration/init_detection.hpp"
#include "configuration/loading.hpp"

namespace quorv::configuration {
namespace {

using model::Analyzer;
using testing::HasSubstr;
using testing::Not;
using testing_support::TempRepository;

// Builds a block with root "." and the single source root src; its tests, tooling and select lists
// stay empty unless a test sets them.
TargetBlock block(std::string name, Analyzer analyzer, std::vector<std::string> packs = {},
                  TestLayout layout = TestLayout::Mirrored) {
    return TargetBlock{std::move(name), ".", {"src"}, {}, {}, std::move(packs), {}, layout, analyzer};
}

std::string render(const std::vector<TargetBlock>& blocks) {
    auto text = render_configuration_toml(blocks);
    // An exception ends the test with the renderer's own message, where an empty string would pass
    // for valid output of no blocks.
    if (!text) throw std::runtime_error(text.error());
    return *text;
}

TEST(RenderConfigurationToml, SvelteKitBlockHasTheAliasThresholds) {
    const TargetBlock web = sveltekit_target_block("web", "web", {});
    // The thresholds table follows select without an empty line, so it reads as part of the same
    // target. Those four lines come with the Svelte analyzer and the sveltekit pack.
    EXPECT_EQ(render({web}),
              "[targets.web]\n"
              "analyzer = \"svelte\"\n"
              "root = \"web\"\n"
              "roots = [\"src\"]\n"
              "tests = []\n"
              "tooling = []\n"
              "test_layout = \"mirrored\"\n"
              "rule_packs = [\"sveltekit\"]\n"
              "select = [\"QPSK\"]\n"
              "[targets.web.thresholds]\n"
              "max_entry_statements = 40\n"
              "max_entry_distinct_calls = 20\n"
              "max_entry_locals = 20\n"
              "max_function_statements = 70\n");
}

TEST(RenderConfigurationToml, SeparatesBlocksByOneEmptyLineWithoutTrailingOne) {
    EXPECT_EQ(render({}), "");
    // Colocated is set here, yet the expected text has no test_layout line: Python blocks leave
    // that key out whatever its value.
    TargetBlock python = block("python", Analyzer::Python, {}, TestLayout::Colocated);
    python.tooling = {"scripts"};
    python.select = {"QF"};
    // The empty line stands between the blocks, and the text ends with one newline after the last
    // key.
    const std::string text = render({python, block("lib", Analyzer::Rust)});
    EXPECT_EQ(text,
              "[targets.python]\nanalyzer = \"python\"\nroot = \".\"\nroots = [\"src\"]\ntests = []\n"
              "tooling = [\"scripts\"]\nrule_packs = []\nselect = [\"QF\"]\n"
              "\n"
              "[targets.lib]\nanalyzer = \"rust\"\nroot = \".\"\nroots = [\"src\"]\ntests = []\ntooling = []\n"
              "rule_packs = []\nselect = []\n");
}

// A block to render and whether its text should contain a layout key and a thresholds table.
struct LayoutCase {
    const char* name;
    TargetBlock target;
    bool has_layout;
    bool has_thresholds;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class RenderedKeys : public testing::TestWithParam<LayoutCase> {};

TEST_P(RenderedKeys, LayoutAndThresholdsFollowAnalyzerAndExactPack) {
    // Searches for the key with its " = " and for the end of the table header, so neither a pack
    // name nor another value can match by chance.
    const std::string text = render({GetParam().target});
    EXPECT_EQ(text.find("test_layout = ") != std::string::npos, GetParam().has_layout) << text;
    EXPECT_EQ(text.find(".thresholds]") != std::string::npos, GetParam().has_thresholds) << text;
}

// Layout is written for TypeScript and Svelte, not for Python or Rust. Thresholds need both the
// Svelte analyzer and a pack spelled exactly sveltekit, at any position: "sveltekit2" and
// "SvelteKit" do not count, while "sveltekit" after "other" does.
INSTANTIATE_TEST_SUITE_P(
    Analyzers, RenderedKeys,
    testing::Values(LayoutCase{"python_colocated", block("a", Analyzer::Python, {"sveltekit"}, TestLayout::Colocated),
                               false, false},
                    LayoutCase{"rust", block("a", Analyzer::Rust, {"sveltekit"}), false, false},
                    LayoutCase{"typescript_sveltekit", block("a", Analyzer::Typescript, {"sveltekit"}), true, false},
                    LayoutCase{"svelte_sveltekit2", block("a", Analyzer::Svelte, {"sveltekit2"}), true, false},
                    LayoutCase{"svelte_capitalised", block("a", Analyzer::Svelte, {"SvelteKit"}), true, false},
                    LayoutCase{"svelte_second_pack", block("a", Analyzer::Svelte, {"other", "sveltekit"}), true,
                               true}));

TEST(RenderConfigurationToml, ColocatedLayoutIsWrittenForWebTargets) {
    EXPECT_THAT(render({block("a", Analyzer::Typescript, {}, TestLayout::Colocated)}),
                HasSubstr("test_layout = \"colocated\"\n"));
}

// Holds one input with two expected spellings, because the quoted string and the array escape
// differently. The text is a std::string since one case contains a NUL, at which a plain C string
// would end.
struct QuotingCase {
    const char* name;
    std::string text;
    const char* quoted;
    const char* array;
};

void PrintTo(const QuotingCase& c, std::ostream* out) { *out << c.name; }

class Quoting : public testing::TestWithParam<QuotingCase> {};

// Every form is valid TOML that reads back as the original text.
TEST_P(Quoting, WritesValidTomlThatReadsBack) {
    const QuotingCase& c = GetParam();
    const std::string quoted = toml_quoted_string(c.text);
    const std::string array = toml_string_array({c.text});
    EXPECT_EQ(quoted, c.quoted);
    EXPECT_EQ(array, c.array);
    // Both forms go into one document on separate lines. Malformed output makes the parser throw,
    // which fails the test before the comparisons.
    toml::table parsed = toml::parse("a = " + quoted + "\nb = " + array + "\n");
    EXPECT_EQ(parsed["a"].value<std::string>(), c.text);
    EXPECT_EQ(parsed["b"][0].value<std::string>(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Quoting,
    testing::Values(
        QuotingCase{"plain", "web/app's", "\"web/app's\"", "[\"web/app's\"]"},
        QuotingCase{"quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "[\"a\\\"b\\\\c\"]"},
        QuotingCase{"tab_newline_return", "a\tb\nc\rd", "\"a\\tb\\nc\\rd\"", "[\"a\\tb\\nc\\rd\"]"},
        QuotingCase{"nul", std::string("a\0b", 3), "\"a\\u0000b\"", "[\"a\\u0000b\"]"},
        QuotingCase{"backspace_formfeed", "\b\f", "\"\\u0008\\u000c\"", "[\"\\b\\f\"]"},
        QuotingCase{"escape_character", "\x1b", "\"\\u001b\"", "[\"\\u001b\"]"},
        QuotingCase{"delete", "a\x7f", "\"a\\u007f\"", "[\"a\\u007f\"]"},
        // U+0301 COMBINING ACUTE ACCENT stays as it is.
        QuotingCase{"decomposed_accent", "cafe\xcc\x81", "\"cafe\xcc\x81\"", "[\"cafe\xcc\x81\"]"},
        // U+200B ZERO WIDTH SPACE is invisible, U+00A0 too.
        QuotingCase{"zero_width_space", "a\xe2\x80\x8b", "\"a\\u200b\"", "[\"a\xe2\x80\x8b\"]"},
        QuotingCase{"no_break_space", "a\xc2\xa0", "\"a\\u00a0\"", "[\"a\xc2\xa0\"]"},
        QuotingCase{"supplementary_private_use", "\xf3\xb0\x80\x80", "\"\\U000f0000\"", "[\"\xf3\xb0\x80\x80\"]"},
        QuotingCase{"letters_kept", "\xc3\xa9\xe6\x97\xa5", "\"\xc3\xa9\xe6\x97\xa5\"", "[\"\xc3\xa9\xe6\x97\xa5\"]"}));

TEST(RenderConfigurationToml, ListsAreCompactArrays) {
    EXPECT_EQ(toml_string_array({}), "[]");
    // Elements are joined by a bare comma, and an empty string keeps its place as a pair of
    // quotes.
    EXPECT_EQ(toml_string_array({"a", "b c", ""}), "[\"a\",\"b c\",\"\"]");
}

// A SvelteKit project in a directory whose name carries a decomposed
// accent is proposed, rendered, and loads back with the same root.
TEST(RenderConfigurationToml, DecomposedAccentRootRendersReloadsAndIsAccepted) {
    TempRepository repository;
    // The name ends in a plain e followed by the combining accent U+0301, two code points instead
    // of the single precomposed letter. Any normalisation on the way would change the bytes and
    // the root would no longer name this directory.
    const std::string directory = "caf\x65\xcc\x81";
    repository.write(directory + "/package.json", "{\"dependencies\": {\"@sveltejs/kit\": \"^2.0.0\"}}");
    repository.write(directory + "/svelte.config.js", "export default {};\n");
    repository.write(directory + "/tsconfig.json", "{}");
    repository.mkdir(directory + "/src/routes");
    const InitDetection detection = detect_analyzer_targets(repository.path());
    ASSERT_EQ(detection.web_targets.size(), 1u);
    // The proposed target name drops the accent, while the root keeps the exact bytes of the
    // directory.
    EXPECT_EQ(detection.web_targets[0].name, "cafe");
    EXPECT_EQ(detection.web_targets[0].root, directory);

    const std::string text = render(detection.web_targets);
    EXPECT_THAT(text, HasSubstr("root = \"" + directory + "\"\n"));
    // An escape would still parse to the same root, so the raw spelling needs a check of its own.
    EXPECT_THAT(text, Not(HasSubstr("\\u")));
    repository.write("quorv.toml", text);
    // Loads by the accent-free target name, and the checks below confirm that root, analyzer and
    // pack survive the trip through the file.
    auto loaded = load_configuration(repository.path(), "cafe");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->configuration.root, directory);
    EXPECT_EQ(loaded->configuration.analyzer, Analyzer::Svelte);
    EXPECT_EQ(loaded->configuration.rule_packs, std::vector<std::string>{"sveltekit"});
}

}  // namespace
}  // namespace quorv::configuration
