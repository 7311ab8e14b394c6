#pragma once

// The position-ordered syntax handles of a web file and its Svelte
// section: the scripts and runes of a component, or the rune bindings of a
// state module, with the route and state-module tests on its path.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_record_table.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/svelte_component.hpp"

namespace quorv::web_rules {

// Ends with ".svelte.ts", or a "/" piece is "state" or "_state".
bool is_state_module_path(std::string_view path);
// A "/" piece is "routes" and the file name begins with "+".
bool is_route_module_path(std::string_view path);

struct RuneCall {
    std::string name;
    quorv::web::SourceLocation location;  // the initializer call
};

// The rune a binding's initializer calls, when it calls one.
std::optional<RuneCall> rune_initializer_call(const quorv::web::WebBindingFact& binding);

struct SyntaxHandle {
    std::string_view kind;
    std::optional<std::string> name;
    quorv::web::SourceLocation span;
};

// Start, then kind, then name with none first.
bool syntax_handle_is_less(const SyntaxHandle& a, const SyntaxHandle& b);

void write_syntax_handle(support::json::TextWriter& writer, std::string_view path, const SyntaxHandle& handle);

// What a file offers besides its fact sets; `component` when it parsed as
// one, `state_module` for a parsed module of a Svelte target that passes
// the state-module test.
struct SvelteSource {
    const quorv::web::svelte::SvelteComponent* component = nullptr;
    bool state_module = false;
};

// Every handle of the fact sets, then the component's or the state module's,
// stably sorted.
std::vector<SyntaxHandle> collect_syntax_handles(std::span<const quorv::web::WebModuleFacts* const> fact_sets,
                                                 const SvelteSource& svelte);

// The Svelte object of a parsed component or state module.
void write_svelte_section(support::json::TextWriter& writer, std::string_view path,
                          std::span<const quorv::web::WebModuleFacts* const> fact_sets, const SvelteSource& svelte);
// The Svelte object of a file whose parse failed.
void write_failed_svelte_section(support::json::TextWriter& writer, std::string_view path);

}  // namespace quorv::web_rules
