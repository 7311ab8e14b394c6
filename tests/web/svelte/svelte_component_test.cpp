/*
 * Checks parse_svelte_component, which turns a component's text into scripts, runes and a markup
 * flag, or into one error with a message and a position. Short sources pin down which problem is
 * reported and where, and a longer one shows that offsets found inside a script are given for the
 * whole component. The last test reads the .svelte files under node_modules, so the packages must
 * be installed. Positions are half-open byte ranges, with lines counted from 1 and columns from 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "build_paths.hpp"
#include "web/svelte/svelte_component.hpp"

namespace quorv::web::svelte {
namespace {

// Cuts a location out of its text, so a test compares words instead of offsets. The view borrows
// text, which must outlive it, and substr throws if start lies past the end.
std::string_view at(std::string_view text, const SourceLocation& location) {
    return text.substr(location.start, location.end - location.start);
}

struct ErrorCase {
    const char* source;
    const char* message;
    std::uint64_t start, end, line, column;
};

// Each check of the component parser, with its message and position.
TEST(SvelteComponent, RejectsWithTheFirstProblemAndItsPosition) {
    const ErrorCase cases[] = {
        {"<p>\xFF</p>", "source is not valid UTF-8", 3, 4, 1, 3},
        {"<p>a</p>\n\xE2\x82", "source is not valid UTF-8", 9, 11, 2, 0},
        {"<script>a</script>\n\n<script>b</script>", "duplicate Instance script", 20, 20, 3, 0},
        {"<p>\n  {#snippet (a)}{/snippet}</p>", "snippet name is required", 6, 6, 2, 2},
        {"<div>\n{:else}</div>", "invalid Svelte structure: orphan_branch", 6, 13, 2, 0},
        {"{#if ok}\n<p>never closed</p>", "invalid Svelte structure: malformed_block", 0, 28, 1, 0},
        {"<a attr=\"x\"y>", "invalid Svelte structure: tag_missing_whitespace_trailing", 11, 12, 1, 11},
        {"<a b=>", "invalid Svelte structure: attribute_expected_equals_tail", 4, 5, 1, 4},
        {"<script context=\"instance\"></script>", "invalid script context attribute", 8, 26, 1, 8},
        // Template fragments are checked before the scripts.
        {"<script>let = ;</script>\n{}", "empty template expression", 25, 27, 2, 0},
        // A script error is moved into the component: line 3, at the content's column.
        {"<p>x</p>\n\n  <script>)</script>", "unexpected ')'", 20, 21, 3, 10},
    };
    for (const ErrorCase& c : cases) {
        auto result = parse_svelte_component(c.source);
        // Ends the whole test, because error() below needs a result that holds an error.
        ASSERT_FALSE(result.has_value()) << c.source;
        const SourceSyntaxError& e = result.error();
        EXPECT_EQ(e.message, c.message) << c.source;
        EXPECT_EQ(std::tie(e.start, e.end, e.line, e.column), std::tie(c.start, c.end, c.line, c.column))
            << c.source << ": " << e.message;
    }
}

TEST(SvelteComponent, ScriptFactsAndRunesCarryComponentPositions) {
    const std::string text =
        "<script context=\"module\">\n"
        "  import { load } from './load';\n"
        "</script>\n"
        "\n"
        "<script lang=\"ts\">\n"
        "  let { items } = $props();\n"
        "  let count: number = $state(0);\n"
        "  const doubled = $derived.by(() => count * 2);\n"
        "  const plain = helper();\n"
        "  $effect(() => {});\n"
        "</script>\n"
        "\n"
        "{#each items as item (item.id)}<p>{item as string}</p>{/each}\n";
    auto result = parse_svelte_component(text);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const SvelteComponent& component = *result;
    EXPECT_TRUE(component.has_component_markup);
    ASSERT_EQ(component.scripts.size(), 2u);
    EXPECT_EQ(component.scripts[0].context, ScriptContext::Module);
    EXPECT_EQ(component.scripts[1].context, ScriptContext::Instance);

    const SvelteScript& module = component.scripts[0];
    EXPECT_EQ(at(text, module.location), "\n  import { load } from './load';\n");
    EXPECT_EQ(module.location.line, 1u);
    ASSERT_EQ(module.facts.imports.size(), 1u);
    EXPECT_EQ(at(text, module.facts.imports[0].location), "import { load } from './load';");
    EXPECT_EQ(module.facts.imports[0].location.line, 2u);
    EXPECT_EQ(module.facts.imports[0].location.column, 2u);

    const SvelteScript& instance = component.scripts[1];
    EXPECT_EQ(instance.location.line, 5u);
    // Four top-level declarators: items, taken from the pattern, then count, doubled and plain.
    // The $effect call declares nothing.
    ASSERT_EQ(instance.facts.bindings.size(), 4u);
    EXPECT_EQ(at(text, instance.facts.bindings[1].location), "count");
    EXPECT_EQ(instance.facts.bindings[1].location.line, 7u);

    // Runes: top-level declarators initialised by a rune call, not calls of other functions or statements.
    ASSERT_EQ(component.runes.size(), 3u);
    const char* const names[] = {"$props", "$state", "$derived.by"};
    const std::uint64_t lines[] = {6, 7, 8};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(component.runes[i].name, names[i]);
        // A rune's location covers the called name without its arguments.
        EXPECT_EQ(at(text, component.runes[i].location), names[i]);
        EXPECT_EQ(component.runes[i].location.line, lines[i]);
    }
}

TEST(SvelteComponent, EmptyAndScriptOnlyComponents) {
    for (const char* source : {"", "  \n", "<!-- c -->\n<script></script>\n<style>p {}</style>\n"}) {
        auto result = parse_svelte_component(source);
        ASSERT_TRUE(result.has_value()) << source;
        EXPECT_FALSE(result->has_component_markup) << source;
        EXPECT_TRUE(result->runes.empty()) << source;
    }
    auto empty_script = parse_svelte_component("<script lang='ts'></script>");
    ASSERT_TRUE(empty_script.has_value());
    ASSERT_EQ(empty_script->scripts.size(), 1u);
    // The opening tag is 18 bytes long, so the empty content is still recorded, as the empty range
    // at 18.
    EXPECT_EQ(empty_script->scripts[0].location.start, 18u);
    EXPECT_EQ(empty_script->scripts[0].location.end, 18u);
    EXPECT_EQ(empty_script->scripts[0].facts, web::WebModuleFacts{});
}

// Every component shipped in the installed npm packages is accepted.
TEST(SvelteComponent, AcceptsEveryComponentOfTheInstalledPackages) {
    std::filesystem::path root = std::filesystem::path(quorv_test::source_dir) / "node_modules";
    std::size_t files = 0;
    // Throws if the directory is missing, and by default does not descend through directory
    // symlinks.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".svelte") continue;
        // Binary mode keeps the line endings as stored, so reported positions match the bytes of
        // the file.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto result = parse_svelte_component(text.str());
        // The streamed operands are evaluated only when the check fails, which is what makes
        // calling error() here valid.
        EXPECT_TRUE(result.has_value()) << entry.path() << ": " << result.error().message << " at line "
                                        << result.error().line << ", column " << result.error().column;
        ++files;
    }
    // Keeps the test from passing when no component was found.
    EXPECT_GT(files, 0u) << "no .svelte file under " << root;
}

}  // namespace
}  // namespace quorv::web::svelte
