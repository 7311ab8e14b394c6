#include "dupes/matching/sequence_matching.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "support/parallel.hpp"

namespace quorv::dupes {

namespace {

// The positions of every value of b, found through one sorted copy: the
// values for the lookup, and the positions alone for the scans.
class PositionIndex {
public:
    explicit PositionIndex(std::span<const std::uint32_t> b) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
        entries.reserve(b.size());
        for (std::uint32_t j = 0; j < b.size(); ++j) entries.push_back({b[j], j});
        std::sort(entries.begin(), entries.end());
        values_.reserve(b.size());
        positions_.reserve(b.size());
        for (const auto& [value, j] : entries) {
            values_.push_back(value);
            positions_.push_back(j);
        }
    }

    // The ascending positions of `value` in b.
    std::span<const std::uint32_t> positions(std::uint32_t value) const {
        const auto [low, high] = std::equal_range(values_.begin(), values_.end(), value);
        return std::span<const std::uint32_t>(positions_)
            .subspan(static_cast<std::size_t>(low - values_.begin()), static_cast<std::size_t>(high - low));
    }

private:
    std::vector<std::uint32_t> values_;
    std::vector<std::uint32_t> positions_;
};

struct Range {
    std::size_t alo, ahi, blo, bhi;
};

}  // namespace

namespace {

// The matching blocks, or nothing once the blocks found plus the most that
// the ranges still open could add is below `enough` tokens: a pair that
// cannot reach its threshold stops early.
std::optional<std::vector<MatchingBlock>> blocks_reaching(std::span<const std::uint32_t> a,
                                                          std::span<const std::uint32_t> b, std::uint64_t enough) {
    const PositionIndex index(b);
    // Each a[i]'s positions in b, looked up once for every range.
    std::vector<std::span<const std::uint32_t>> lists(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) lists[i] = index.positions(a[i]);

    // The run ending at (i, j) lies on diagonal j - i; a diagonal keeps the
    // row that last reached it and the run there. Rows are numbered across
    // all ranges, one number left out between two ranges, so that no run
    // continues one of another range and nothing needs resetting.
    struct DiagonalRun {
        std::uint32_t row = 0;
        std::uint32_t length = 0;
    };
    std::vector<DiagonalRun> diagonals(a.size() + b.size() + 1);
    std::uint32_t row = 0;

    auto most = [](const Range& range) { return std::min(range.ahi - range.alo, range.bhi - range.blo); };
    std::vector<MatchingBlock> blocks;
    std::vector<Range> stack{{0, a.size(), 0, b.size()}};
    std::uint64_t matched = 0;
    std::uint64_t open = most(stack.front());
    while (!stack.empty()) {
        if (matched + open < enough) return std::nullopt;
        const Range range = stack.back();
        stack.pop_back();
        open -= most(range);
        std::size_t best_i = range.alo;
        std::size_t best_j = range.blo;
        std::size_t best_size = 0;
        if (row > std::numeric_limits<std::uint32_t>::max() - 1 - (range.ahi - range.alo)) {
            std::fill(diagonals.begin(), diagonals.end(), DiagonalRun{});
            row = 0;
        }
        ++row;
        for (std::size_t i = range.alo; i < range.ahi; ++i, ++row) {
            const std::span<const std::uint32_t> list = lists[i];
            const auto from = range.blo > 0 ? std::lower_bound(list.begin(), list.end(), range.blo) : list.begin();
            DiagonalRun* const on_row = diagonals.data() + a.size() - i;
            for (auto at = from; at != list.end(); ++at) {
                const std::uint32_t j = *at;
                if (j >= range.bhi) break;
                DiagonalRun& run = on_row[j];
                const std::uint32_t k = run.row + 1 == row ? run.length + 1 : 1;
                run = {row, k};
                if (k > best_size) {
                    best_i = i + 1 - k;
                    best_j = j + 1 - k;
                    best_size = k;
                }
            }
        }
        if (best_size == 0) continue;
        if (range.alo < best_i && range.blo < best_j) {
            stack.push_back({range.alo, best_i, range.blo, best_j});
            open += most(stack.back());
        }
        if (best_i + best_size < range.ahi && best_j + best_size < range.bhi) {
            stack.push_back({best_i + best_size, range.ahi, best_j + best_size, range.bhi});
            open += most(stack.back());
        }
        matched += best_size;
        blocks.push_back({best_i, best_j, best_size});
    }
    std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock& x, const MatchingBlock& y) {
        return std::tie(x.a_start, x.b_start) < std::tie(y.a_start, y.b_start);
    });
    return blocks;
}

}  // namespace

std::vector<MatchingBlock> matching_blocks(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    return *blocks_reaching(a, b, 0);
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
        // The fewest matched tokens whose ratio reaches the threshold; the
        // division below decides, this only lets hopeless pairs stop early.
        const double total = static_cast<double>(na + nb);
        auto enough = static_cast<std::uint64_t>(threshold * total / 2.0);
        while (enough > 0 && 2.0 * static_cast<double>(enough - 1) / total >= threshold) --enough;
        while (2.0 * static_cast<double>(enough) / total < threshold) ++enough;
        const auto blocks = blocks_reaching(units[unit_a].token_ids, units[unit_b].token_ids, enough);
        if (!blocks) return std::nullopt;
        std::uint64_t matched = 0;
        for (const MatchingBlock& block : *blocks) matched += block.size;
        ratio = 2.0 * static_cast<double>(matched) / total;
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
