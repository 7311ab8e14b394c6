/*
 * Turns the configuration read for a start path into the input of a duplicate search: settings,
 * canonical repository root, source roots and one sorted list of files with no path twice. The
 * languages asked for and the compiled exclusions become a SourceSelection, which is handed to the
 * resolver once per target so that it can ask which files to take and as what language. The
 * targets' lists are joined in target order before sorting, so a path found by two targets keeps
 * the earlier target's entry. The first step that fails ends the setup with its error.
 */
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
    // The parts `./web/` and `src//app` give `web/src/app`; parts made only of `.` or slashes give
    // an empty string. A `..` component is kept as it stands, not resolved.
    std::string out;
    for (std::string_view part : parts) {
        std::size_t start = 0;
        while (start <= part.size()) {
            const std::size_t slash = part.find('/', start);
            const std::string_view piece =
                part.substr(start, slash == std::string_view::npos ? part.npos : slash - start);
            // The separator goes in only once something has been written, so the result never
            // starts with a slash, even for a part such as `/web`.
            if (!piece.empty() && piece != ".") out += (out.empty() ? "" : "/") + std::string(piece);
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    return out;
}

// For `src/app` this is `src`; an entry without a slash has an empty parent, which
// normalise_root_text then drops, leaving just the target's root.
std::string_view parent_text(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash);
}

// Compares whole path components: `tests/a.rs` and `x/benches/b.rs` count as tests, while
// `src/tests.rs` and `mytests/a.rs` do not.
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
    // The test is "not less" rather than "greater", so two equal neighbours count as out of order
    // too and duplicates can't slip through the early return.
    const auto out_of_order =
        std::adjacent_find(files.begin(), files.end(),
                           [](const DupesFile& left, const DupesFile& right) { return !(left.path < right.path); });
    if (out_of_order == files.end()) return files;
    // Stability matters here: among equal paths the input order survives, and std::unique then
    // keeps the first, which is the earliest target's entry.
    std::stable_sort(files.begin(), files.end(),
                     [](const DupesFile& left, const DupesFile& right) { return left.path < right.path; });
    const auto last = std::unique(files.begin(), files.end(), [](const DupesFile& left, const DupesFile& right) {
        return left.path == right.path;
    });
    files.erase(last, files.end());
    return files;
}

// The targets' files in target order: the first target's own vector, the
// others' moved after it on the workers into fresh storage.
std::vector<DupesFile> joined_files(std::vector<std::vector<DupesFile>>& per_target) {
    // With a single target nothing has to be joined, so its vector is handed on without moving the
    // files one by one. Either way `per_target` is used up.
    if (per_target.size() == 1) return std::move(per_target.front());
    std::vector<std::vector<DupesFile>*> parts;
    for (std::vector<DupesFile>& files : per_target) parts.push_back(&files);
    return support::join_in_parallel(std::span<std::vector<DupesFile>* const>(parts));
}

}  // namespace

std::optional<Language> dupes_file_language(std::string_view path) {
    // Asked before the extension is looked at, because a declaration file such as `a.d.ts` would
    // otherwise pass as TypeScript by its last extension.
    if (quorv::web::syntax::is_declaration_file_name(path)) return std::nullopt;
    // The last dot is sought in the whole path. If it lies in a directory name, as in `a.b/c`, the
    // extension becomes `b/c` and matches no language. The comparisons below are case-sensitive,
    // so `A.PY` has no language either.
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

std::optional<Language> SourceSelection::language_of(std::string_view repository_path, std::string_view target_path,
                                                     configuration::RootKind root_role) const {
    const std::optional<Language> language = dupes_file_language(repository_path);
    if (!language) return std::nullopt;
    // A root with the Test role makes a file of any language a test; the directory names count for
    // Rust alone. They are looked up in the path below the target root, so a target that itself
    // lies under a directory named `tests` doesn't turn all its files into tests.
    const bool test =
        root_role == configuration::RootKind::Test || (*language == Language::Rust && is_rust_test_path(target_path));
    if (std::find(languages_.begin(), languages_.end(), *language) == languages_.end()) return std::nullopt;
    if (test && !include_tests_) return std::nullopt;
    if (excluded_.matches(repository_path)) return std::nullopt;
    return language;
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
    // A bare file name has an empty parent path, which canonical could not resolve, so this case
    // gets its own error first.
    if (!dupes->path.has_parent_path()) return support::fail(configuration::no_parent_directory_error());
    std::error_code error;
    // Canonical needs the directory to exist and resolves symbolic links, so the target roots
    // below are worked out from one settled form of the root.
    run.repository_root = std::filesystem::canonical(dupes->path.parent_path(), error);
    if (error) return support::fail(error.message());
    run.settings = std::move(dupes->settings);
    // Compiled before any target is resolved, so a pattern that doesn't compile stops the run
    // before sources are gathered.
    auto excluded = support::compile_path_globs(run.settings.exclude);
    if (!excluded) return std::unexpected(excluded.error());

    std::vector<Language> languages;
    // Names that parse_language doesn't know are passed over. If no language remains, the
    // selection turns down every file.
    for (const std::string& name : options.langs)
        if (auto language = parse_language(name)) languages.push_back(*language);
    const SourceSelection selection(std::move(languages), options.include_tests, std::move(*excluded));

    std::vector<std::vector<DupesFile>> per_target;
    for (const configuration::LoadedConfiguration& target : *targets) {
        const configuration::Configuration& configuration = target.configuration;
        auto target_root = configuration::resolve_target_root(run.repository_root, configuration.root);
        if (!target_root) return std::unexpected(target_root.error());
        // For analyzers with import roots, the parent of each configured root is a source root,
        // and so is the target root itself. With root `backend` and entry `src/app` this adds
        // `backend/src` and then `backend`; a target root of `.` adds the empty string.
        if (model::analyzer_descriptor(configuration.analyzer).import_roots) {
            for (const std::string& entry : configuration.roots)
                run.source_roots.push_back(normalise_root_text({configuration.root, parent_text(entry)}));
            run.source_roots.push_back(normalise_root_text({configuration.root}));
        }
        auto files = resolve_sources(run.repository_root, *target_root, configuration, selection);
        if (!files) return std::unexpected(files.error());
        per_target.push_back(std::move(*files));
    }
    // Repeats are common, since sibling entries such as `src/a` and `src/b` share the parent
    // `src`. The linear search keeps the order of first appearance, which sorting would lose; it
    // looks only at `unique_roots`, so the strings already moved out of `run.source_roots` are
    // never compared.
    std::vector<std::string> unique_roots;
    for (std::string& root : run.source_roots)
        if (std::find(unique_roots.begin(), unique_roots.end(), root) == unique_roots.end())
            unique_roots.push_back(std::move(root));
    run.source_roots = std::move(unique_roots);
    run.files = unique_by_path(joined_files(per_target));
    return run;
}

}  // namespace quorv::dupes
