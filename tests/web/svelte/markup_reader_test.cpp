/*
 * Checks the shape of the tree the markup reader builds, for well-formed text and for text with
 * mistakes. Each source is read, the children of the root are turned into one nested-list string,
 * and that string is compared with a literal. The rendering also checks parent links and range
 * containment on the way down, so a case can fail even when its string matches. Kind names, field
 * labels and spacing are all part of the expected text, so a change to any of them means updating
 * the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/svelte/markup_reader.hpp"

namespace quorv::web::svelte {
namespace {

// The tree as nested (kind field text) lists; leaves show their text.
void render(const MarkupTree& tree, NodeId id, std::string& out) {
    const MarkupNode& n = tree.node(id);
    out += "(";
    // Marks a node the reader added for something the source lacks. An unclosed a element ends in
    // a missing end_tag whose text is empty, hence the bare pair of backquotes.
    if (n.missing) out += "MISSING ";
    out += tree.kind(id);
    // Only these three fields get a label; a node with any other field value prints its kind
    // alone. The label comes before the text or children, as in an attribute_name labelled name
    // with the text lang.
    if (n.field == Field::Name) out += " name:";
    if (n.field == Field::Value) out += " value:";
    if (n.field == Field::Content) out += " content:";
    // Text is printed for leaves only, so characters of an inner node that no child covers do not
    // appear. An expression around y shows just its code child, without braces, while an
    // expression holding only a blank has no child and shows its braces too.
    if (n.first_child == kNoNode) {
        out += " `" + std::string(tree.node_text(id)) + "`";
    }
    for (NodeId child : tree.children(id)) {
        // The links must agree in both directions: a node reached through its parent's child list
        // has to name that parent.
        EXPECT_EQ(tree.node(child).parent, id);
        // A child's range must lie within its parent's, though the two may share a start or an
        // end. These checks do not stop the rendering, so the full string is still built and
        // compared.
        EXPECT_LE(n.start, tree.node(child).start);
        EXPECT_LE(tree.node(child).end, n.end);
        out += " ";
        render(tree, child, out);
    }
    out += ")";
}

// Leaves the root itself out of the string and joins its children with single spaces, so a text
// with two top-level elements gives two lists side by side. The strings copied from the nodes
// outlive the local tree.
std::string tree_of(std::string_view text) {
    MarkupTree tree = read_markup(text);
    std::string out;
    for (NodeId child : tree.children(tree.root())) {
        if (!out.empty()) out += " ";
        render(tree, child, out);
    }
    return out;
}

// Pairs a source with its rendered tree. The tree text is compared exactly, so long literals split
// over several lines must keep the space at each join.
struct TreeCase {
    const char* source;
    const char* tree;
};

TEST(MarkupReader, BuildsKindsFieldsAndRanges) {
    // In the each case with { a, b }, i (a.id), the comma inside the braces does not split the
    // pattern: the result is two patterns, then the key as an expression_value. Likewise the "as"
    // within (xs as T[]) belongs to the expression, and the later one introduces x. A branch such
    // as {:else} is a sibling of the content after it, not its parent. An unclosed b before {/if}
    // gets a missing end tag, but br, the li items and a span closed by its parent's end tag do
    // not.
    const TreeCase cases[] = {
        {"<script lang=\"ts\" context='module'>let a;</script>",
         "(element (start_tag (tag_name `script`) (attribute (attribute_name name: `lang`) (quoted_attribute_value "
         "value: `\"ts\"`)) (attribute (attribute_name name: `context`) (quoted_attribute_value value: `'module'`))) "
         "(raw_text `let a;`) (end_tag (tag_name `script`)))"},
        {"<script></script>", "(element (start_tag (tag_name `script`)) (end_tag (tag_name `script`)))"},
        {"<script generics=\"T extends {a: 1}\">",
         "(element (start_tag (tag_name `script`) (attribute (attribute_name name: `generics`) "
         "(quoted_attribute_value value: `\"T extends {a: 1}\"`))))"},
        {"<a class=\"x {y}\" on:click={f} {...r} {s} {@attach t} b c=d{e}>",
         "(element (start_tag (tag_name `a`) (attribute (attribute_name name: `class`) (quoted_attribute_value value: "
         "(expression (code content: `y`)))) (attribute (attribute_name name: `on:click`) (expression value: (code "
         "content: `f`))) (spread_attribute (expression_value (code content: `r`))) (expression (code content: `s`)) "
         "(attach_tag (expression_value (code content: `t`))) (attribute (attribute_name name: `b`)) (attribute "
         "(attribute_name name: `c`) (attribute_value value: (expression (code content: `e`))))) (MISSING end_tag "
         "``))"},
        {"<Icons.Close/><br>{ }",
         "(element (self_closing_tag (tag_name `Icons.Close`))) (element (start_tag (tag_name `br`))) (expression `{ "
         "}`)"},
        {"{#each xs as { a, b }, i (a.id)}{a}{:else}-{/each}",
         "(each_block (expression_value (code content: `xs`)) (pattern (code content: `{ a, b }`)) (pattern (code "
         "content: `i`)) (expression_value (code content: `a.id`)) (expression (code content: `a`)) (block_branch "
         "`{:else}`) (text `-`) (block_close `{/each}`))"},
        {"{#each (xs as T[]) as x}{/each}{#each {length: 3}, i}{/each}",
         "(each_block (expression_value (code content: `(xs as T[])`)) (pattern (code content: `x`)) (block_close "
         "`{/each}`)) (each_block (expression_value (code content: `{length: 3}`)) (pattern (code content: `i`)) "
         "(block_close `{/each}`))"},
        {"{#await load().then(f) then v}{:catch}{/await}{#await p catch e}{/await}",
         "(await_block (expression_value (code content: `load().then(f)`)) (pattern (code content: `v`)) "
         "(block_branch `{:catch}`) (block_close `{/await}`)) (await_block (expression_value (code content: `p`)) "
         "(pattern (code content: `e`)) (block_close `{/await}`))"},
        {"{#snippet row<T extends { id: string }>(item: T, i = 0)}{@const { id } = item}{/snippet}",
         "(snippet_block (snippet_name name: `row`) (snippet_type_parameters `<T extends { id: string }>`) "
         "(snippet_parameters `item: T, i = 0`) (const_tag (pattern (code content: `{ id }`)) (expression_value (code "
         "content: `item`))) (block_close `{/snippet}`))"},
        {"{#if a > b}{:else if c}{:else}{/if}{@html h}{@render r?.()}{@debug}{@debug x, y}",
         "(if_block (expression_value (code content: `a > b`)) (block_branch (expression_value (code content: `c`))) "
         "(block_branch `{:else}`) (block_close `{/if}`)) (html_tag (expression_value (code content: `h`))) "
         "(render_tag (expression_value (code content: `r?.()`))) (debug_tag `{@debug}`) (debug_tag "
         "(expression_value (code content: `x, y`)))"},
        // Braces inside strings, templates, comments and regular expressions do not end an expression.
        {"{a('}', `${'}'}`, /}/g) /* } */}", "(expression (code content: `a('}', `${'}'}`, /}/g) /* } */`))"},
        // A line comment at the end of an expression keeps the line feed that ends it.
        {"{a // c\n }", "(expression (code content: `a // c\n`))"},
        // Omitted end tags close where HTML closes them.
        {"<ul><li>a<li>b</ul><p>x<div></div><div><span></div>",
         "(element (start_tag (tag_name `ul`)) (element (start_tag (tag_name `li`)) (text `a`)) (element (start_tag "
         "(tag_name `li`)) (text `b`)) (end_tag (tag_name `ul`))) (element (start_tag (tag_name `p`)) (text `x`)) "
         "(element (start_tag (tag_name `div`)) (end_tag (tag_name `div`))) (element (start_tag (tag_name `div`)) "
         "(element (start_tag (tag_name `span`))) (end_tag (tag_name `div`)))"},
        // Problems stay in the tree.
        {"{:else}<a b=\"x\"y c=>",
         "(orphan_branch `{:else}`) (element (start_tag (tag_name `a`) (attribute (attribute_name name: `b`) "
         "(quoted_attribute_value value: `\"x\"`)) (tag_missing_whitespace_trailing `y`) (attribute (attribute_name "
         "name: `c`) (attribute_expected_equals_tail `=`))) (MISSING end_tag ``))"},
        {"</p><div {x 'y'>",
         "(erroneous_end_tag (erroneous_end_tag_name `p`)) (element (start_tag (tag_name `div`) "
         "(incomplete_attribute_expression `{x 'y'>`)))"},
        {"<div \"x\"></div>{#if a}<b>{/if}",
         "(element (start_tag (tag_name `div`) (attribute_sequence_recovery_tail `\"x\"`)) (end_tag (tag_name "
         "`div`))) (if_block (expression_value (code content: `a`)) (element (start_tag (tag_name `b`)) (MISSING "
         "end_tag ``)) (block_close `{/if}`))"},
        {"<div>{#if a}</div>{#snippet}{/each}",
         "(element (start_tag (tag_name `div`)) (malformed_block (expression_value (code content: `a`))) (end_tag "
         "(tag_name `div`))) (snippet_block (malformed_block `{/each}`))"},
    };
    // A mismatch is reported with its source and the loop carries on, so one run shows every case
    // affected by a change in the reader.
    for (const TreeCase& c : cases) EXPECT_EQ(tree_of(c.source), c.tree) << c.source;
}

}  // namespace
}  // namespace quorv::web::svelte
