// The `dupes` command: options, the run setup over the check's source
// resolution, the pipeline, the report and the summary line.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "check/preparation/target_sources.hpp"
#include "commands/entries.hpp"
#include "dupes/pipeline.hpp"
#include "dupes/report_rendering.hpp"
#include "dupes/run_setup.hpp"
#include "platform/console.hpp"
#include "platform/worker_pool.hpp"
#include "reporting/dupes_options.hpp"
#include "support/parallel.hpp"
#include "support/printable_text.hpp"
#include "support/process_end.hpp"

namespace quorv::commands {

namespace {

constexpr std::string_view kHelpText =
    "usage: quorv dupes [-h] [--json] [--top TOP] [--min-similarity MIN_SIMILARITY]\n"
    "                   [--min-tokens MIN_TOKENS]\n"
    "                   [--lang {python,rust,typescript,javascript,svelte}]\n"
    "                   [--path PATH] [--include-tests] [--since REV] [--diff]\n"
    "\n"
    "Report duplicated code (advisory). Findings never fail the command: it exits 0\n"
    "whenever analysis succeeds and 2 for usage, configuration, or IO errors.\n"
    "\n"
    "options:\n"
    "  -h, --help            show this help message and exit\n"
    "  --json                print deterministic JSON instead of text\n"
    "  --top TOP             number of clusters to print (default 30)\n"
    "  --min-similarity MIN_SIMILARITY\n"
    "                        minimum token similarity in (0, 1] (default 0.8)\n"
    "  --min-tokens MIN_TOKENS\n"
    "                        minimum normalised tokens per unit (default 60)\n"
    "  --lang {python,rust,typescript,javascript,svelte}\n"
    "                        analyze one language; repeat for several\n"
    "  --path PATH           only clusters with a member matching this glob; repeatable\n"
    "  --include-tests       also analyze configured tests and Rust test code\n"
    "  --since REV           only clusters touching lines changed since REV,\n"
    "                        including uncommitted and untracked files\n"
    "  --diff                show where the first two visible members diverge\n";

constexpr std::size_t kListedSkippedFiles = 5;

// The check's source resolution and partition, so that `dupes` sees the
// files `check` sees; located and read only, since nothing else of the
// check's records is read here. Each record is turned into the run's on the
// workers, the sources the run does not take into empty ones, dropped after.
support::Result<std::vector<dupes::DupesFile>> resolve_check_sources(const std::filesystem::path& repository_root,
                                                                     const std::filesystem::path& target_root,
                                                                     const configuration::Configuration& configuration,
                                                                     const dupes::SourceSelection& selection) {
    // After the walk a descriptor stays on the thread that opened it (and the
    // threads that one starts), so the walk's threads may each keep a table
    // of their own.
    auto sources =
        check::locate_target_sources(repository_root, target_root, configuration, check::WalkDescriptors::PerThread);
    if (!sources) return std::unexpected(std::move(sources.error()));
    // A taken file's repository path is never empty.
    std::vector<dupes::DupesFile> files =
        support::ordered_parallel_map(std::span(*sources), [&](check::LocatedSource& source) {
            const std::optional<dupes::Language> language =
                selection.language_of(source.repository_path, source.path, source.scope);
            if (!language) return dupes::DupesFile{};
            return dupes::DupesFile{std::move(source.absolute_path), std::move(source.repository_path),
                                    std::move(source.contents), *language};
        });
    std::erase_if(files, [](const dupes::DupesFile& file) { return file.path.empty(); });
    return files;
}

// Files that were selected but not analysed are named, so that an empty
// report never hides them.
std::string skipped_files_line(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    std::string listed;
    for (std::size_t i = 0; i < paths.size() && i < kListedSkippedFiles; ++i)
        listed += (i == 0 ? "" : ", ") + support::escape_control_characters(paths[i]);
    if (paths.size() > kListedSkippedFiles) listed += ", ...";
    return fmt::format("quorv dupes: skipped {} file{} that could not be parsed: {}\n", paths.size(),
                       paths.size() == 1 ? "" : "s", listed);
}

}  // namespace

model::CommandResult run_dupes_command(const Arguments& arguments) {
    auto parsed = reporting::parse_dupes_options(arguments);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (std::holds_alternative<reporting::DupesHelpRequest>(*parsed))
        return model::CommandOutcome{std::string(kHelpText), "", 0};
    const reporting::DupesOptions& options = std::get<reporting::DupesOptions>(*parsed);

    // The walk is the first parallel step; the configuration is read meanwhile.
    platform::start_workers();
    const auto started = std::chrono::steady_clock::now();
    if (platform::stderr_is_console()) {
        constexpr std::string_view kProgress = "quorv dupes: detecting duplicated code ...\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kProgress.data(), kProgress.size());
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return support::fail(error.message());
    const std::filesystem::path start = std::filesystem::canonical(current, error);
    if (error) return support::fail(error.message());

    auto run = dupes::prepare_dupes_run(start, options, resolve_check_sources);
    if (!run) return support::fail("quorv dupes: analysis failed: " + run.error());
    auto report = dupes::find_duplicate_clusters(*run, options);
    if (!report) return support::fail("quorv dupes: analysis failed: " + report.error());

    std::string rendered;
    if (options.json) {
        auto json = dupes::render_dupes_json(*report, options.top);
        if (!json) return std::unexpected(std::move(json.error()));
        rendered = std::move(*json);
    } else {
        rendered = dupes::render_dupes_text(*report, options.top);
    }

    const std::size_t clusters = report->clusters.size();
    std::uint64_t units = 0;
    for (const auto& [language, count] : report->unit_counts) units += count;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string summary = skipped_files_line(report->unparsed_paths);
    summary += fmt::format("quorv dupes: found {} duplicated-code cluster{} across {} units in {:.1f}s (advisory)\n",
                           clusters, clusters == 1 ? "" : "s", units, seconds);
    support::drop_at_process_end(std::move(*report));
    support::drop_at_process_end(std::move(*run));
    return model::CommandOutcome{std::move(rendered), std::move(summary), 0};
}

}  // namespace quorv::commands
