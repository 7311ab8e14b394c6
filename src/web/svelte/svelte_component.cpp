/*
 * Turns one component text into its scripts, their facts and the runes they call, or into the
 * first error met. check_component_markup runs the checks that need the whole text;
 * parse_svelte_component calls it and then parses the content of each script by itself. Offsets
 * that a script parse reports count from the start of that content, so errors and facts are moved
 * to component offsets before they are returned.
 */
#include "web/svelte/svelte_component.hpp"

#include <array>

#include "web/svelte/markup_reader.hpp"
#include "web/svelte/template_fragments.hpp"
#include "web/syntax/parse.hpp"

namespace quorv::web::svelte {

namespace {

namespace syntax = web::syntax;

SourceSyntaxError problem_error(std::string_view text, MarkupProblem problem) {
    SourceLocation at = syntax::source_location(text, problem.start, problem.end);
    return SourceSyntaxError{std::move(problem.message), at.start, at.end, at.line, at.column};
}

}  // namespace

bool is_rune_name(std::string_view callee) {
    static constexpr std::array<std::string_view, 17> kRunes = {
        "$host",        "$props",         "$state",          "$effect",         "$derived",         "$inspect",
        "$bindable",    "$props.id",      "$state.raw",      "$derived.by",     "$effect.pre",      "$effect.root",
        "$state.eager", "$inspect.trace", "$effect.pending", "$state.snapshot", "$effect.tracking",
    };
    for (std::string_view rune : kRunes) {
        if (rune == callee) return true;
    }
    return false;
}

// The text is checked as UTF-8 before the reader sees it, and the outline comes before the
// fragments because its scripts decide the language the fragments are parsed in.
std::expected<ComponentOutline, SourceSyntaxError> check_component_markup(std::string_view text) {
    if (auto invalid = syntax::invalid_utf8_error(text)) return std::unexpected(std::move(*invalid));
    MarkupTree tree = read_markup(text);
    auto outline = outline_component(tree);
    if (!outline) return std::unexpected(problem_error(text, std::move(outline.error())));

    // One TypeScript script is enough to have the markup fragments parsed as Ts, even beside a
    // script that is not; each script is still parsed by its own kind.
    bool typescript = false;
    for (const ScriptOutline& script : outline->scripts) typescript = typescript || script.typescript;
    if (auto error = parse_snippet_parts(text, tree, typescript ? WebSourceKind::Ts : WebSourceKind::Js)) {
        return std::unexpected(std::move(*error));
    }
    return std::move(*outline);
}

std::expected<SvelteComponent, SourceSyntaxError> parse_svelte_component(std::string_view text) {
    auto outline = check_component_markup(text);
    if (!outline) return std::unexpected(std::move(outline.error()));

    SvelteComponent component;
    component.has_component_markup = outline->has_component_markup;
    for (const ScriptOutline& script : outline->scripts) {
        std::string_view content = text.substr(script.content_start, script.content_end - script.content_start);
        auto facts = web::extract_script_facts(content, script.typescript ? WebSourceKind::Ts : WebSourceKind::Js);
        if (!facts) return std::unexpected(syntax::move_error(text, script.content_start, std::move(facts.error())));
        // Must come before the loop below, which copies binding locations into the runes and needs
        // them in component coordinates.
        web::move_facts_into(*facts, text, script.content_start);
        for (const web::WebBindingFact& binding : facts->bindings) {
            // A binding without an initializer call, or without a location for it, yields no rune.
            if (binding.initializer_call && binding.initializer_call_location &&
                is_rune_name(*binding.initializer_call)) {
                component.runes.push_back(
                    SvelteRune{std::string(*binding.initializer_call), *binding.initializer_call_location});
            }
        }
        // Moves the facts away, so it stands after the loop that reads their bindings.
        component.scripts.push_back(SvelteScript{
            .facts = std::move(*facts),
            .location = syntax::source_location(text, script.content_start, script.content_end),
            .context = script.context,
        });
    }
    return component;
}

}  // namespace quorv::web::svelte
