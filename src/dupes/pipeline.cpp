/*
 * Turns the files of a run into ranked clusters of duplicated code plus the counts of what was
 * hidden. Equal units are gathered into copy groups by hash and then by real comparison, while
 * near misses travel as scored links. Both are stripped of contract-forced and allowlisted pairs
 * before union_clusters joins them. Units are named throughout by their index into the collection,
 * which therefore has to stay in place and unchanged until the report is filled. Bad options and
 * failing helpers end the run early with their error.
 */
#include "dupes/pipeline.hpp"

#include <algorithm>
#include <unordered_map>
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

// Hashes the bucket and the whole id sequence of one unit, so that only
// units with equal hashes need to be compared.
std::uint64_t exact_key_hash(const DuplicateUnit& unit) {
    // Just the bucket's length and first character are mixed in, so different buckets may collide;
    // same_exact_key settles that. front() needs a non-empty bucket name.
    const std::string_view bucket = language_bucket(unit.language);
    std::uint64_t h = 0x9E3779B97F4A7C15ULL * (bucket.size() + 1) + static_cast<std::uint64_t>(bucket.front());
    for (std::uint32_t id : unit.token_ids) {
        h = (h ^ id) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
    }
    return h ^ unit.token_ids.size();
}

// The deciding test behind exact_key_hash: a shared hash merely brings two units here.
bool same_exact_key(const DuplicateUnit& a, const DuplicateUnit& b) {
    return language_bucket(a.language) == language_bucket(b.language) && a.token_ids == b.token_ids;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> exact_unit_groups(std::span<const DuplicateUnit> units,
                                                          std::span<const std::uint64_t> key_hashes) {
    // Ordered by hash and then by index; a run of one hash is split by real
    // equality, which keeps every group in index order.
    std::vector<std::uint32_t> order(units.size());
    // With hashes 7, 5, 7, 7 the order becomes 1, 0, 2, 3, giving the runs {1} and {0, 2, 3}. If
    // unit 2 differs from unit 0 in content, the second run yields the group {0, 3} and leaves 2
    // alone.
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
        // The front unit equals itself, so every pass removes at least one entry and the loop
        // ends. A single leftover has no partner and is dropped.
        while (rest.size() > 1) {
            std::vector<std::uint32_t> group;
            // This refers into `units`, not `rest`, so it stays valid while erase_if moves the
            // entries of `rest`.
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

// The groups of exact and renamed copies, kept as groups: every two
// members are linked, and listing those pairs would grow with the square
// of the copies.
std::vector<std::vector<std::uint64_t>> copy_groups(const std::vector<DuplicateUnit>& units) {
    // The map keeps input order, so hashes[i] belongs to units[i], as exact_unit_groups expects.
    const std::vector<std::uint64_t> hashes = support::ordered_parallel_map(
        std::span<const DuplicateUnit>(units), [](const DuplicateUnit& unit) { return exact_key_hash(unit); });
    std::vector<std::vector<std::uint64_t>> groups;
    for (const std::vector<std::uint32_t>& group : exact_unit_groups(units, hashes))
        groups.emplace_back(group.begin(), group.end());
    return groups;
}

// The group of each unit in a copy group.
std::unordered_map<std::uint64_t, std::size_t> group_of_units(const std::vector<std::vector<std::uint64_t>>& groups) {
    std::unordered_map<std::uint64_t, std::size_t> group_of;
    // Groups are split by equality and cannot overlap, so emplace never meets a unit twice.
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::uint64_t unit : groups[g]) group_of.emplace(unit, g);
    return group_of;
}

// A unit without an exact copy is missing from the map, which makes the answer false even when
// both units are missing.
bool in_one_group(const std::unordered_map<std::uint64_t, std::size_t>& group_of, std::uint64_t a, std::uint64_t b) {
    const auto x = group_of.find(a);
    const auto y = group_of.find(b);
    return x != group_of.end() && y != group_of.end() && x->second == y->second;
}

}  // namespace

support::Result<DupesReport> find_duplicate_clusters(const DupesRun& run, const reporting::DupesOptions& options,
                                                     const GitRunner& git) {
    // The change map and all globs are prepared first, so a bad option is reported before the
    // costly collecting and matching.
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

    const std::vector<std::vector<std::uint64_t>> groups = copy_groups(units);
    const std::unordered_map<std::uint64_t, std::size_t> group_of = group_of_units(groups);
    std::vector<CandidatePair> candidates = find_near_miss_candidates(units);
    // Members of one copy group are already linked through the group; scoring them again would add
    // a second link for the same pair.
    std::erase_if(candidates,
                  [&](const CandidatePair& pair) { return in_one_group(group_of, pair.unit_a, pair.unit_b); });
    // In candidate order, which is the order of their pairs.
    const std::vector<DuplicateLink> links = score_candidate_pairs(candidates, units, options.min_similarity);

    // Contract exemptions are asked for linked units alone. The sorted, duplicate-free list also
    // fixes the positions: flag i belongs to linked[i], whose unit is linked_units[i].
    std::vector<std::uint64_t> linked;
    for (const DuplicateLink& link : links) {
        linked.push_back(link.unit_a);
        linked.push_back(link.unit_b);
    }
    for (const std::vector<std::uint64_t>& group : groups) linked.insert(linked.end(), group.begin(), group.end());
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

    // A link is dropped when both of its ends are forced. With unit 4 forced and unit 9 not, the
    // link 4-9 stays, because unit 9 is still a copy that can be reported.
    std::vector<DuplicateLink> unforced_links;
    for (const DuplicateLink& link : links)
        if (!(forced.contains(link.unit_a) && forced.contains(link.unit_b))) unforced_links.push_back(link);
    std::vector<DuplicateLink> kept = filter_allowlisted_links(unforced_links, allowlist, units);
    std::unordered_set<std::uint64_t> still_linked;
    std::uint64_t allowlisted_copies = 0;
    std::vector<CopyLinks> copy_links;
    for (const std::vector<std::uint64_t>& group : groups) {
        FilteredCopyGroup filtered = filter_copy_group(group, forced, allowlist, units);
        allowlisted_copies += filtered.allowlisted_pairs;
        // One unforced member keeps the whole group visible, so its forced members must not be
        // counted as hidden further down.
        if (filtered.any_unforced) still_linked.insert(group.begin(), group.end());
        for (CopyLinks& part : filtered.parts) copy_links.push_back(std::move(part));
    }

    // Null stands for a run without `since`. The pointer refers to the local `changes`, which
    // outlives the clustering.
    const ChangeMap* change_map = changes ? &*changes : nullptr;
    const ClusteringContext context{
        units, forced, [change_map](const DuplicateUnit& unit) { return is_member_changed(change_map, unit); }};
    std::vector<CloneCluster> clusters;
    // Filtering comes before the diffs, so `top` counts surviving clusters and no diff is made for
    // a cluster that gets removed.
    for (CloneCluster& cluster : union_clusters(kept, context, copy_links))
        if (cluster_passes_filters(cluster, options.since.has_value(), *path_filter))
            clusters.push_back(std::move(cluster));
    if (options.diff) attach_member_diffs(clusters, run.files, options.top);

    DupesReport report;
    // Seeding with zero keeps a selected language in the report even when it has no units.
    for (const std::string& language : options.langs) report.unit_counts.emplace(language, 0);
    for (const DuplicateUnit& unit : units) ++report.unit_counts[std::string(language_name(unit.language))];
    // The links from before the allowlist are used on purpose: a forced unit whose last link was
    // allowlisted is counted as an allowlisted pair, not as a contract exemption.
    for (const DuplicateLink& link : unforced_links) {
        still_linked.insert(link.unit_a);
        still_linked.insert(link.unit_b);
    }
    for (std::uint64_t index : forced)
        if (!still_linked.contains(index)) ++report.contract_exempt_members;
    // Links and copy groups are filtered separately, so their hidden pairs are added: 10 unforced
    // links with 7 kept and 4 pairs hidden in groups give 7.
    report.allowlisted_pairs = unforced_links.size() - kept.size() + allowlisted_copies;
    report.since = options.since;
    report.clusters = std::move(clusters);
    // This has to be moved out before the collection is handed over below; `units` refers into
    // that collection and must not be read afterwards.
    report.unparsed_paths = std::move(collection.unparsed_paths);
    // Freeing every unit's token lists one by one would be the run's last
    // serial stretch.
    support::drop_at_process_end(std::move(collection));
    return report;
}

}  // namespace quorv::dupes
