#pragma once
// The Svelte component parser: one `.svelte` text in, its component model out
// (the top-level scripts with their context and the facts of their content,
// the runes their top-level declarations call, whether the component has
// markup of its own), or the one syntax error that rejects the text. Every
// location is a byte range of the whole component text with its line and
// column there. Pure: no files, no state between calls, safe on any thread.
// Web preparation, rule exceptions and duplicate-code detection (which reads
// `scripts` and each script's `location`) call it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "web/facts/web_module_facts.hpp"
#include "web/svelte/component_outline.hpp"
#include "web/syntax/source_location.hpp"

namespace quorv::web::svelte {

using web::syntax::SourceLocation;
using web::syntax::SourceSyntaxError;

struct SvelteScript {
    web::WebModuleFacts facts;  // locations in component coordinates
    SourceLocation location;    // the content between the start and end tags
    ScriptContext context = ScriptContext::Instance;
};

struct SvelteRune {
    std::string name;         // "$state", "$derived.by", …
    SourceLocation location;  // the callee of the declarator's initializer call
};

struct SvelteComponent {
    std::vector<SvelteScript> scripts;  // document order
    std::vector<SvelteRune> runes;      // by script, then by binding
    bool has_component_markup = false;
};

std::expected<SvelteComponent, SourceSyntaxError> parse_svelte_component(std::string_view text);

// The component's outline once every check of `parse_svelte_component` but
// the parse of each script has passed: a caller that wants only the verdict
// and the scripts parses them itself, each as Ts when `typescript` and as Js
// otherwise, and takes the component as rejected when one fails.
std::expected<ComponentOutline, SourceSyntaxError> check_component_markup(std::string_view text);

// One of the 17 rune callee names, matched whole and case-sensitively.
bool is_rune_name(std::string_view callee);

}  // namespace quorv::web::svelte
