#pragma once

// Raw scans of a module's text that the Svelte-aware rules count or look
// for. They read comments and strings like code: the rules measure what a
// reader sees, and a word in a comment is meant to count.

#include <cstdint>
#include <string_view>

namespace quorv::web_rules {

// Calls of $state, $derived, $effect, $props, $bindable and $inspect, with
// one member such as $derived.by, followed by optional white space and "(".
std::uint64_t count_rune_calls(std::string_view text);
// The keyword function, white space, a name and "(": named declarations.
std::uint64_t count_named_functions(std::string_view text);
// The word onMount, or the text $effect, followed by optional white space
// and "(".
bool has_lifecycle_call(std::string_view text);
// The words stop, destroy or cleanup, clearTimeout( or clearInterval(,
// .removeEventListener( or return () =>.
bool has_cleanup_marker(std::string_view text);

}  // namespace quorv::web_rules
