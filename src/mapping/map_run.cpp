#include "mapping/map_run.hpp"

#include <cstdlib>
#include <optional>

#include <tbb/task_group.h>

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

// Reuses the valid records; parses, in parallel, the modules without one. The
// first module in order that fails ends the run before anything is written.
support::Result<CachedIndex> build_cached_index(const MapRoots& roots, const std::vector<MappingModule>& modules,
                                                MapCacheLookup& lookup) {
    MapCacheIdentity identity = compute_map_cache_identity(roots.analyzer, modules);
    StoredMapCache cache = lookup.load(identity, modules);
    const bool manifest_hit = cache.manifest_hit;
    std::vector<std::optional<ProjectIndex>>& stored = cache.shares;

    std::vector<support::Result<ProjectIndex>> fresh(modules.size());
    std::vector<std::optional<std::string>> records(modules.size());
    // Only the modules to parse reach the pool: a run that parses none
    // starts no workers.
    std::vector<std::size_t> unstored;
    for (std::size_t index = 0; index < modules.size(); ++index) {
        if (!stored[index]) unstored.push_back(index);
    }
    on_the_pool(0, unstored.size(), [&](std::size_t position) {
        const std::size_t index = unstored[position];
        fresh[index] = extract_module_index(modules[index]);
        if (fresh[index]) records[index] = write_map_file_record(identity.digests[index], *fresh[index]);
    });

    CachedIndex built;
    std::vector<ProjectIndex> shares;
    std::vector<MapPublication> publications;
    shares.reserve(modules.size());
    for (std::size_t index = 0; index < modules.size(); ++index) {
        if (stored[index]) {
            shares.push_back(std::move(*stored[index]));
            ++built.stats.reused_file_records;
            continue;
        }
        if (!fresh[index]) return std::unexpected(std::move(fresh[index].error()));
        shares.push_back(std::move(*fresh[index]));
        publications.push_back({identity.digests[index], std::move(records[index])});
    }

    if (!manifest_hit || !publications.empty()) {
        bool committed = publish_map_cache(roots.project_root, identity, publications);
        built.stats.parsed_files = publications.size();
        built.stats.writes = committed ? publications.size() + 1 : 0;
        built.stats.storage_failed = !committed;
    } else {
        built.stats.manifest_hit = true;
    }
    built.index = build_project_index(std::move(shares));
    return built;
}

// A warm run of a tree that is not small reads its stored records while the
// pool reads and hashes its sources: the scan is the serial part of reading
// the records back, and needs none of the digests.
support::Result<std::vector<MappingModule>> collect_beside_stored_records(const MapRoots& roots,
                                                                          MapCacheLookup& lookup) {
    tbb::task_group scan;
    scan.run([&] { lookup.read_file_records(); });
    auto modules = collect_python_modules(roots.import_roots, roots.project_root);
    scan.wait();
    return modules;
}

bool colour_wanted(const std::string& color) {
    if (std::getenv("NO_COLOR") != nullptr) return false;
    if (color == "always") return true;
    return color == "auto" && platform::stdout_is_console();
}

}  // namespace

model::CommandResult run_map_command(const MapOptions& options) {
    auto roots = resolve_mapping_roots(options.roots, options.target);
    if (!roots) return std::unexpected(std::move(roots.error()));
    const bool cached = cache_is_on(options, *roots);
    std::optional<MapCacheLookup> lookup;
    bool read_ahead = false;
    if (cached) {
        lookup.emplace(roots->project_root);
        std::optional<std::size_t> published = lookup->published_file_count();
        read_ahead = published && !is_small_tree(*published);
    }
    auto modules = read_ahead ? collect_beside_stored_records(*roots, *lookup)
                              : collect_python_modules(roots->import_roots, roots->project_root, !cached);
    if (!modules) return std::unexpected(std::move(modules.error()));

    ProjectIndex index;
    std::optional<MapCacheStats> stats;
    if (cached) {
        auto built = build_cached_index(*roots, *modules, *lookup);
        if (!built) return std::unexpected(std::move(built.error()));
        index = std::move(built->index);
        stats = built->stats;
    } else {
        auto extracted = extract_python_map_facts(*modules);
        if (!extracted) return std::unexpected(std::move(extracted.error()));
        index = std::move(*extracted);
    }

    auto selected = resolve_map_symbol(index, options.symbol);
    if (!selected) return std::unexpected(std::move(selected.error()));
    MapNode tree = options.direction == MapDirection::Upstream ? build_upstream_map(**selected, index, options.depth)
                                                               : build_downstream_map(**selected, index, options.depth);

    model::CommandOutcome outcome;
    outcome.stdout_text =
        render_map_tree(tree, RenderSettings{roots->project_root, options.paths, colour_wanted(options.color)});
    if (stats) {
        if (stats->storage_failed) outcome.stderr_text += publication_warning;
        if (options.cache_stats) outcome.stderr_text += render_map_cache_stats(*stats);
    }
    // Taking the index apart costs a large tree's warm run a good part of
    // its time; the process ends once the map is written.
    support::drop_at_process_end(std::move(tree));
    support::drop_at_process_end(std::move(index));
    support::drop_at_process_end(std::move(*modules));
    return outcome;
}

}  // namespace quorv::mapping
