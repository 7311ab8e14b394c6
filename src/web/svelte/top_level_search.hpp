#pragma once
// Searches of script-language text inside markup at its top level (outside
// brackets, strings, template literals, comments and regular expressions), so
// that the markup reader finds where a block tag's parts (`as`, `then`, `=` …)
// stand.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorv::web::svelte {

// First position in `code` where `word` stands at the top level as a word of
// its own, preceded by white space; with `last`, the last such position.
std::optional<std::size_t> find_top_level_word(std::string_view code, std::string_view word, bool last = false);

// First top-level `=` of `code` that is an assignment (not `==`, `=>`, `<=` …).
std::optional<std::size_t> find_top_level_assignment(std::string_view code);

// First top-level occurrence of one of the bytes of `bytes` in `code`.
std::optional<std::size_t> find_top_level_byte(std::string_view code, std::string_view bytes);

}  // namespace quorv::web::svelte
