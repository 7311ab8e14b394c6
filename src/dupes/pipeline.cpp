#include "dupes/pipeline.hpp"

#include <algorithm>
#include <unordered_set>

#include "dupes/contracts/forced_units.hpp"
#include "dupes/matching/sequence_matching.hpp"
#include "dupes/matching/winnowing.hpp"
#include "dupes/member_diffs.hpp"
#include "dupes/unit_collection.hpp"
#include "support/parallel.hpp"
#include "support/path_pattern.hpp"
#include "support/process_end.hpp"

namespace quorv::dupes {

namespace {

using LinkMap = std::map<std::pair<std::uint64_t, std::uint64_t>, DuplicateLink>;

// Hashes the bucket and the whole id sequence of one unit, so that only
// units with equal hashes need to be compared.
std::uint64_t exact_key_hash(const DuplicateUnit& unit) {
    const std::string_view bucket = language_bucket(unit.language);
    std::uint64_t h = 0x9E3779B97F4A7C15ULL * (bucket.size() + 1) + static_cast<std::uint64_t>(bucket.front());
    for (std::uint32_t id : unit.token_ids) {
        h = (h ^ id) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
    }
    return h ^ unit.token_ids.size();
}

bool same_exact_key(const DuplicateUnit& a, const DuplicateUnit& b) {
    return language_bucket(a.language) == language_bucket(b.language) && a.token_ids == b.token_ids;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> exact_unit_groups(std::span<const DuplicateUnit> units,
                                                          std::span<const std::uint64_t> key_hashes) {
    // Ordered by hash and then by index; a run of one hash is split by real
    // equality, which keeps every group in index order.
    std::vector<std::uint32_t> order(units.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        return key_hashes[x] != key_hashes[y] ? key_hashes[x] < key_hashes[y] : x < y;
    });
    std::vector<std::vector<std::uint32_t>> groups;
    std::vector<std::uint32_t> rest;
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && key_hashes[order[end]] == key_hashes[order[begin]]) ++end;
        rest.assign(order.begin() + static_cast<std::ptrdiff_t>(begin),
                    order.begin() + static_cast<std::ptrdiff_t>(end));
        while (rest.size() > 1) {
            std::vector<std::uint32_t> group;
            const DuplicateUnit& first = units[rest.front()];
            std::erase_if(rest, [&](std::uint32_t u) {
                if (!same_exact_key(first, units[u])) return false;
                group.push_back(u);
                return true;
            });
            if (group.size() > 1) groups.push_back(std::move(group));
        }
        begin = end;
    }
    return groups;
}

namespace {

void link_exact_groups(const std::vector<DuplicateUnit>& units, LinkMap& links) {
    const std::vector<std::uint64_t> hashes = support::ordered_parallel_map(
        std::span<const DuplicateUnit>(units), [](const DuplicateUnit& unit) { return exact_key_hash(unit); });
    for (const std::vector<std::uint32_t>& group : exact_unit_groups(units, hashes)) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            for (std::size_t j = i + 1; j < group.size(); ++j) {
                const DuplicateUnit& a = units[group[i]];
                const DuplicateUnit& b = units[group[j]];
                const CloneCategory category =
                    a.raw_fingerprint == b.raw_fingerprint ? CloneCategory::Exact : CloneCategory::Renamed;
                links[{group[i], group[j]}] = DuplicateLink{group[i], group[j], 1.0, category};
            }
        }
    }
}

}  // namespace

support::Result<DupesReport> find_duplicate_clusters(const DupesRun& run, const reporting::DupesOptions& options,
                                                     const GitRunner& git) {
    std::optional<ChangeMap> changes;
    if (options.since) {
        auto collected = collect_changed_lines(run.repository_root, *options.since, git);
        if (!collected) return std::unexpected(collected.error());
        changes = std::move(*collected);
    }
    auto path_filter = support::compile_path_globs(options.paths);
    if (!path_filter) return std::unexpected(path_filter.error());
    Allowlist allowlist;
    for (const std::vector<std::string>& entry : run.settings.allowlist) {
        auto globs = support::compile_path_globs(entry);
        if (!globs) return std::unexpected(globs.error());
        allowlist.push_back(std::move(*globs));
    }

    UnitCollection collection = collect_dupes_units(run.files, options.include_tests, options.min_tokens);
    const std::vector<DuplicateUnit>& units = collection.units;

    LinkMap link_map;
    link_exact_groups(units, link_map);
    std::vector<CandidatePair> candidates = find_near_miss_candidates(units);
    std::erase_if(candidates, [&](const CandidatePair& pair) { return link_map.contains({pair.unit_a, pair.unit_b}); });
    for (const DuplicateLink& link : score_candidate_pairs(candidates, units, options.min_similarity))
        link_map[{link.unit_a, link.unit_b}] = link;

    std::vector<DuplicateLink> links;
    links.reserve(link_map.size());
    for (const auto& [key, link] : link_map) links.push_back(link);

    std::vector<std::uint64_t> linked;
    for (const DuplicateLink& link : links) {
        linked.push_back(link.unit_a);
        linked.push_back(link.unit_b);
    }
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    std::vector<const DuplicateUnit*> linked_units;
    for (std::uint64_t index : linked) linked_units.push_back(&units[index]);
    auto flags = apply_contract_exemptions(run.repository_root, run.source_roots, run.settings.contract_exemptions,
                                           linked_units);
    if (!flags) return std::unexpected(flags.error());
    std::unordered_set<std::uint64_t> forced;
    for (std::size_t i = 0; i < linked.size(); ++i)
        if ((*flags)[i]) forced.insert(linked[i]);

    std::vector<DuplicateLink> unforced_links;
    for (const DuplicateLink& link : links)
        if (!(forced.contains(link.unit_a) && forced.contains(link.unit_b))) unforced_links.push_back(link);
    std::vector<DuplicateLink> kept = filter_allowlisted_links(unforced_links, allowlist, units);

    const ChangeMap* change_map = changes ? &*changes : nullptr;
    const ClusteringContext context{
        units, forced, [change_map](const DuplicateUnit& unit) { return is_member_changed(change_map, unit); }};
    std::vector<CloneCluster> clusters;
    for (CloneCluster& cluster : union_clusters(kept, context))
        if (cluster_passes_filters(cluster, options.since.has_value(), *path_filter))
            clusters.push_back(std::move(cluster));
    if (options.diff) attach_member_diffs(clusters, run.files, options.top);

    DupesReport report;
    for (const std::string& language : options.langs) report.unit_counts.emplace(language, 0);
    for (const DuplicateUnit& unit : units) ++report.unit_counts[std::string(language_name(unit.language))];
    std::unordered_set<std::uint64_t> still_linked;
    for (const DuplicateLink& link : unforced_links) {
        still_linked.insert(link.unit_a);
        still_linked.insert(link.unit_b);
    }
    for (std::uint64_t index : forced)
        if (!still_linked.contains(index)) ++report.contract_exempt_members;
    report.allowlisted_pairs = unforced_links.size() - kept.size();
    report.since = options.since;
    report.clusters = std::move(clusters);
    report.unparsed_paths = std::move(collection.unparsed_paths);
    // Freeing every unit's token lists one by one would be the run's last
    // serial stretch.
    support::drop_at_process_end(std::move(collection));
    support::drop_at_process_end(std::move(link_map));
    return report;
}

}  // namespace quorv::dupes
