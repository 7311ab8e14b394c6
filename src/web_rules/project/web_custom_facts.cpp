#include "web_rules/project/web_custom_facts.hpp"

#include <array>

#include "configuration/root_kind.hpp"
#include "model/analyzer.hpp"
#include "support/parallel.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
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

const quorv::web::svelte::SvelteComponent* component_of(const analysis::SourceAnalysis& analysis) {
    const auto* component = std::get_if<analysis::SvelteAnalysis>(&analysis);
    return component ? component->component.get() : nullptr;
}

bool has_svelte_extension(const analysis::SourceFile& source) { return source.absolute_path.extension() == ".svelte"; }

// The Svelte object, or null: components, the state modules of a Svelte
// target and its failed components or state modules have one.
json::Value svelte_value(const analysis::SourceFile& source, std::span<const WebModuleFacts* const> fact_sets,
                         const SvelteSource& svelte) {
    if (svelte.component || svelte.state_module) return svelte_section_value(source.path, fact_sets, svelte);
    const bool svelte_target = model::analyzer_descriptor(source.analyzer).components;
    if (svelte_target && std::holds_alternative<analysis::SourceSyntaxError>(source.analysis) &&
        (has_svelte_extension(source) || is_state_module_path(source.path)))
        return failed_svelte_section_value(source.path);
    return nullptr;
}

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

}  // namespace

std::string web_module_name(const std::vector<std::string>& components) {
    std::string name = support::join(components, "/");
    for (char& c : name)
        if (c == '/' || c == '\\') c = '.';
    for (std::string_view suffix : kModuleSuffixes) {
        if (name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    return name;
}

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

json::Value extract_web_file_facts(const analysis::SourceFile& source) {
    const std::vector<const WebModuleFacts*> fact_sets = fact_sets_of(source.analysis);
    SvelteSource svelte;
    svelte.component = component_of(source.analysis);
    svelte.state_module = !svelte.component && std::holds_alternative<analysis::WebModuleAnalysis>(source.analysis) &&
                          model::analyzer_descriptor(source.analyzer).components && is_state_module_path(source.path);
    json::Value svelte_section = svelte_value(source, fact_sets, svelte);

    const auto* error = std::get_if<analysis::SourceSyntaxError>(&source.analysis);
    json::Object file;
    file.set("path", source.path);
    file.set("source_kind", has_svelte_extension(source) ? std::string_view("svelte")
                                                         : web_source_kind_text(source.absolute_path.generic_string()));
    file.set("purpose", analysis::source_purpose_name(source.purpose));
    file.set("module", web_module_name(source.relative_parts));
    file.set("source_root", source.scope_root);
    file.set("scope", std::string(configuration::root_kind_name(source.scope)));
    file.set("source", support::unicode::decode_utf8_lossy(source.contents));
    file.set("parse_error", error ? json::Value(error->message) : json::Value(nullptr));
    add_web_fact_lists(file, fact_sets, source.path, resolved_import_table(source.resolved_imports));
    file.set("public_export_count", public_export_count(fact_sets));
    file.set("runtime_declaration_count", runtime_declaration_count(fact_sets));
    json::Array handles;
    for (const SyntaxHandle& handle : collect_syntax_handles(fact_sets, svelte))
        handles.push_back(syntax_handle_value(source.path, handle));
    file.set("syntax_handles", std::move(handles));
    file.set("svelte", std::move(svelte_section));
    return file;
}

namespace {

json::Object web_facts_head(const configuration::Configuration& configuration) {
    const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(configuration.analyzer);
    json::Object document;
    document.set("schema_version", analyzer.facts_schema_version);
    document.set("parser_contract", analyzer.parser_contract);
    document.set("analyzer", analyzer.name);
    return document;
}

}  // namespace

json::FramedDocument frame_web_custom_facts(const configuration::Configuration& configuration,
                                            const std::vector<analysis::SourceFile>& sources) {
    json::FramedDocument framed;
    framed.members = web_facts_head(configuration);
    framed.members.set("files", nullptr);
    framed.files = support::ordered_parallel_map(std::span(sources), [](const analysis::SourceFile& source) {
        std::string text;
        json::append_value(text, extract_web_file_facts(source), true);
        return text;
    });
    return framed;
}

json::Value collect_web_custom_facts(const configuration::Configuration& configuration,
                                     const std::vector<analysis::SourceFile>& sources) {
    json::Object document = web_facts_head(configuration);
    json::Array files;
    files.reserve(sources.size());
    for (const analysis::SourceFile& source : sources) files.push_back(extract_web_file_facts(source));
    document.set("files", std::move(files));
    return document;
}

std::string web_facts_missing_error() { return "Web custom facts were not collected."; }

}  // namespace quorv::web_rules
