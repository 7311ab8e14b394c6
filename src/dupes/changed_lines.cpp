/*
 * Turns the text of a zero-context unified diff into a map from current paths to changed line
 * ranges and removal points, and tests duplicate units and clusters against such changes.
 * collect_changed_lines first has git confirm the revision, then feeds the diff to
 * read_unified_diff, and last marks the untracked files as changed throughout. is_member_changed
 * compares one unit's line span with the map. cluster_passes_filters never sees the map: it reads
 * the changed flag of the members, so those flags have to be set before it is called.
 */
#include "dupes/changed_lines.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::dupes {

namespace {

// An optional "+" and decimal digits that fit in 64 bits.
std::optional<std::uint64_t> parse_line_number(std::string_view text) {
    // One sign at most is dropped: "+" alone is then empty and "++5" fails the digit test, so both
    // give nothing.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    // Only digits reach this point, so an error here means a value too large for 64 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "start,count" or "start" (count 1).
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_hunk_range(std::string_view text) {
    // Without a comma the first substr takes the whole text. "12,3" gives (12, 3) and "12" gives
    // (12, 1), while "12," fails on its empty count.
    const std::size_t comma = text.find(',');
    const auto start = parse_line_number(text.substr(0, comma));
    const auto count =
        comma == std::string_view::npos ? std::optional<std::uint64_t>(1) : parse_line_number(text.substr(comma + 1));
    if (!start || !count) return std::nullopt;
    return std::pair{*start, *count};
}

// Runs of blanks count as one separator, so no piece is empty. The pieces are views into the given
// text and must not outlive it.
std::vector<std::string_view> split_blank_runs(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) pieces.push_back(text.substr(start, i - start));
    }
    return pieces;
}

// The path of a "+++ " line; nothing for a bad quoted path or /dev/null.
std::optional<std::string> decode_header_path(std::string_view rest) {
    std::string path;
    if (rest.starts_with('"')) {
        // Escapes become raw bytes first and are decoded as UTF-8 only once the name is closed,
        // because one character can span several escapes: \303\251 is two bytes but one letter.
        std::string bytes;
        std::size_t i = 1;
        bool closed = false;
        while (i < rest.size()) {
            const char c = rest[i];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                bytes += c;
                ++i;
                continue;
            }
            if (i + 1 >= rest.size()) return std::nullopt;
            const char escape = rest[i + 1];
            static constexpr std::string_view kLetters = "abtnvfr";
            static constexpr char kBytes[] = {7, 8, 9, 10, 11, 12, 13};
            if (const std::size_t letter = kLetters.find(escape); letter != std::string_view::npos) {
                bytes += kBytes[letter];
                i += 2;
            } else if (escape >= '0' && escape <= '7') {
                // The backslash and its three digits take positions i to i + 3, so i + 4 may equal
                // the size but not exceed it.
                if (i + 4 > rest.size()) return std::nullopt;
                unsigned value = 0;
                for (std::size_t k = 1; k <= 3; ++k) {
                    const char digit = rest[i + k];
                    if (digit < '0' || digit > '7') return std::nullopt;
                    value = value * 8 + static_cast<unsigned>(digit - '0');
                }
                // Three octal digits reach 511 (\777), which does not fit in a byte.
                if (value > 255) return std::nullopt;
                bytes += static_cast<char>(value);
                i += 4;
            } else {
                bytes += escape;
                i += 2;
            }
        }
        if (!closed) return std::nullopt;
        path = support::unicode::decode_utf8_lossy(bytes);
    } else {
        // Git puts a tab after an unquoted name that contains spaces. It ends the name and is not
        // part of it.
        path = std::string(rest.ends_with('\t') ? rest.substr(0, rest.size() - 1) : rest);
    }
    if (path == "/dev/null") return std::nullopt;
    // Only one prefix goes, so "b/b/x.py" becomes "b/x.py" and a real directory named b is kept.
    if (path.starts_with("b/")) path.erase(0, 2);
    return path;
}

}  // namespace

void read_unified_diff(std::string_view diff, ChangeMap& changes) {
    std::optional<std::string> current;
    // Lines still to come in the current hunk, on the old and the new side:
    // a hunk's content is never read as a header, whatever it begins with.
    std::uint64_t old_left = 0;
    std::uint64_t new_left = 0;
    std::size_t start = 0;
    while (start < diff.size()) {
        std::size_t end = diff.find('\n', start);
        if (end == std::string_view::npos) end = diff.size();
        std::string_view line = diff.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (old_left > 0 || new_left > 0) {
            const char mark = line.empty() ? '\0' : line.front();
            // Each content line uses up the side it belongs to, and a context line uses up both. A
            // removed line whose text looks like a header is therefore counted here and never
            // reaches the header tests below.
            if (mark == '-' && old_left > 0) {
                --old_left;
                continue;
            }
            if (mark == '+' && new_left > 0) {
                --new_left;
                continue;
            }
            if (mark == ' ' && old_left > 0 && new_left > 0) {
                --old_left;
                --new_left;
                continue;
            }
            if (mark == '\\') continue;
            // The line does not fit the announced counts, so the hunk is given up and this same
            // line goes on to be tried as a header.
            old_left = new_left = 0;
        }
        if (line.size() < 4) continue;
        if (line.starts_with("+++ ")) {
            // A deleted file gives no path here, which also clears the previous one; otherwise its
            // hunks would be booked on the file before it.
            current = decode_header_path(line.substr(4));
            continue;
        }
        if (!line.starts_with("@@ -")) continue;
        // "@@ -10,2 +12,3 @@" splits into "10,2", "+12,3" and "@@"; whatever follows the second
        // piece is ignored.
        const std::vector<std::string_view> pieces = split_blank_runs(line.substr(4));
        if (pieces.size() < 2 || !pieces[1].starts_with('+')) continue;
        const auto added = parse_hunk_range(pieces[1].substr(1));
        if (!added) continue;
        const auto removed = parse_hunk_range(pieces[0]);
        // The counts are set before the path is checked, so that the content of a hunk without a
        // usable path is still skipped as content.
        old_left = removed ? removed->second : 0;
        new_left = added->second;
        if (!current) continue;
        ChangedLines& entry = changes[*current];
        // "+7,0" stores 7 as a deletion point, while "+12,3" stores the inclusive range 12 to 14.
        if (added->second == 0) {
            entry.deletion_points.push_back(added->first);
        } else {
            entry.changed_ranges.emplace_back(added->first, added->first + added->second - 1);
        }
    }
}

support::Result<ChangeMap> collect_changed_lines(const std::filesystem::path& repository_root,
                                                 const std::string& revision, const GitRunner& git) {
    // The ^{commit} suffix makes git follow a tag to its commit and refuse a name that leads to a
    // tree or blob.
    if (!git(repository_root, {"rev-parse", "--verify", "--quiet", revision + "^{commit}"}))
        return support::fail(fmt::format("--since revision {} is not a commit in this repository.", revision));
    // The fixed prefixes keep the user's git settings from changing what decode_header_path
    // strips. --relative gives paths relative to the directory git runs in, and the closing "--"
    // keeps the revision from being taken for a file name.
    auto diff =
        git(repository_root, {"-c", "core.quotePath=false", "diff", "-U0", "--no-color", "--no-ext-diff",
                              "--find-renames", "--relative", "--src-prefix=a/", "--dst-prefix=b/", revision, "--"});
    if (!diff) return std::unexpected(diff.error());
    ChangeMap changes;
    read_unified_diff(*diff, changes);
    // With -z the names come unquoted and separated by NUL, so they need no decoding and may
    // contain newlines.
    auto untracked = git(repository_root, {"ls-files", "--others", "--exclude-standard", "-z"});
    if (!untracked) return std::unexpected(untracked.error());
    std::size_t start = 0;
    while (start < untracked->size()) {
        std::size_t end = untracked->find('\0', start);
        if (end == std::string::npos) end = untracked->size();
        // The assignment replaces what the diff may have stored under the same path.
        if (end > start) changes[untracked->substr(start, end - start)] = ChangedLines{{}, {}, true};
        start = end + 1;
    }
    return changes;
}

bool is_member_changed(const ChangeMap* changes, const DuplicateUnit& unit) {
    if (changes == nullptr) return false;
    const auto found = changes->find(unit.path);
    if (found == changes->end()) return false;
    const ChangedLines& lines = found->second;
    // Ranges overlap when they share one line: 12 to 14 touches a unit at 14 to 20. A deletion
    // point lies between its line and the next, and both must be in the unit: for 10 to 20, points
    // 10 to 19 count, but 9 and 20 do not.
    if (lines.whole_file) return true;
    for (const auto& [first, last] : lines.changed_ranges)
        if (first <= unit.end_line && unit.start_line <= last) return true;
    for (std::uint64_t point : lines.deletion_points)
        if (unit.start_line <= point && point < unit.end_line) return true;
    return false;
}

// The two conditions may be met by different members: one changed member and another on a matching
// path are enough. A filter that is not in use passes every cluster.
bool cluster_passes_filters(const CloneCluster& cluster, bool since_given, const support::PathGlobs& paths) {
    const bool since_ok = !since_given || std::any_of(cluster.members.begin(), cluster.members.end(),
                                                      [](const CloneMember& member) { return member.changed; });
    const bool path_ok =
        paths.empty || std::any_of(cluster.members.begin(), cluster.members.end(),
                                   [&](const CloneMember& member) { return paths.matches(member.path); });
    return since_ok && path_ok;
}

}  // namespace quorv::dupes
