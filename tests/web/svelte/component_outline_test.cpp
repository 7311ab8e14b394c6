/*
 * Checks which Svelte component texts can be outlined, which are refused, and what a successful
 * outline says about scripts and markup. Each text passes through the local helper, which reads it
 * into a tree and hands that tree to the outline step, so a result covers both stages. Refusals
 * are compared by message and by byte range, which pins both the wording and the place of the
 * first problem. The tests are tables of literals, and their offsets must be counted again
 * whenever a source text is edited.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/svelte/component_outline.hpp"
#include "web/svelte/markup_reader.hpp"

namespace quorv::web::svelte {

// googletest finds this overload through the namespace of its argument, so it stands ahead of the
// unnamed namespace, where that lookup would not see it. Without it, a failed comparison would not
// show the message and range in this readable form.
void PrintTo(const MarkupProblem& p, std::ostream* os) { *os << '"' << p.message << "\" " << p.start << ".." << p.end; }

namespace {

// The tree is a local that ends with this call, so callers work only with what the returned
// outline or problem holds itself.
std::expected<ComponentOutline, MarkupProblem> outline(std::string_view text) {
    MarkupTree tree = read_markup(text);
    return outline_component(tree);
}

// Valid components of every construct the reader knows.
TEST(ComponentOutline, AcceptsEveryBlockTagAndElementForm) {
    // Empty and blank texts count as valid components. Several entries rely on end tags that may
    // be left out: the second li closes the first, and a div closes an open p. The last entry
    // holds a script string with a cut-off end tag, which must not end the script.
    const char* const sources[] = {
        "",
        " \n\t",
        "{#if a}x{:else if b}y{:else}z{/if}",
        "{#each items as item, i (item.id)}{item}{:else}none{/each}",
        "{#each items as { id, name }}{id}{/each}{#each { length: 3 }, i}{i}{/each}{#each xs}-{/each}",
        "{#await p}…{:then v}{v}{:catch e}{e}{/await}{#await p then}ok{/await}{#await p catch}no{/await}",
        "{#key k}<p>x</p>{/key}",
        "{#snippet row<T>(a: T, b)}{a}{/snippet}{#snippet empty()}{/snippet}{@render row(1, 2)}",
        "{#if a}{@const x = a * 2}{x}{/if}{@html s}{@debug a, b}{@debug}",
        "<div class=\"a {b}\" on:click|once={f} {...rest} {c} bind:value style:color=red {@attach g} />",
        "<ul><li>a<li>b</ul><p>a<div>b</div><table><tr><td>1<td>2</table>",
        "<div><span>closed by its parent</div>{#each xs as x}<li>{x}{/each}",
        "<Foo.Bar x=1 y={2}>child</Foo.Bar><svelte:head><title>t</title></svelte:head><br><input value={v}>",
        "<!-- a comment --><svelte:options runes /><svelte:window on:keydown={k} />",
        "<script context=\"module\">export const a = 1;</script><script lang=\"ts\">let b: number;</script>",
        "<script module>let a;</script><style>p { color: red; }</style><script>let c = '</scrip';</script>",
    };
    for (const char* source : sources) {
        auto result = outline(source);
        // The conditional keeps error() from being called on a result that holds a value, where
        // its behaviour is undefined. EXPECT rather than ASSERT lets the loop go on, so one run
        // names every refused source.
        EXPECT_TRUE(result.has_value()) << source << "\n" << (result ? "" : result.error().message);
    }
}

// The range is in bytes, with the end exclusive. In the case with one p element and a second p end
// tag, the element fills bytes 0 to 7 and the stray tag gives 8..12. Equal numbers mark a point: a
// lone div start tag of five bytes lacks its end tag at 5..5.
struct RejectCase {
    const char* source;
    const char* message;
    std::size_t start;
    std::size_t end;
};

TEST(ComponentOutline, ReportsTheFirstProblemAtItsPlace) {
    // What the range covers depends on the problem. A duplicate script is a point at the start of
    // the second element, an unclosed block runs to the end of the text (4..13), and junk in an
    // each header marks only that header (0..24). An open Foo component is not closed by the end
    // tag of its parent div, which is reported at 10..16, whereas a span in the accepted list is.
    const RejectCase cases[] = {
        {"<script>a</script>\n<script>b</script>", "duplicate Instance script", 19, 19},
        {"<script module></script><script context='module'></script>", "duplicate Module script", 24, 24},
        {"x{#snippet (a)}{/snippet}", "snippet name is required", 1, 1},
        {"{#snippet}", "snippet name is required", 0, 0},
        // The missing name is reported before any structure problem.
        {"<a b=>{#snippet (a)}{/snippet}", "snippet name is required", 6, 6},
        {"a{:else}b", "invalid Svelte structure: orphan_branch", 1, 8},
        {"{#if a}{:then v}{/if}", "invalid Svelte structure: orphan_branch", 7, 16},
        {"{#if a}{:else}{:else}{/if}", "invalid Svelte structure: orphan_branch", 14, 21},
        {"{#each xs as x}{:else if y}{/each}", "invalid Svelte structure: orphan_branch", 15, 27},
        {"{#await p then v}{:then w}{/await}", "invalid Svelte structure: orphan_branch", 17, 26},
        {"<p>\n{#if a}\nx", "invalid Svelte structure: malformed_block", 4, 13},
        {"{#if}{/if}", "invalid Svelte structure: malformed_block", 0, 5},
        {"{#unknown x}", "invalid Svelte structure: malformed_block", 0, 12},
        {"{/if}", "invalid Svelte structure: malformed_block", 0, 5},
        {"{#each xs as x (k) junk}{/each}", "invalid Svelte structure: malformed_block", 0, 24},
        {"<a attr=\"x\"y>", "invalid Svelte structure: tag_missing_whitespace_trailing", 11, 12},
        {"<a b=>", "invalid Svelte structure: attribute_expected_equals_tail", 4, 5},
        {"<a {b>", "invalid Svelte structure: incomplete_attribute_expression", 3, 6},
        {"<a 'b'>", "invalid Svelte structure: attribute_sequence_recovery_tail", 3, 6},
        {"<p>x</p></p>", "invalid Svelte structure: erroneous_end_tag", 8, 12},
        {"<p><div></div></p>", "invalid Svelte structure: erroneous_end_tag", 14, 18},
        {"<div><Foo></div></Foo>", "invalid Svelte structure: erroneous_end_tag", 10, 16},
        {"<div>", "invalid Svelte structure: end_tag", 5, 5},
        {"<style>p {}", "invalid Svelte structure: end_tag", 11, 11},
        {"<div class=\"a", "invalid Svelte structure: ERROR", 11, 13},
        {"x {a", "invalid Svelte structure: ERROR", 2, 4},
        {"a < b", "invalid Svelte structure: ERROR", 2, 3},
        {"<!-- open", "invalid Svelte structure: ERROR", 0, 9},
        {"{@html}", "invalid Svelte structure: ERROR", 0, 7},
        {"{@const x}", "invalid Svelte structure: ERROR", 0, 10},
        {"{@attach a}", "invalid Svelte structure: ERROR", 0, 11},
        {"<style></style><style></style>", "duplicate top-level style", 15, 15},
        {"<script>let a;", "script element is missing an end tag", 0, 14},
        // The end tag is checked while the scripts are collected, before duplicates.
        {"<script></script><script>x", "script element is missing an end tag", 17, 26},
        {"<script context=' module '></script>", "invalid script context attribute", 8, 26},
        {"<script context=\"instance\"></script>", "invalid script context attribute", 8, 26},
        {"<script context></script>", "invalid script context attribute", 8, 15},
        {"<script module=\"\"></script>", "invalid script context attribute", 8, 17},
        {"<script module context=\"module\"></script>", "duplicate script context attribute", 15, 31},
    };
    for (const RejectCase& c : cases) {
        auto result = outline(c.source);
        // ASSERT ends the test here if a source is accepted, because the next line reads error(),
        // which needs a result without a value.
        ASSERT_FALSE(result.has_value()) << c.source;
        // The extra parentheses are needed: the preprocessor would otherwise split the braced
        // initializer at its commas and pass too many macro arguments.
        EXPECT_EQ(result.error(), (MarkupProblem{c.message, c.start, c.end})) << c.source;
    }
}

TEST(ComponentOutline, ReadsScriptsContextsLanguagesAndMarkup) {
    struct Case {
        const char* source;
        bool markup;
        std::vector<ScriptOutline> scripts;
    };
    // Takes the offsets in source order. In the first case the comment and line feed fill 11
    // bytes, so the element starts at 11; its 18-byte start tag puts the content at 29, and the
    // single letter ends at 30.
    auto script = [](std::size_t element, std::size_t start, std::size_t end, ScriptContext context, bool ts) {
        return ScriptOutline{element, start, end, context, ts};
    };
    // Scripts are expected in source order, not by context: the instance script precedes the
    // module one when written first. Comments, blank space and a top-level style leave the markup
    // flag false, even with the style tag in capitals. A script inside a div is not listed, and
    // the div sets the flag. The lang value "typescript" does not set the TypeScript flag, while
    // "ts" does.
    const Case cases[] = {
        {"<!-- c -->\n<script lang='ts'>a</script>\n<STYLE></STYLE>",
         false,
         {script(11, 29, 30, ScriptContext::Instance, true)}},
        {"<script>y</script><script context='module'>x</script>",
         false,
         {script(0, 8, 9, ScriptContext::Instance, false), script(18, 43, 44, ScriptContext::Module, false)}},
        // An empty script's content starts where its start tag ends.
        {"<script lang=\"typescript\"></script>", false, {script(0, 26, 26, ScriptContext::Instance, false)}},
        // Neither a script nor markup.
        {"<Script>x</Script>", false, {}},
        {"<div><script>nested</script></div>", true, {}},
        {"<script>a</script>\n<p>hi</p>", true, {script(0, 8, 9, ScriptContext::Instance, false)}},
    };
    for (const Case& c : cases) {
        auto result = outline(c.source);
        ASSERT_TRUE(result.has_value()) << c.source;
        EXPECT_EQ(result->has_component_markup, c.markup) << c.source;
        // Must stop the test on a mismatch, since the loop below indexes the actual scripts by the
        // expected count.
        ASSERT_EQ(result->scripts.size(), c.scripts.size()) << c.source;
        for (std::size_t i = 0; i < c.scripts.size(); ++i) {
            const ScriptOutline& got = result->scripts[i];
            const ScriptOutline& want = c.scripts[i];
            // Compares field by field through tuples of references. A field added to ScriptOutline
            // goes unchecked until it is named in both ties, in the same position.
            EXPECT_EQ(std::tie(got.element_start, got.content_start, got.content_end, got.context, got.typescript),
                      std::tie(want.element_start, want.content_start, want.content_end, want.context, want.typescript))
                << c.source << " script " << i;
        }
    }
}

}  // namespace
}  // namespace quorv::web::svelte
