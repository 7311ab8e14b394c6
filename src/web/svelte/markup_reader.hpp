#pragma once
// Our reader of Svelte markup: text, comments, elements with their attributes
// and directives, `script` and `style` contents, template expressions, the
// blocks ({#if}, {#each}, {#await}, {#key}, {#snippet}) and the tags ({@html},
// {@render}, {@const}, {@debug}, {@attach}). It never fails: whatever does
// not read as a component stays in the tree as an error, missing or recovery
// node (markup_tree.hpp), in one pass over the text without recursion.
//
// Recovery, as the reader builds it:
// - `orphan_branch`: a {:…} tag that the innermost open block does not take
//   ({:else} outside a block, a second {:else}, {:then} in an {#if}).
// - `malformed_block`: a {#…}, {:…} or {/…} tag that does not read as its
//   block (unknown keyword, missing expression), a closing tag with no open
//   block of its name, or a block never closed (the block node takes the kind).
// - `erroneous_end_tag` with its `erroneous_end_tag_name`: an end tag that
//   closes no open element.
// - `attribute_expected_equals_tail`: an `=` with no value after it.
// - `incomplete_attribute_expression`: a `{` in a tag that is never closed.
// - `tag_missing_whitespace_trailing`: text right after a quoted value.
// - `attribute_sequence_recovery_tail`: from a byte that cannot begin an
//   attribute to the end of the tag.
// - a missing `end_tag`: an element left open at the end of the text, or at
//   the close of the block around it (elements whose end tag HTML lets one
//   omit are closed there silently, and by any end tag of an element around
//   them, as they are when a tag opens that ends them).
// - `ERROR`: an unterminated comment, tag, quoted value or expression, a `<`
//   that begins no tag, and a {@…} tag that does not read.

#include <string_view>

#include "web/svelte/markup_tree.hpp"

namespace quorv::web::svelte {

MarkupTree read_markup(std::string_view text);

}  // namespace quorv::web::svelte
