#include "dupes/run_setup.hpp"

#include <algorithm>
#include <system_error>

#include "configuration/dupes_settings.hpp"
#include "configuration/loading.hpp"
#include "configuration/root_resolution.hpp"
#include "model/analyzer.hpp"
#include "support/parallel.hpp"
#include "support/path_pattern.hpp"
#include "web/syntax/source_kind.hpp"

namespace quorv::dupes {

namespace {

// Parts split on "/" without empty and "." components, joined again.
std::string normalise_root_text(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        std::size_t start = 0;
        while (start <= part.size()) {
            const std::size_t slash = part.find('/', start);
            const std::string_view piece =
                part.substr(start, slash == std::string_view::npos ? part.npos : slash - start);
            if (!piece.empty() && piece != ".") out += (out.empty() ? "" : "/") + std::string(piece);
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    return out;
}

std::string_view parent_text(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash);
}

bool is_rust_test_path(std::string_view target_path) {
    std::size_t start = 0;
    while (start <= target_path.size()) {
        const std::size_t slash = target_path.find('/', start);
        const std::string_view piece =
            target_path.substr(start, slash == std::string_view::npos ? target_path.npos : slash - start);
        if (piece == "tests" || piece == "benches") return true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return false;
}

// Sorted by path, the first of each path kept. One target's files come
// sorted and unique already, as its source walk leaves them.
std::vector<DupesFile> unique_by_path(std::vector<DupesFile> files) {
    const auto out_of_order =
        std::adjacent_find(files.begin(), files.end(),
                           [](const DupesFile& left, const DupesFile& right) { return !(left.path < right.path); });
    if (out_of_order == files.end()) return files;
    std::stable_sort(files.begin(), files.end(),
                     [](const DupesFile& left, const DupesFile& right) { return left.path < right.path; });
    const auto last = std::unique(files.begin(), files.end(), [](const DupesFile& left, const DupesFile& right) {
        return left.path == right.path;
    });
    files.erase(last, files.end());
    return files;
}

// A target's resolved sources and, in their order, those the run takes.
struct TargetSelection {
    std::vector<ResolvedSource> sources;
    std::vector<std::pair<std::size_t, Language>> kept;
};

// The taken files in target order, of two records of one path the first
// target's first. Built on the workers into fresh storage: one thread
// faulting in a record a file was a serial stretch of the run.
std::vector<DupesFile> selected_files(std::vector<TargetSelection>& selections) {
    std::size_t total = 0;
    for (const TargetSelection& selection : selections) total += selection.kept.size();
    std::vector<DupesFile> files = support::fresh_vector_in_parallel<DupesFile>(total);
    std::size_t first = 0;
    for (TargetSelection& selection : selections) {
        tbb::parallel_for(std::size_t{0}, selection.kept.size(), [&](std::size_t index) {
            const auto& [source_index, language] = selection.kept[index];
            ResolvedSource& source = selection.sources[source_index];
            files[first + index] = DupesFile{std::move(source.disk_path), std::move(source.repository_path),
                                             std::move(source.content), language};
        });
        first += selection.kept.size();
    }
    return files;
}

}  // namespace

std::optional<Language> dupes_file_language(std::string_view path) {
    if (quorv::web::syntax::is_declaration_file_name(path)) return std::nullopt;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view extension = path.substr(dot + 1);
    if (extension == "py") return Language::Python;
    if (extension == "rs") return Language::Rust;
    if (extension == "ts" || extension == "tsx" || extension == "mts" || extension == "cts")
        return Language::Typescript;
    if (extension == "js" || extension == "jsx" || extension == "mjs" || extension == "cjs")
        return Language::Javascript;
    if (extension == "svelte") return Language::Svelte;
    return std::nullopt;
}

support::Result<DupesRun> prepare_dupes_run(const std::filesystem::path& start, const reporting::DupesOptions& options,
                                            const TargetSourceResolver& resolve_sources) {
    // One read of the configuration serves the targets and the `[dupes]` table.
    auto document = configuration::read_configuration_document(start);
    if (!document) return std::unexpected(document.error());
    auto targets = configuration::load_target_configurations(*document, std::nullopt);
    if (!targets) return std::unexpected(targets.error());
    auto dupes = configuration::load_dupes_settings(*document);
    if (!dupes) return std::unexpected(dupes.error());

    DupesRun run;
    if (!dupes->path.has_parent_path()) return support::fail(configuration::no_parent_directory_error());
    std::error_code error;
    run.repository_root = std::filesystem::canonical(dupes->path.parent_path(), error);
    if (error) return support::fail(error.message());
    run.settings = std::move(dupes->settings);
    auto excluded = support::compile_path_globs(run.settings.exclude);
    if (!excluded) return std::unexpected(excluded.error());

    std::vector<Language> languages;
    for (const std::string& name : options.langs)
        if (auto language = parse_language(name)) languages.push_back(*language);

    std::vector<TargetSelection> selections;
    for (const configuration::LoadedConfiguration& target : *targets) {
        const configuration::Configuration& configuration = target.configuration;
        auto target_root = configuration::resolve_target_root(run.repository_root, configuration.root);
        if (!target_root) return std::unexpected(target_root.error());
        if (model::analyzer_descriptor(configuration.analyzer).import_roots) {
            for (const std::string& entry : configuration.roots)
                run.source_roots.push_back(normalise_root_text({configuration.root, parent_text(entry)}));
            run.source_roots.push_back(normalise_root_text({configuration.root}));
        }
        auto sources = resolve_sources(run.repository_root, *target_root, configuration);
        if (!sources) return std::unexpected(sources.error());
        TargetSelection& selection = selections.emplace_back();
        selection.sources = std::move(*sources);
        for (std::size_t index = 0; index < selection.sources.size(); ++index) {
            const ResolvedSource& source = selection.sources[index];
            const std::optional<Language> language = dupes_file_language(source.repository_path);
            if (!language) continue;
            const bool test = source.root_role == configuration::RootKind::Test ||
                              (*language == Language::Rust && is_rust_test_path(source.target_path));
            if (std::find(languages.begin(), languages.end(), *language) == languages.end()) continue;
            if (test && !options.include_tests) continue;
            if (excluded->matches(source.repository_path)) continue;
            selection.kept.emplace_back(index, *language);
        }
    }
    std::vector<std::string> unique_roots;
    for (std::string& root : run.source_roots)
        if (std::find(unique_roots.begin(), unique_roots.end(), root) == unique_roots.end())
            unique_roots.push_back(std::move(root));
    run.source_roots = std::move(unique_roots);
    run.files = unique_by_path(selected_files(selections));
    return run;
}

}  // namespace quorv::dupes
