/*
 * Describes the syntax of a web source as JSON values: a position-sorted list of handles for its
 * facts, and a section about its Svelte side. Runes come from one of two places, which both
 * collectors choose between in the same way: a parsed component lists its own, while for a state
 * module they are found among the bindings whose initializer calls a rune. The path alone decides
 * whether a component, or a file that failed to parse, counts as a route or state module. Nothing
 * is kept between calls.
 */
#include "check/web/web_syntax_handles.hpp"

#include <algorithm>

#include "check/web/web_fact_lists.hpp"

namespace quorv::check::web {

namespace json = support::json;
using namespace quorv::web;

namespace {

// Some "/" piece of the path, empty pieces included, equals one of `names`.
bool has_piece(std::string_view path, std::initializer_list<std::string_view> names) {
    // Compares whole pieces, not substrings: "src/state/cart.ts" has the piece "state", while
    // "src/state.ts" has "state.ts" and does not match.
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // Without a further slash the count is npos, which takes the rest of the path. That last
        // piece is compared before the loop gives up.
        const std::string_view piece = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (std::find(names.begin(), names.end(), piece) != names.end()) return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

// A path that ends in a slash gives an empty name.
std::string_view file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Component runes and runes found in bindings both go through here, so their entries have the same
// shape.
json::Value rune_value(std::string_view path, std::string_view name, const SourceLocation& span) {
    json::Object rune;
    rune.set("name", name);
    rune.set("location", web_location_value(path, span));
    return rune;
}

// `name` picks the text for each record, since the record types keep it in different fields; the
// location is read from the same field in all of them.
template <class Records, class Name>
void add_handles(std::vector<SyntaxHandle>& handles, std::string_view kind, const Records& records, Name name) {
    for (const auto& record : records) handles.push_back({kind, name(record), record.location});
}

// An import goes by its specifier and a resource by its family. Re-exports are bare locations
// without a record, so their handles have no name.
void add_fact_set_handles(std::vector<SyntaxHandle>& handles, const WebModuleFacts& facts) {
    add_handles(handles, "import", facts.imports, [](const WebImportFact& import) { return import.specifier; });
    add_handles(handles, "function", facts.functions, [](const WebFunctionFact& function) { return function.name; });
    add_handles(handles, "class", facts.classes, [](const WebClassFact& type) { return type.name; });
    add_handles(handles, "model", facts.models, [](const WebModelFact& model) { return model.name; });
    add_handles(handles, "binding", facts.bindings, [](const WebBindingFact& binding) { return binding.name; });
    add_handles(handles, "call", facts.calls, [](const WebCallFact& call) { return call.name; });
    add_handles(handles, "resource", facts.resources, [](const WebResourceFact& resource) { return resource.family; });
    for (const SourceLocation& span : facts.re_exports) handles.push_back({"re_export", std::nullopt, span});
}

// Keeps the same five keys in the section whether the file is a component, a state module or
// failed to parse. The three flags are adjacent bools, so a swapped pair at a call would still
// compile.
json::Value svelte_object(json::Array scripts, json::Array runes, bool markup, bool route, bool state_module) {
    json::Object svelte;
    svelte.set("scripts", std::move(scripts));
    svelte.set("module_runes", std::move(runes));
    svelte.set("has_component_markup", markup);
    svelte.set("route", route);
    svelte.set("state_module", state_module);
    return svelte;
}

}  // namespace

// The directory test includes the last piece, so a file named just "state" matches as well.
bool is_state_module_path(std::string_view path) {
    return path.ends_with(".svelte.ts") || has_piece(path, {"state", "_state"});
}

// "src/routes/shop/+page.svelte" is a route module; "src/routes/shop/Cart.svelte" lies beside it
// but lacks the plus sign.
bool is_route_module_path(std::string_view path) {
    if (!has_piece(path, {"routes"})) return false;
    return file_name(path).starts_with('+');
}

// Yields nothing unless the initializer is a call with both a name and a location and that name is
// a rune's. The presence tests come first because the name is dereferenced in the last one.
std::optional<RuneCall> rune_initializer_call(const WebBindingFact& binding) {
    if (!binding.initializer_call_location || !binding.initializer_call ||
        !quorv::web::svelte::is_rune_name(*binding.initializer_call))
        return std::nullopt;
    return RuneCall{*binding.initializer_call, *binding.initializer_call_location};
}

// Orders by start, then kind, then name. At the same start, "binding" comes before "call" and
// "call" before "svelte_rune". The end is not compared, so handles that differ just there count as
// equal.
bool syntax_handle_is_less(const SyntaxHandle& a, const SyntaxHandle& b) {
    if (a.span.start != b.span.start) return a.span.start < b.span.start;
    if (a.kind != b.kind) return a.kind < b.kind;
    // An absent name sorts before every text.
    return a.name < b.name;
}

// An absent name is written as null, so the key is present in each handle.
json::Value syntax_handle_value(std::string_view path, const SyntaxHandle& handle) {
    json::Object object;
    object.set("kind", handle.kind);
    object.set("name", handle.name ? json::Value(*handle.name) : json::Value(nullptr));
    object.set("start", handle.span.start);
    object.set("end", handle.span.end);
    object.set("location", web_location_value(path, handle.span));
    return object;
}

// A component takes precedence over the state module flag, so runes are never collected from both
// places. In a state module a rune binding yields a "svelte_rune" handle in addition to its
// "binding" handle. With neither, the list holds the fact handles alone.
std::vector<SyntaxHandle> collect_syntax_handles(std::span<const WebModuleFacts* const> fact_sets,
                                                 const SvelteSource& svelte) {
    std::vector<SyntaxHandle> handles;
    for (const WebModuleFacts* facts : fact_sets) add_fact_set_handles(handles, *facts);
    if (svelte.component) {
        for (const quorv::web::svelte::SvelteScript& script : svelte.component->scripts)
            handles.push_back({"svelte_script", std::nullopt, script.location});
        for (const quorv::web::svelte::SvelteRune& rune : svelte.component->runes)
            handles.push_back({"svelte_rune", rune.name, rune.location});
    } else if (svelte.state_module) {
        for (const WebModuleFacts* facts : fact_sets)
            for (const WebBindingFact& binding : facts->bindings)
                if (auto rune = rune_initializer_call(binding))
                    handles.push_back({"svelte_rune", std::move(rune->name), rune->location});
    }
    // Handles arrive grouped by fact set and kind, not by position. The stable sort leaves those
    // that compare equal in the order they were added, which keeps the output repeatable.
    std::stable_sort(handles.begin(), handles.end(), syntax_handle_is_less);
    return handles;
}

// A component supplies its scripts, runes and markup flag itself, and the fact sets are not read
// for it.
json::Value svelte_section_value(std::string_view path, std::span<const WebModuleFacts* const> fact_sets,
                                 const SvelteSource& svelte) {
    json::Array scripts;
    json::Array runes;
    if (svelte.component) {
        for (const quorv::web::svelte::SvelteScript& script : svelte.component->scripts) {
            json::Object object;
            object.set("context", script.context == quorv::web::svelte::ScriptContext::Module ? "module" : "instance");
            object.set("location", web_location_value(path, script.location));
            scripts.emplace_back(std::move(object));
        }
        for (const quorv::web::svelte::SvelteRune& rune : svelte.component->runes)
            runes.push_back(rune_value(path, rune.name, rune.location));
        return svelte_object(std::move(scripts), std::move(runes), svelte.component->has_component_markup,
                             is_route_module_path(path), is_state_module_path(path));
    }
    // Without a component the file is described as a state module: no scripts, no markup, no
    // route. `svelte.state_module` is not consulted here, so the choice to ask for this section
    // rests with the caller.
    for (const WebModuleFacts* facts : fact_sets)
        for (const WebBindingFact& binding : facts->bindings)
            if (auto rune = rune_initializer_call(binding))
                runes.push_back(rune_value(path, rune->name, rune->location));
    return svelte_object(std::move(scripts), std::move(runes), false, false, true);
}

// With no parsed form to draw on, scripts and runes are empty and markup is false, but the route
// and state flags still hold because they need just the path.
json::Value failed_svelte_section_value(std::string_view path) {
    return svelte_object({}, {}, false, is_route_module_path(path), is_state_module_path(path));
}

}  // namespace quorv::check::web
