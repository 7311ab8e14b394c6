/*
 * Re-reads the line ranges of a cluster's first two members from the run's files and diffs them.
 * attach_member_diffs looks files up by path, read_member_lines cuts out a member's range, and
 * diff_member_lines gives equal texts equal ids so that matching_blocks can align two integer
 * sequences. Whatever lies between the matched blocks becomes the diff. A cluster with fewer than
 * two members, or with a path that is not among the files, is passed over.
 */
#include "dupes/member_diffs.hpp"

#include <limits>
#include <string_view>
#include <unordered_map>

#include "dupes/matching/sequence_matching.hpp"
#include "support/unicode.hpp"

namespace quorv::dupes {

namespace {

std::optional<MemberLines> read_member_lines(const CloneMember& member,
                                             const std::unordered_map<std::string_view, const DupesFile*>& files) {
    const auto found = files.find(member.path);
    if (found == files.end()) return std::nullopt;
    const std::string text = support::unicode::decode_utf8_lossy(found->second->content);
    MemberLines lines;
    std::uint64_t number = 0;
    std::size_t start = 0;
    // With `<=`, the empty piece after a final newline still counts as a line; it is blank, so it
    // is never kept.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++number;
        if (number > member.end_line) break;
        if (number >= member.start_line) {
            const std::string_view trimmed = support::unicode::trim_white_space(line);
            // Blank lines are skipped after being counted, so kept numbers still match the file.
            // The text is copied because the view points into the local `text`.
            if (!trimmed.empty()) lines.emplace_back(number, std::string(trimmed));
        }
        if (last) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

MemberDiff diff_member_lines(const MemberLines& left, const MemberLines& right) {
    // The keys are views into `left` and `right`, which outlive the map. Lefts x, y, z get 0, 1,
    // 2; rights x, q, z then get 0, 3, 2.
    std::unordered_map<std::string_view, std::uint32_t> ids;
    auto id_of = [&](const std::string& text) {
        auto [entry, added] = ids.try_emplace(text, 0);
        if (added) {
            const std::size_t count = ids.size() - 1;
            entry->second = count >= std::numeric_limits<std::uint32_t>::max()
                                ? std::numeric_limits<std::uint32_t>::max()
                                : static_cast<std::uint32_t>(count);
        }
        return entry->second;
    };
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    for (const auto& line : left) a.push_back(id_of(line.second));
    for (const auto& line : right) b.push_back(id_of(line.second));
    std::vector<MatchingBlock> blocks = matching_blocks(a, b);
    // An empty block at both ends makes the loop below flush the lines after the last real match.
    blocks.push_back({a.size(), b.size(), 0});

    std::vector<DiffLine> lines;
    std::size_t i = 0;
    std::size_t j = 0;
    for (const MatchingBlock& block : blocks) {
        // In each gap the left lines come before the right ones, so the cut to kMaxDiffLines can
        // leave a long left gap with no right lines at all.
        for (; i < block.a_start; ++i) lines.push_back({0, left[i].first, left[i].second});
        for (; j < block.b_start; ++j) lines.push_back({1, right[j].first, right[j].second});
        i = block.a_start + block.size;
        j = block.b_start + block.size;
    }
    MemberDiff diff;
    diff.identical = lines.empty();
    if (lines.size() > kMaxDiffLines) {
        diff.omitted_lines = lines.size() - kMaxDiffLines;
        lines.resize(kMaxDiffLines);
    }
    diff.lines = std::move(lines);
    return diff;
}

void attach_member_diffs(std::vector<CloneCluster>& clusters, std::span<const DupesFile> files, std::uint64_t top) {
    std::unordered_map<std::string_view, const DupesFile*> table;
    for (const DupesFile& file : files) table.emplace(file.path, &file);
    for (std::size_t i = 0; i < clusters.size() && i < top; ++i) {
        CloneCluster& cluster = clusters[i];
        if (cluster.members.size() < 2) continue;
        const auto left = read_member_lines(cluster.members[0], table);
        const auto right = read_member_lines(cluster.members[1], table);
        if (!left || !right) continue;
        cluster.diff = diff_member_lines(*left, *right);
    }
}

}  // namespace quorv::dupes
