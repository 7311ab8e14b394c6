/*
 * Turns analysed sources into the document that custom rules read, without parsing any source
 * again. Both entry points pass each source to `web_file_text`, which gathers a `WebFile` and runs
 * the `kFileFields` table over it. `frame_web_custom_facts` keeps the resulting texts, written in
 * parallel with sorted keys. `collect_web_custom_facts` writes them one after another in declared
 * key order and parses each back into a tree. The members beside "files" come from the analyzer's
 * descriptor in both cases.
 */
#include "web_rules/project/web_custom_facts.hpp"

#include <array>

#include <fmt/format.h>

#include "configuration/root_kind.hpp"
#include "model/analyzer.hpp"
#include "support/json_record_table.hpp"
#include "support/parallel.hpp"
#include "support/text.hpp"
#include "web/syntax/source_kind.hpp"
#include "web_rules/project/web_fact_lists.hpp"
#include "web_rules/project/web_syntax_handles.hpp"

namespace quorv::web_rules {

namespace json = support::json;
using quorv::web::WebModuleFacts;
using quorv::web::syntax::WebSourceKind;

namespace {

// Tested in this order: declaration suffixes before the plain ones.
constexpr std::array<std::string_view, 12> kModuleSuffixes{".d.mts", ".d.cts", ".d.ts", ".svelte", ".mts", ".cts",
                                                           ".tsx",   ".ts",    ".mjs",  ".cjs",    ".jsx", ".js"};

// The pointers borrow from `analysis` and must not outlive it. A module gives at most one set and
// a component one per script, in script order. Any other outcome, a syntax error included, gives
// no sets, so its fact lists are written as `[]` and its counts as 0.
std::vector<const WebModuleFacts*> fact_sets_of(const analysis::SourceAnalysis& analysis) {
    std::vector<const WebModuleFacts*> sets;
    if (const auto* module = std::get_if<analysis::WebModuleAnalysis>(&analysis)) {
        if (module->facts) sets.push_back(module->facts.get());
    } else if (const auto* component = std::get_if<analysis::SvelteAnalysis>(&analysis)) {
        if (component->component)
            for (const quorv::web::svelte::SvelteScript& script : component->component->scripts)
                sets.push_back(&script.facts);
    }
    return sets;
}

// Null has two causes: the source was not analysed as a component, or its analysis holds none.
const quorv::web::svelte::SvelteComponent* component_of(const analysis::SourceAnalysis& analysis) {
    const auto* component = std::get_if<analysis::SvelteAnalysis>(&analysis);
    return component ? component->component.get() : nullptr;
}

// Only the last extension counts: "Card.svelte" passes, while "counter.svelte.ts" has the
// extension ".ts" and does not.
bool has_svelte_extension(const analysis::SourceFile& source) { return source.absolute_path.extension() == ".svelte"; }

// A component, a state module, or a failed component or state module of
// a Svelte target.
bool has_svelte_section(const analysis::SourceFile& source, const SvelteSource& svelte) {
    // A parsed source has already been classified in `svelte`. After a syntax error there is no
    // such result, so the path has to tell whether a section was due.
    if (svelte.component || svelte.state_module) return true;
    return model::analyzer_descriptor(source.analyzer).components &&
           std::holds_alternative<analysis::SourceSyntaxError>(source.analysis) &&
           (has_svelte_extension(source) || is_state_module_path(source.path));
}

// A sum over the sets, so a component whose two scripts export 1 and 2 names counts 3. Nothing is
// deduplicated between scripts.
std::uint64_t public_export_count(std::span<const WebModuleFacts* const> fact_sets) {
    std::uint64_t count = 0;
    for (const WebModuleFacts* facts : fact_sets) count += facts->public_export_count;
    return count;
}

std::uint64_t runtime_declaration_count(std::span<const WebModuleFacts* const> fact_sets) {
    std::uint64_t count = 0;
    for (const WebModuleFacts* facts : fact_sets) count += facts->runtime_declaration_count;
    return count;
}

using json::TextWriter;

// One source file with what its record is written from.
struct WebFile {
    // A reference, and `fact_sets` points into the same source's analysis, so a `WebFile` must not
    // outlive the source it was built from.
    const analysis::SourceFile& source;
    std::vector<const WebModuleFacts*> fact_sets;
    ResolvedImportTable resolved;
    SvelteSource svelte;

    // The result views `fact_sets` and refers to `resolved`, both members of this object. Use it
    // only while this `WebFile` is alive, as `write_list` does within one call.
    FileFactSets sets() const { return {source.path, fact_sets, resolved}; }
};

// Adapts a list writer, which knows only `FileFactSets`, to the signature a `WebFile` row needs.
// The writer is a template argument, so each instantiation is a plain function without captured
// state.
template <void (*Write)(TextWriter&, const FileFactSets&)>
void write_list(TextWriter& writer, const WebFile& file) {
    Write(writer, file.sets());
}

// The order of the tests matters. `has_svelte_section` is also true for parsed components and
// state modules, so only after the first test does it mean a failed one.
void write_svelte(TextWriter& writer, const WebFile& file) {
    if (file.svelte.component || file.svelte.state_module)
        write_svelte_section(writer, file.source.path, file.fact_sets, file.svelte);
    else if (has_svelte_section(file.source, file.svelte))
        write_failed_svelte_section(writer, file.source.path);
    else
        writer.null();
}

// Rows read from the `WebFile` alone. Whatever a new row needs beyond the source has to be
// gathered in `web_file_text` first.
constexpr auto kFileFields = json::record_table<WebFile>({
    {"path", [](TextWriter& w, const WebFile& r) { w.value(r.source.path); }},
    {"source_kind",
     [](TextWriter& w, const WebFile& r) {
         // `web_source_kind_text` has no name for a component, so the extension is tested before
         // it is asked.
         w.value(has_svelte_extension(r.source) ? std::string_view("svelte")
                                                : web_source_kind_text(r.source.absolute_path.generic_string()));
     }},
    {"purpose", [](TextWriter& w, const WebFile& r) { w.value(analysis::source_purpose_name(r.source.purpose)); }},
    {"module", [](TextWriter& w, const WebFile& r) { w.value(web_module_name(r.source.relative_parts)); }},
    {"source_root", [](TextWriter& w, const WebFile& r) { w.value(r.source.scope_root); }},
    {"scope", [](TextWriter& w, const WebFile& r) { w.value(configuration::root_kind_name(r.source.scope)); }},
    {"source", [](TextWriter& w, const WebFile& r) { w.lossy_text(r.source.contents); }},
    {"parse_error",
     [](TextWriter& w, const WebFile& r) {
         // Null means the analysis is not a syntax error. When there is a message, `fact_sets` is
         // empty, so the lists of the same record are empty too.
         const auto* error = std::get_if<analysis::SourceSyntaxError>(&r.source.analysis);
         if (error)
             w.value(error->message);
         else
             w.null();
     }},
    {"imports", write_list<write_web_imports>},
    {"functions", write_list<write_web_functions>},
    {"classes", write_list<write_web_classes>},
    {"models", write_list<write_web_models>},
    {"bindings", write_list<write_web_bindings>},
    {"calls", write_list<write_web_calls>},
    {"resources", write_list<write_web_resources>},
    {"re_exports", write_list<write_web_re_exports>},
    {"public_export_count", [](TextWriter& w, const WebFile& r) { w.value(public_export_count(r.fact_sets)); }},
    {"runtime_declaration_count",
     [](TextWriter& w, const WebFile& r) { w.value(runtime_declaration_count(r.fact_sets)); }},
    {"syntax_handles",
     [](TextWriter& w, const WebFile& r) {
         w.array(collect_syntax_handles(r.fact_sets, r.svelte), [&r](TextWriter& out, const SyntaxHandle& handle) {
             write_syntax_handle(out, r.source.path, handle);
         });
     }},
    {"svelte", write_svelte},
});

// `svelte` starts empty and is filled in two steps: `component` must be set first because
// `state_module` requires that there is none. A state module that failed to parse stays false
// here, as its analysis is not a `WebModuleAnalysis`, and is recognised later by
// `has_svelte_section`.
std::string web_file_text(const analysis::SourceFile& source, json::KeyOrder order) {
    WebFile file{source, fact_sets_of(source.analysis), resolved_import_table(source.resolved_imports), {}};
    file.svelte.component = component_of(source.analysis);
    file.svelte.state_module =
        !file.svelte.component && std::holds_alternative<analysis::WebModuleAnalysis>(source.analysis) &&
        model::analyzer_descriptor(source.analyzer).components && is_state_module_path(source.path);
    return json::record_text(file, kFileFields, order);
}

}  // namespace

// For example, {"lib", "api.d.ts"} is joined to "lib/api.d.ts", becomes "lib.api.d.ts" and loses
// ".d.ts", giving "lib.api". Were ".ts" tested first, "lib.api.d" would remain.
std::string web_module_name(const std::vector<std::string>& components) {
    std::string name = support::join(components, "/");
    // Separators inside a component become dots as well, so {"a/b.ts"} and {"a", "b.ts"} both give
    // "a.b".
    for (char& c : name)
        if (c == '/' || c == '\\') c = '.';
    // Stops after one suffix: "store.svelte.ts" loses ".ts" and keeps "store.svelte".
    for (std::string_view suffix : kModuleSuffixes) {
        if (name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    return name;
}

// The returned views are of string literals and stay valid after `disk_path` is gone.
std::string_view web_source_kind_text(std::string_view disk_path) {
    switch (quorv::web::syntax::classify_web_source_kind(disk_path)) {
        case WebSourceKind::Js: return "javascript";
        case WebSourceKind::Mjs: return "javascript_module";
        case WebSourceKind::Cjs: return "javascript_commonjs";
        case WebSourceKind::Jsx: return "javascript_jsx";
        case WebSourceKind::Ts: return "typescript";
        case WebSourceKind::Mts: return "typescript_module";
        case WebSourceKind::Cts: return "typescript_commonjs";
        case WebSourceKind::DTs: return "typescript_definition";
        case WebSourceKind::DMts: return "typescript_module_definition";
        case WebSourceKind::DCts: return "typescript_commonjs_definition";
        case WebSourceKind::Tsx: return "typescript_jsx";
        case WebSourceKind::Unsupported: break;
    }
    // The web preparation admits no other source.
    return "unsupported";
}

namespace {

// The document without its files: what the analyzer's row names.
constexpr auto kHeadFields = json::record_table<model::AnalyzerDescriptor>({
    json::field<&model::AnalyzerDescriptor::facts_schema_version>("schema_version"),
    json::field<&model::AnalyzerDescriptor::parser_contract>("parser_contract"),
    json::field<&model::AnalyzerDescriptor::name>("analyzer"),
});

// `record_value` returns a temporary, so its object is moved into the returned one before that
// temporary ends.
json::Object web_facts_head(const configuration::Configuration& configuration) {
    return std::move(json::record_value(kHeadFields, model::analyzer_descriptor(configuration.analyzer)).as_object());
}

}  // namespace

json::FramedDocument frame_web_custom_facts(const configuration::Configuration& configuration,
                                            const std::vector<analysis::SourceFile>& sources) {
    json::FramedDocument framed;
    framed.members = web_facts_head(configuration);
    // The key is set with null among the members, while the file texts travel separately in
    // `framed.files`.
    framed.members.set("files", nullptr);
    // The lambda captures nothing and `web_file_text` builds its own `WebFile`, so the parallel
    // calls share only the sources and constant tables, which they read. Keep it so when adding
    // rows.
    framed.files = support::ordered_parallel_map(std::span(sources), [](const analysis::SourceFile& source) {
        return web_file_text(source, json::KeyOrder::Sorted);
    });
    return framed;
}

support::Result<json::Value> collect_web_custom_facts(const configuration::Configuration& configuration,
                                                      const std::vector<analysis::SourceFile>& sources) {
    json::Object document = web_facts_head(configuration);
    json::Array files;
    files.reserve(sources.size());
    // Read back from the text a host request is written from, so that both
    // forms come from one writer.
    for (const analysis::SourceFile& source : sources) {
        // The first text that does not parse ends the whole collection with an error naming its
        // source; no partial document is returned.
        auto file = json::parse(web_file_text(source, json::KeyOrder::Declared));
        if (!file)
            return support::fail(fmt::format("The facts of {} are not valid JSON: {}", source.path, file.error()));
        files.push_back(std::move(*file));
    }
    document.set("files", std::move(files));
    return json::Value(std::move(document));
}

std::string web_facts_missing_error() { return "Web custom facts were not collected."; }

}  // namespace quorv::web_rules
