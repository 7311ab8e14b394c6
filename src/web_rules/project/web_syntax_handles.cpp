/*
 * Turns the facts of a parsed web source into a sorted list of syntax handles, and writes handles
 * and the Svelte section as JSON records. Facts are flattened kind by kind, runes are added from
 * the component or from the bindings of a state module, and one sort settles the order. For
 * writing, small structs pair each item with the source path, which the items themselves lack but
 * their locations need. The path predicates work on text alone and split at "/".
 */
#include "web_rules/project/web_syntax_handles.hpp"

#include <algorithm>

#include "web_rules/project/web_fact_lists.hpp"

namespace quorv::web_rules {

namespace json = support::json;
using namespace quorv::web;

namespace {

// Some "/" piece of the path, empty pieces included, equals one of `names`.
bool has_piece(std::string_view path, std::initializer_list<std::string_view> names) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // Without a further slash the count is npos, which takes the rest of the path, so the file
        // name is compared as well: "src/state" has the piece "state", but "src/state.ts" does
        // not.
        const std::string_view piece = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (std::find(names.begin(), names.end(), piece) != names.end()) return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

std::string_view file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `name` picks the text that stands for a record, and the result is copied into a string of the
// handle's own. Every record becomes one handle, duplicates included.
template <class Records, class Name>
void add_handles(std::vector<SyntaxHandle>& handles, std::string_view kind, const Records& records, Name name) {
    for (const auto& record : records) handles.push_back({kind, std::string(name(record)), record.location});
}

void add_fact_set_handles(std::vector<SyntaxHandle>& handles, const WebModuleFacts& facts) {
    add_handles(handles, "import", facts.imports, [](const WebImportFact& import) { return import.specifier; });
    add_handles(handles, "function", facts.functions, [](const WebFunctionFact& function) { return function.name; });
    add_handles(handles, "class", facts.classes, [](const WebClassFact& type) { return type.name; });
    add_handles(handles, "model", facts.models, [](const WebModelFact& model) { return model.name; });
    add_handles(handles, "binding", facts.bindings, [](const WebBindingFact& binding) { return binding.name; });
    add_handles(handles, "call", facts.calls, [](const WebCallFact& call) { return call.name; });
    // Resources have no name of their own in the list; their family takes its place, as the
    // specifier does for imports.
    add_handles(handles, "resource", facts.resources, [](const WebResourceFact& resource) { return resource.family; });
    // A re-export is recorded as a bare span, so its handle carries no name.
    for (const SourceLocation& span : facts.re_exports) handles.push_back({"re_export", std::nullopt, span});
}

using json::TextWriter;

// Holds a reference to the handle, so it is meant to live only for the one record call that writes
// it.
struct HandleAt {
    std::string_view path;
    const SyntaxHandle& handle;
};

constexpr auto kHandleFields = json::record_table<HandleAt>({
    {"kind", [](TextWriter& w, const HandleAt& r) { w.value(r.handle.kind); }},
    {"name", [](TextWriter& w, const HandleAt& r) { w.value(r.handle.name); }},
    {"start", [](TextWriter& w, const HandleAt& r) { w.value(r.handle.span.start); }},
    {"end", [](TextWriter& w, const HandleAt& r) { w.value(r.handle.span.end); }},
    {"location", [](TextWriter& w, const HandleAt& r) { write_web_location(w, r.path, r.handle.span); }},
});

// Gathers what the record needs from either a component, a state module or a source that failed to
// parse. Scripts are borrowed from the component, which must outlive the section, while runes are
// owned because a state module's are made on the spot.
struct SvelteSection {
    std::string_view path;
    std::span<const quorv::web::svelte::SvelteScript> scripts;
    std::vector<RuneCall> runes;
    bool markup = false;
    bool route = false;
    bool state_module = false;
};

struct ScriptAt {
    std::string_view path;
    const quorv::web::svelte::SvelteScript& script;
};

constexpr auto kScriptFields = json::record_table<ScriptAt>({
    {"context",
     [](TextWriter& w, const ScriptAt& r) {
         // Every context other than Module is written as "instance".
         w.value(
             std::string_view(r.script.context == quorv::web::svelte::ScriptContext::Module ? "module" : "instance"));
     }},
    {"location", [](TextWriter& w, const ScriptAt& r) { write_web_location(w, r.path, r.script.location); }},
});

struct RuneAt {
    std::string_view path;
    const RuneCall& rune;
};

constexpr auto kRuneFields = json::record_table<RuneAt>({
    {"name", [](TextWriter& w, const RuneAt& r) { w.value(r.rune.name); }},
    {"location", [](TextWriter& w, const RuneAt& r) { write_web_location(w, r.path, r.rune.location); }},
});

constexpr auto kSvelteFields = json::record_table<SvelteSection>({
    {"scripts",
     [](TextWriter& w, const SvelteSection& r) {
         w.array(r.scripts, [&r](TextWriter& out, const quorv::web::svelte::SvelteScript& script) {
             out.record(ScriptAt{r.path, script}, kScriptFields);
         });
     }},
    {"module_runes",
     [](TextWriter& w, const SvelteSection& r) {
         // For a component these are all the runes it lists; for a state module, those found as
         // binding initializers.
         w.array(r.runes, [&r](TextWriter& out, const RuneCall& rune) {
             out.record(RuneAt{r.path, rune}, kRuneFields);
         });
     }},
    {"has_component_markup", [](TextWriter& w, const SvelteSection& r) { w.value(r.markup); }},
    {"route", [](TextWriter& w, const SvelteSection& r) { w.value(r.route); }},
    {"state_module", [](TextWriter& w, const SvelteSection& r) { w.value(r.state_module); }},
});

}  // namespace

// "lib/counter.svelte.ts" qualifies by its ending and "src/state/user.ts" by its directory. Whole
// pieces are compared, so "src/estate/user.ts" does not.
bool is_state_module_path(std::string_view path) {
    return path.ends_with(".svelte.ts") || has_piece(path, {"state", "_state"});
}

// Both conditions are needed: "src/routes/blog/+page.ts" is a route module, while
// "src/routes/blog/data.ts" and "src/lib/+page.ts" are not.
bool is_route_module_path(std::string_view path) {
    if (!has_piece(path, {"routes"})) return false;
    return file_name(path).starts_with('+');
}

// Gives the rune a binding is initialised with, or nothing when the initializer is no call, has no
// location or calls something that is not a rune. The location is that of the call, not of the
// binding.
std::optional<RuneCall> rune_initializer_call(const WebBindingFact& binding) {
    if (!binding.initializer_call_location || !binding.initializer_call ||
        !quorv::web::svelte::is_rune_name(*binding.initializer_call))
        return std::nullopt;
    return RuneCall{std::string(*binding.initializer_call), *binding.initializer_call_location};
}

// Orders by start, then kind, then name. The end is not compared, so handles that differ only
// there count as equal and rely on the stable sort to keep their order.
bool syntax_handle_is_less(const SyntaxHandle& a, const SyntaxHandle& b) {
    if (a.span.start != b.span.start) return a.span.start < b.span.start;
    if (a.kind != b.kind) return a.kind < b.kind;
    // An absent name sorts before every text.
    return a.name < b.name;
}

void write_syntax_handle(TextWriter& writer, std::string_view path, const SyntaxHandle& handle) {
    writer.record(HandleAt{path, handle}, kHandleFields);
}

// Collects the handles of all fact sets and adds the Svelte ones. The pointers in `fact_sets` are
// dereferenced unchecked, so none may be null. A component takes precedence over the state_module
// flag, and a source that is neither gets no rune handles.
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
        // A binding set from a rune call thus yields two handles, its "binding" one from above and
        // this one at the call.
        for (const WebModuleFacts* facts : fact_sets)
            for (const WebBindingFact& binding : facts->bindings)
                if (auto rune = rune_initializer_call(binding))
                    handles.push_back({"svelte_rune", std::move(rune->name), rune->location});
    }
    std::stable_sort(handles.begin(), handles.end(), syntax_handle_is_less);
    return handles;
}

void write_svelte_section(TextWriter& writer, std::string_view path, std::span<const WebModuleFacts* const> fact_sets,
                          const SvelteSource& svelte) {
    SvelteSection section;
    section.path = path;
    if (svelte.component) {
        section.scripts = svelte.component->scripts;
        for (const quorv::web::svelte::SvelteRune& rune : svelte.component->runes)
            section.runes.push_back({rune.name, rune.location});
        section.markup = svelte.component->has_component_markup;
        // For a component the route and state flags come from its path, not from its contents.
        section.route = is_route_module_path(path);
        section.state_module = is_state_module_path(path);
    } else {
        for (const WebModuleFacts* facts : fact_sets)
            for (const WebBindingFact& binding : facts->bindings)
                if (auto rune = rune_initializer_call(binding)) section.runes.push_back(std::move(*rune));
        // Set outright, without a look at the path or at svelte.state_module, so a caller must
        // pass a source without a component only when it is a state module. Markup and route stay
        // false.
        section.state_module = true;
    }
    writer.record(section, kSvelteFields);
}

// Writes the same fields for a source that has no parsed form: scripts and runes are empty, markup
// is false, and the other two flags still follow from the path.
void write_failed_svelte_section(TextWriter& writer, std::string_view path) {
    // The values go by position, so swapping the bool members of SvelteSection would swap the
    // written flags without a compile error.
    writer.record(SvelteSection{path, {}, {}, false, is_route_module_path(path), is_state_module_path(path)},
                  kSvelteFields);
}

}  // namespace quorv::web_rules
