#include "dupes/matching/sequence_matching.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "support/parallel.hpp"

namespace quorv::dupes {

namespace {

// The positions of every value of b, found through one sorted copy.
class PositionIndex {
public:
    explicit PositionIndex(std::span<const std::uint32_t> b) {
        entries_.reserve(b.size());
        for (std::uint32_t j = 0; j < b.size(); ++j) entries_.push_back({b[j], j});
        std::sort(entries_.begin(), entries_.end());
    }

    // The ascending positions of `value` in b.
    std::span<const std::pair<std::uint32_t, std::uint32_t>> positions(std::uint32_t value) const {
        auto low =
            std::lower_bound(entries_.begin(), entries_.end(), std::pair<std::uint32_t, std::uint32_t>{value, 0});
        auto high = low;
        while (high != entries_.end() && high->first == value) ++high;
        return {low, high};
    }

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries_;
};

struct Range {
    std::size_t alo, ahi, blo, bhi;
};

}  // namespace

std::vector<MatchingBlock> matching_blocks(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    const PositionIndex index(b);
    // Each a[i]'s positions in b, looked up once for every range.
    std::vector<std::span<const std::pair<std::uint32_t, std::uint32_t>>> lists(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) lists[i] = index.positions(a[i]);

    // Run lengths indexed by j + 1; only the written entries are reset.
    std::vector<std::uint32_t> previous(b.size() + 1, 0);
    std::vector<std::uint32_t> current(b.size() + 1, 0);
    std::vector<std::uint32_t> previous_written;
    std::vector<std::uint32_t> current_written;

    std::vector<MatchingBlock> blocks;
    std::vector<Range> stack{{0, a.size(), 0, b.size()}};
    while (!stack.empty()) {
        const Range range = stack.back();
        stack.pop_back();
        std::size_t best_i = range.alo;
        std::size_t best_j = range.blo;
        std::size_t best_size = 0;
        for (std::size_t i = range.alo; i < range.ahi; ++i) {
            current_written.clear();
            for (const auto& [value, j] : lists[i]) {
                if (j < range.blo) continue;
                if (j >= range.bhi) break;
                const std::uint32_t k = previous[j] + 1;
                current[j + 1] = k;
                current_written.push_back(j + 1);
                if (k > best_size) {
                    best_i = i + 1 - k;
                    best_j = j + 1 - k;
                    best_size = k;
                }
            }
            for (std::uint32_t at : previous_written) previous[at] = 0;
            std::swap(previous, current);
            std::swap(previous_written, current_written);
        }
        for (std::uint32_t at : previous_written) previous[at] = 0;
        previous_written.clear();
        if (best_size == 0) continue;
        if (range.alo < best_i && range.blo < best_j) stack.push_back({range.alo, best_i, range.blo, best_j});
        if (best_i + best_size < range.ahi && best_j + best_size < range.bhi)
            stack.push_back({best_i + best_size, range.ahi, best_j + best_size, range.bhi});
        blocks.push_back({best_i, best_j, best_size});
    }
    std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock& x, const MatchingBlock& y) {
        return std::tie(x.a_start, x.b_start) < std::tie(y.a_start, y.b_start);
    });
    return blocks;
}

double round_similarity(double ratio) { return std::round(ratio * 10000.0) / 10000.0; }

std::optional<DuplicateLink> score_unit_pair(std::span<const DuplicateUnit> units, std::uint32_t unit_a,
                                             std::uint32_t unit_b, double min_similarity) {
    const std::size_t na = units[unit_a].token_ids.size();
    const std::size_t nb = units[unit_b].token_ids.size();
    const std::size_t m = std::min(na, nb);
    const double threshold = m <= 79 ? std::max(min_similarity, 0.9) : min_similarity;
    if (na + nb > 0) {
        const double bound = 2.0 * static_cast<double>(m) / static_cast<double>(na + nb);
        if (threshold > bound) return std::nullopt;
    }
    double ratio = 1.0;
    if (na + nb > 0) {
        std::uint64_t matched = 0;
        for (const MatchingBlock& block : matching_blocks(units[unit_a].token_ids, units[unit_b].token_ids))
            matched += block.size;
        ratio = 2.0 * static_cast<double>(matched) / static_cast<double>(na + nb);
    }
    if (ratio < threshold) return std::nullopt;
    return DuplicateLink{unit_a, unit_b, round_similarity(ratio), CloneCategory::NearMiss};
}

std::vector<DuplicateLink> score_candidate_pairs(std::span<const CandidatePair> candidates,
                                                 std::span<const DuplicateUnit> units, double min_similarity) {
    return support::ordered_parallel_stretches<DuplicateLink>(
        candidates.size(), [&](std::size_t begin, std::size_t end) {
            std::vector<DuplicateLink> links;
            for (std::size_t i = begin; i < end; ++i)
                if (auto link = score_unit_pair(units, candidates[i].unit_a, candidates[i].unit_b, min_similarity))
                    links.push_back(*link);
            return links;
        });
}

}  // namespace quorv::dupes
