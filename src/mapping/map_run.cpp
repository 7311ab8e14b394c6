#include "mapping/map_run.hpp"

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "mapping/file_loops.hpp"
#include "mapping/index_building.hpp"
#include "mapping/map_cache.hpp"
#include "mapping/map_walks.hpp"
#include "mapping/mapping_roots.hpp"
#include "mapping/symbol_lookup.hpp"
#include "mapping/tree_rendering.hpp"
#include "platform/console.hpp"
#include "support/process_end.hpp"

namespace quorv::mapping {

namespace {

constexpr std::string_view publication_warning = "Warning: map cache publication failed; mapping output is complete.\n";

struct CachedIndex {
    ProjectIndex index;
    MapCacheStats stats;
};

bool cache_is_on(const MapOptions& options, const MapRoots& roots) {
    if (options.cache == CacheSwitch::On) return true;
    if (options.cache == CacheSwitch::Off) return false;
    return roots.cache_enabled;
}

// The modules of a cached run as read, each with its digest and the share
// stored under it; a module whose share is stored keeps no source. The
// shares of the files before the first without one are merged already.
struct ReadBack {
    std::vector<MappingModule> modules;
    std::vector<std::string> digests;
    std::vector<std::optional<ProjectIndex>> stored;
    IndexMerge merged;
    std::size_t merged_files = 0;
    // Held until files are to be parsed: widening the pool again starts
    // workers that a run parsing nothing has no task for.
    std::unique_ptr<HalfWidthPool> width;
};

// The modules of a cached run as read, each with its digest and the share
// stored under it. A larger tree's records, read while its roots were
// resolved, are looked up and checked as soon as each file's source is
// hashed, on the thread that read it, and only the sources of the files to
// parse are kept; the files are taken in order, and each share found is
// merged into the index while the later files are still being read. The
// pool begins with the sources while the records may still be being read:
// only the first lookup waits for them. A small tree's sources are read and
// hashed while its records may still be being read: each module keeps its
// source until its share is found.
support::Result<ReadBack> read_back(const MapRoots& roots, EarlyMapCacheLookup& early) {
    const std::vector<ListedModule> listed = list_python_modules(roots.import_roots);
    const bool small = is_small_tree(listed.size());
    ReadBack read;
    MapCacheLookup* lookup = nullptr;
    std::once_flag taking;
    const auto taken = [&]() -> MapCacheLookup& {
        std::call_once(taking, [&] { lookup = &early.take(roots.project_root); });
        return *lookup;
    };
    if (!small) {
        prepare_the_pool();
        read.width = std::make_unique<HalfWidthPool>();
    }
    read.digests.resize(listed.size());
    read.stored.resize(listed.size());
    StepsInOrder merge_found(listed.size(), [&](std::size_t index) {
        if (!read.stored[index]) return false;
        read.merged.add(std::move(*read.stored[index]));
        read.stored[index].reset();
        return true;
    });
    auto modules = read_python_modules_taking(
        listed, roots.project_root, [&](std::size_t index, const MappingModule& module, std::string_view) {
            read.digests[index] = compute_map_file_digest(roots.analyzer, module);
            if (small) return false;
            read.stored[index] = taken().stored_share(read.digests[index], module.path);
            const bool found = read.stored[index].has_value();
            merge_found.mark_ready(index);
            return found;
        });
    // Taken here where no file was looked up: the run's last lookups are
    // its manifest's.
    if (modules) taken();
    if (small && modules) {
        for (std::size_t index = 0; index < modules->size(); ++index) {
            MappingModule& module = (*modules)[index];
            read.stored[index] = lookup->stored_share(read.digests[index], module.path);
            if (read.stored[index]) std::string().swap(module.source);
        }
    }
    // Every file is looked up: what is left to decode beside is no file's.
    if (lookup != nullptr) lookup->stop_decoding_beside();
    if (!modules) return std::unexpected(std::move(modules.error()));
    read.merged_files = merge_found.stepped();
    read.modules = std::move(*modules);
    return read;
}

// Reuses the valid records; parses, in parallel, the modules without one. The
// first module in order that fails ends the run before anything is written.
support::Result<CachedIndex> build_cached_index(const MapRoots& roots, ReadBack& read, MapCacheLookup& lookup,
                                                const std::function<void(const ProjectIndex&)>& beside) {
    const std::vector<MappingModule>& modules = read.modules;
    MapCacheIdentity identity = map_cache_identity_of(roots.analyzer, std::move(read.digests));
    const bool manifest_hit = lookup.manifest_hit(identity);
    std::vector<std::optional<ProjectIndex>>& stored = read.stored;

    std::vector<support::Result<ProjectIndex>> fresh(modules.size());
    std::vector<std::optional<std::string>> records(modules.size());
    // Only the modules to parse reach the pool: a run that parses none
    // starts no workers.
    std::vector<std::size_t> unstored;
    for (std::size_t index = read.merged_files; index < modules.size(); ++index) {
        if (!stored[index]) unstored.push_back(index);
    }
    // Every file parsed is published, or the run fails.
    const bool publishing = !manifest_hit || !unstored.empty();
    if (publishing) lookup.close();
    if (!unstored.empty()) {
        read.width.reset();
        prepare_the_pool();
    }
    on_the_pool(0, unstored.size(), [&](std::size_t position) {
        const std::size_t index = unstored[position];
        fresh[index] = extract_module_index(modules[index]);
        if (fresh[index]) records[index] = write_map_file_record(identity.digests[index], *fresh[index]);
    });

    CachedIndex built;
    built.stats.reused_file_records = read.merged_files;
    std::vector<MapPublication> publications;
    for (std::size_t index = read.merged_files; index < modules.size(); ++index) {
        if (stored[index]) {
            read.merged.add(std::move(*stored[index]));
            ++built.stats.reused_file_records;
            continue;
        }
        if (!fresh[index]) return std::unexpected(std::move(fresh[index].error()));
        read.merged.add(std::move(*fresh[index]));
        publications.push_back({identity.digests[index], std::move(records[index])});
    }

    if (publishing) {
        bool committed = publish_map_cache(roots.project_root, identity, publications);
        built.stats.parsed_files = publications.size();
        built.stats.writes = committed ? publications.size() + 1 : 0;
        built.stats.storage_failed = !committed;
    } else {
        built.stats.manifest_hit = true;
    }
    built.index = std::move(read.merged).finish(beside);
    return built;
}

bool colour_wanted(const std::string& color) {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    if (color == "always") return true;
    return color == "auto" && platform::stdout_is_console();
}

}  // namespace

model::CommandResult run_map_command(const MapOptions& options) {
    // Every run that may read the cache begins its lookups first thing.
    std::unique_ptr<EarlyMapCacheLookup> early;
    if (options.cache != CacheSwitch::Off) early = std::make_unique<EarlyMapCacheLookup>();
    auto roots = resolve_mapping_roots(options.roots, options.target);
    if (!roots) return std::unexpected(std::move(roots.error()));
    const bool cached = cache_is_on(options, *roots);
    std::vector<MappingModule> modules;
    ProjectIndex index;
    std::optional<MapCacheStats> stats;
    // A warm run looks the symbol up as soon as the definitions are merged.
    std::optional<support::Result<const FunctionDefinition*>> selected;
    const auto select = [&](const ProjectIndex& merged) { selected = resolve_map_symbol(merged, options.symbol); };
    if (cached) {
        auto read = read_back(*roots, *early);
        if (!read) return std::unexpected(std::move(read.error()));
        auto built = build_cached_index(*roots, *read, early->settled(), select);
        if (!built) return std::unexpected(std::move(built.error()));
        index = std::move(built->index);
        stats = built->stats;
        modules = std::move(read->modules);
        support::drop_at_process_end(std::move(read->width));
    } else {
        prepare_the_pool();
        auto collected = collect_python_modules(roots->import_roots, roots->project_root, true);
        if (!collected) return std::unexpected(std::move(collected.error()));
        modules = std::move(*collected);
        auto extracted = extract_python_map_facts(modules);
        if (!extracted) return std::unexpected(std::move(extracted.error()));
        index = std::move(*extracted);
    }

    if (!selected) select(index);
    if (!*selected) return std::unexpected(std::move(selected->error()));
    const FunctionDefinition& root = ***selected;
    MapNode tree = options.direction == MapDirection::Upstream ? build_upstream_map(root, index, options.depth)
                                                               : build_downstream_map(root, index, options.depth);

    model::CommandOutcome outcome;
    outcome.stdout_text =
        render_map_tree(tree, RenderSettings{roots->project_root, options.paths, colour_wanted(options.color)});
    if (stats) {
        if (stats->storage_failed) outcome.stderr_text += publication_warning;
        if (options.cache_stats) outcome.stderr_text += render_map_cache_stats(*stats);
    }
    // Taking the index apart costs a large tree's warm run a good part of
    // its time, and letting its records go and closing the database that
    // held them more than half a millisecond; the process ends once the
    // map is written.
    support::drop_at_process_end(std::move(tree));
    support::drop_at_process_end(std::move(index));
    support::drop_at_process_end(std::move(modules));
    // Only lookups whose thread is done are left: an uncached run's thread
    // may still be reading, and is waited for.
    if (cached) support::drop_at_process_end(std::move(early));
    return outcome;
}

}  // namespace quorv::mapping
