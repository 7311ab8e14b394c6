/*
 * Takes the walked sources of a web target through parsing and import resolution, filling each
 * source in place. Parser kinds are chosen for all sources first, then the files are parsed in
 * parallel, mapped to canonical paths, and their imports looked up in that map. The vectors of
 * kinds, canonical paths and statuses all run parallel to the sources, so one index means the same
 * file everywhere and the source order must not change in between. Resolution settings are
 * complete and sorted before the first import is resolved, and the worker tasks only read them.
 */
#include "web_rules/project/web_source_preparation.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include "model/analyzer.hpp"
#include "platform/os_error.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/svelte_component.hpp"
#include "web/syntax/source_kind.hpp"
#include "web_rules/project/svelte_config_aliases.hpp"
#include "web_rules/project/typescript_config_paths.hpp"
#include "web_rules/project/web_import_resolution.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;
using quorv::web::syntax::WebSourceKind;
namespace {

std::string os_text(const std::error_code& error) { return platform::os_error_text(error.value()); }

// Turns the configured roots into absolute paths, kept in configuration order because the import
// context relies on it. An empty configuration gives an empty list, and one bad root fails the
// call.
support::Result<std::vector<fs::path>> canonical_source_roots(const fs::path& target_root,
                                                              std::span<const std::string> configured) {
    std::vector<fs::path> roots;
    for (const std::string& root : configured) {
        const fs::path joined = target_root / root;
        std::error_code error;
        fs::path resolved;
        // A root that does not exist cannot be made canonical, so it is only normalised lexically.
        // Either form then goes through the same containment test: for a target "/r/t" the missing
        // root "../x" becomes "/r/x" and is refused.
        if (!metadata_readable(joined)) {
            resolved = normalize_path_lexically(joined);
        } else {
            resolved = fs::canonical(joined, error);
            if (error)
                return support::fail(
                    fmt::format("Could not canonicalize web source root {}: {}", root, os_text(error)));
        }
        // Joining an absolute root discards target_root altogether, so this test is also what
        // keeps such a root inside the target.
        if (!lies_within(resolved, target_root))
            return support::fail(fmt::format("Web source root escapes the target: {}.", root));
        roots.push_back(std::move(resolved));
    }
    return roots;
}

// How each source is parsed; the first source no parser takes fails the
// target before any parsing starts.
support::Result<std::vector<WebSourceKind>> dispatch_parsers(model::Analyzer analyzer,
                                                             std::span<const analysis::SourceFile> sources) {
    std::vector<WebSourceKind> kinds;
    kinds.reserve(sources.size());
    for (const analysis::SourceFile& source : sources) {
        // Components are picked out by extension before the classifier is asked, because they are
        // marked with the Unsupported kind that otherwise means rejection. The comparison is
        // exact, so "A.SVELTE" goes on to the classifier.
        if (file_extension(source.absolute_path) == "svelte") {
            // Whether components are accepted depends on the analyzer's descriptor, so a "svelte"
            // file fails the target under an analyzer without them.
            if (!model::analyzer_descriptor(analyzer).components)
                return support::fail(
                    fmt::format("Parser dispatch rejected unsupported TypeScript source: {}", source.repository_path));
            kinds.push_back(WebSourceKind::Unsupported);
            continue;
        }
        const WebSourceKind kind = quorv::web::syntax::classify_web_source_kind(source.absolute_path.native());
        if (kind == WebSourceKind::Unsupported)
            return support::fail(fmt::format("Parser dispatch rejected unsupported {} source: {}",
                                             model::analyzer_name(analyzer), source.repository_path));
        kinds.push_back(kind);
    }
    return kinds;
}

analysis::SourceSyntaxError syntax_error_of(const quorv::web::syntax::SourceSyntaxError& error) {
    return {error.message, static_cast<std::uint32_t>(error.line), static_cast<std::uint32_t>(error.column)};
}

// "Unsupported" stands for a component here: dispatch has rejected the rest.
analysis::SourceAnalysis parse_source(const analysis::SourceFile& source, WebSourceKind kind) {
    if (kind == WebSourceKind::Unsupported) {
        auto component = quorv::web::svelte::parse_svelte_component(source.contents);
        if (!component) return syntax_error_of(component.error());
        // The parsed form is held through a shared pointer to const, so copies of the analysis
        // share one component instead of duplicating it.
        return analysis::SvelteAnalysis{
            std::make_shared<const quorv::web::svelte::SvelteComponent>(std::move(*component))};
    }
    auto facts = quorv::web::extract_script_facts(source.contents, kind);
    if (!facts) return syntax_error_of(facts.error());
    return analysis::WebModuleAnalysis{std::make_shared<const quorv::web::WebModuleFacts>(std::move(*facts))};
}

// Files are independent; results land by index, so order never depends on
// scheduling.
void parse_sources(std::vector<analysis::SourceFile>& sources, std::span<const WebSourceKind> kinds) {
    // Each task writes only its own element and the vector is not resized meanwhile, so no lock is
    // needed. `kinds` must be at least as long as `sources`.
    oneapi::tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t index) {
        sources[index].analysis = parse_source(sources[index], kinds[index]);
    });
}

// The listing of its directory usually answers; the file system is asked
// for the rest and names the failure.
support::Result<fs::path> canonical_source(const analysis::SourceFile& source, const ImportProbes& probes) {
    // No answer from the probe and an answer that the file is missing are treated alike: both fall
    // through to the file system, whose error text then goes into the message.
    if (auto probed = probes.probe(source.absolute_path.native()); probed && probed->exists)
        return std::move(probed->resolved);
    std::error_code error;
    fs::path canonical = fs::canonical(source.absolute_path, error);
    if (error)
        return support::fail(
            fmt::format("Could not canonicalize web source {}: {}", source.absolute_path.string(), os_text(error)));
    return canonical;
}

// The sources by their canonical paths, and each source's own.
struct ModulePaths {
    // Keyed by native canonical path text, with the target-relative path as value, the form
    // WebImportContext expects for module_paths.
    std::unordered_map<std::string, std::string> by_canonical;
    std::vector<fs::path> canonicals;
};

// Finds the canonical path of every source and checks that it lies in the target. The lookups run
// in parallel, but the checks and the map are done afterwards on one thread.
support::Result<ModulePaths> module_paths_of(std::span<const analysis::SourceFile> sources, const fs::path& target_root,
                                             const ImportProbes& probes) {
    // The file system answers for each source on the worker pool; the map
    // is filled in source order, so the first failure is the one reported.
    std::vector<support::Result<fs::path>> canonicals(sources.size(), fs::path());
    oneapi::tbb::parallel_for(std::size_t{0}, sources.size(),
                              [&](std::size_t index) { canonicals[index] = canonical_source(sources[index], probes); });
    ModulePaths paths;
    paths.canonicals.reserve(sources.size());
    for (std::size_t index = 0; index < sources.size(); ++index) {
        const analysis::SourceFile& source = sources[index];
        auto& canonical = canonicals[index];
        if (!canonical) return std::unexpected(std::move(canonical.error()));
        if (!lies_within(*canonical, target_root))
            return support::fail(fmt::format("Web source escapes the target: {}.", source.absolute_path.string()));
        // Two sources that are links to one file share a key and the later one wins. `canonicals`
        // still gets an entry for each, so its indexes stay in step with the sources.
        paths.by_canonical.insert_or_assign(canonical->native(), source.path);
        paths.canonicals.push_back(std::move(*canonical));
    }
    return paths;
}

// Tries the names in the same order as resolve_web_target_roots, so both settle on the same file
// when the directory has not changed.
std::optional<fs::path> typescript_config_file(const fs::path& target_root) {
    for (std::string_view name : {"tsconfig.json", "jsconfig.json"}) {
        const fs::path joined = target_root / name;
        if (is_regular_file_at(joined)) return joined;
    }
    return std::nullopt;
}

// Builds the TypeScript part of the resolution settings from the project inputs already read.
// Without a config file, or when that file is not among the inputs, the result is the default
// settings and not an error.
support::Result<WebResolutionConfig> typescript_resolution(const fs::path& target_root,
                                                           std::span<const analysis::ProjectInput> inputs) {
    const std::optional<fs::path> file = typescript_config_file(target_root);
    if (!file) return WebResolutionConfig{};
    std::error_code error;
    const fs::path canonical = fs::canonical(*file, error);
    if (error)
        return support::fail(
            fmt::format("Could not canonicalize TypeScript config {}: {}", file->string(), os_text(error)));
    // The map holds pointers into `inputs`, so it may not outlive the span. Keys are canonical to
    // match however a path was spelled; an input that has since vanished keeps its lexical form.
    ProjectInputsByPath by_path;
    for (const analysis::ProjectInput& input : inputs)
        by_path.insert_or_assign(canonical_or_normalized(input.absolute_path), &input);
    const analysis::ProjectInput* own = nullptr;
    for (const analysis::ProjectInput& input : inputs) {
        // Compared in canonical form, because `file` was joined from a fixed name and may be a
        // link, while the inputs may carry the resolved path.
        if (canonical_or_normalized(input.absolute_path) == canonical) {
            own = &input;
            break;
        }
    }
    if (own == nullptr) return WebResolutionConfig{};
    return read_typescript_paths(canonical, *own, by_path);
}

support::Status apply_svelte_configs(WebResolutionConfig& resolution, const fs::path& target_root,
                                     std::span<const analysis::ProjectInput> inputs) {
    // Applied in input order on top of what the TypeScript chain left in `resolution`, so a later
    // Svelte config works on the outcome of the earlier ones. A config that cannot be scanned
    // fails the target.
    for (const analysis::ProjectInput& input : inputs) {
        if (!is_svelte_config_name(input.absolute_path)) continue;
        auto scan = read_svelte_config_aliases(input.contents, input.repository_path);
        if (!scan) return std::unexpected(std::move(scan.error()));
        apply_svelte_aliases(resolution, *scan, target_root, input.repository_path);
    }
    return {};
}

// Lists the specifiers of a module, or of all scripts of a component together. A source that holds
// a syntax error matches neither branch and yields none, so it passes through import resolution
// with an empty list.
std::vector<std::string> import_specifiers(const analysis::SourceAnalysis& analysis) {
    std::vector<std::string> specifiers;
    if (const auto* module = std::get_if<analysis::WebModuleAnalysis>(&analysis)) {
        for (const auto& import : module->facts->imports) specifiers.push_back(import.specifier);
    } else if (const auto* component = std::get_if<analysis::SvelteAnalysis>(&analysis)) {
        for (const quorv::web::svelte::SvelteScript& script : component->component->scripts)
            for (const auto& import : script.facts.imports) specifiers.push_back(import.specifier);
    }
    // Sorted and made unique so that a specifier imported in several places, such as both scripts
    // of a component, is resolved once and the stored list does not depend on import order.
    std::sort(specifiers.begin(), specifiers.end());
    specifiers.erase(std::unique(specifiers.begin(), specifiers.end()), specifiers.end());
    return specifiers;
}

support::Status resolve_source_imports(analysis::SourceFile& source, const fs::path& importer,
                                       const WebImportContext& context) {
    std::vector<web::ResolvedImport> resolved;
    for (const std::string& specifier : import_specifiers(source.analysis)) {
        auto target = resolve_web_imports(specifier, importer, context);
        if (!target) return std::unexpected(std::move(target.error()));
        // An import that names no source of the target is stored too, with an empty target, so it
        // can be told apart from a specifier the source does not have.
        resolved.push_back({specifier, std::move(*target)});
    }
    source.resolved_imports = std::move(resolved);
    return {};
}

// Each source's imports are resolved on the worker pool (the probes of the
// file system are most of a web check's preparation); the first failure in
// source order is the one reported.
support::Status resolve_imports(std::vector<analysis::SourceFile>& sources, std::span<const fs::path> importers,
                                const WebImportContext& context) {
    // One slot per source lets the tasks report without sharing anything. A failure does not stop
    // the others; if sources 2 and 5 both fail, the loop below returns the status of source 2
    // whichever finished first.
    std::vector<support::Status> statuses(sources.size());
    oneapi::tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t index) {
        statuses[index] = resolve_source_imports(sources[index], importers[index], context);
    });
    for (support::Status& status : statuses)
        if (!status) return status;
    return {};
}

}  // namespace

support::Result<std::vector<analysis::SourceFile>> prepare_web_sources(
    model::Analyzer analyzer, const fs::path& target_root, std::vector<analysis::SourceFile> sources,
    std::span<const analysis::ProjectInput> project_inputs, std::span<const std::string> source_roots,
    std::span<const analysis::ListedDirectory> listings) {
    std::error_code error;
    // Every containment test below compares canonical paths with this root, so it has to be
    // canonical itself, or a target reached through a link would seem to lie elsewhere than its
    // files.
    const fs::path root = fs::canonical(target_root, error);
    if (error)
        return support::fail(
            fmt::format("Could not canonicalize target root {}: {}", target_root.string(), os_text(error)));
    auto roots = canonical_source_roots(root, source_roots);
    if (!roots) return std::unexpected(std::move(roots.error()));
    auto kinds = dispatch_parsers(analyzer, sources);
    if (!kinds) return std::unexpected(std::move(kinds.error()));
    parse_sources(sources, *kinds);
    // Built once from the listings and shared by the canonical path lookup and the import
    // resolution, both of which read it from worker threads.
    const ImportProbes probes(root, listings);
    auto module_paths = module_paths_of(sources, root, probes);
    if (!module_paths) return std::unexpected(std::move(module_paths.error()));

    auto resolution = typescript_resolution(root, project_inputs);
    if (!resolution) return std::unexpected(std::move(resolution.error()));
    if (auto svelte = apply_svelte_configs(*resolution, root, project_inputs); !svelte)
        return std::unexpected(std::move(svelte.error()));
    // Has to wait until the TypeScript and Svelte settings are both in, and to come before the
    // first lookup; sorting earlier would miss changes the Svelte configs make.
    sort_path_aliases(resolution->path_aliases);

    // The context holds references only, so these locals must stay alive and unchanged until
    // resolve_imports returns.
    const WebImportContext context{root, module_paths->by_canonical, *resolution, *roots, probes};
    if (auto resolved = resolve_imports(sources, module_paths->canonicals, context); !resolved)
        return std::unexpected(std::move(resolved.error()));
    return sources;
}

}  // namespace quorv::web_rules
