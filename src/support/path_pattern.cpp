/*
 * Turns a path pattern into compiled globs: brace groups are expanded as text first, then each
 * brace-free alternative is anchored and compiled. Expansion works off a stack, replacing the
 * first top-level group of the topmost text by one text per alternative until no group is left.
 * `compile_path_pattern` leaves out what fails, so `path_matches_glob` is false for a malformed
 * pattern, while `compile_path_globs` stops at the first failure and returns its message.
 */
#include "support/path_pattern.hpp"

#include <optional>

#include <fmt/format.h>

namespace quorv::support {

namespace {

struct BraceGroup {
    std::size_t open = 0;
    std::size_t close = 0;
};

// The first top-level brace group, nothing for a brace-free text, or the
// message about an unmatched brace.
Result<std::optional<BraceGroup>> find_brace_group(std::string_view text, std::string_view whole) {
    std::size_t depth = 0;
    std::optional<std::size_t> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            if (!open) open = i;
            ++depth;
        } else if (text[i] == '}') {
            if (depth == 0) {
                return fail(fmt::format("Path glob contains an unmatched closing brace: {}.", whole));
            }
            // Nested braces only change the depth: "a{b,{c,d}}e" gives open 1 and close 9. The
            // text after this group is not looked at yet; a stray brace there is found once the
            // expanded text is scanned in its turn.
            if (--depth == 0) return std::optional<BraceGroup>(BraceGroup{*open, i});
        }
    }
    if (depth > 0) return fail(fmt::format("Path glob contains an unmatched opening brace: {}.", whole));
    return std::optional<BraceGroup>();
}

// The alternatives of a group body, split at commas outside nested braces.
std::vector<std::string_view> split_alternatives(std::string_view body) {
    std::vector<std::string_view> pieces;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '{') {
            ++depth;
        } else if (body[i] == '}') {
            // Cannot go below zero: the body comes from between matched braces, so its own braces
            // are balanced.
            --depth;
        } else if (body[i] == ',' && depth == 0) {
            pieces.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    // Pushed even when empty, so "" gives one empty piece and "a," gives "a" and "", which the
    // caller rejects.
    pieces.push_back(body.substr(start));
    return pieces;
}

std::string too_many_alternatives(std::string_view pattern) {
    return fmt::format("Path glob expands to more than {} alternatives: {}.", max_path_pattern_expansions, pattern);
}

// An alternative without "/" names a file or directory at any depth.
std::string anchor_alternative(const std::string& alternative) {
    if (alternative.find('/') != std::string::npos || alternative == "**") return alternative;
    return "**/" + alternative;
}

}  // namespace

Result<std::vector<std::string>> expand_path_pattern(std::string_view pattern) {
    std::vector<std::string> stack{std::string(pattern)};
    std::vector<std::string> results;
    while (!stack.empty()) {
        std::string current = std::move(stack.back());
        stack.pop_back();
        auto group = find_brace_group(current, pattern);
        if (!group) return std::unexpected(group.error());
        if (!*group) {
            if (results.size() + 1 > max_path_pattern_expansions) return fail(too_many_alternatives(pattern));
            results.push_back(std::move(current));
            continue;
        }
        const auto [open, close] = **group;
        // The pieces, `before` and `after` are views into `current`, which must stay unchanged
        // until the new texts are built.
        const std::string_view text = current;
        const auto pieces = split_alternatives(text.substr(open + 1, close - open - 1));
        bool has_empty = false;
        for (auto piece : pieces) has_empty = has_empty || piece.empty();
        if (pieces.size() < 2 || has_empty) {
            return fail(
                fmt::format("Path glob brace groups must contain at least two non-empty alternatives: {}.", pattern));
        }
        // Each text still on the stack yields at least one result or an error, so this sum is a
        // lower bound on the final count and an oversized pattern is refused before its texts are
        // built. Eight groups of two give 256 and pass; a ninth fails.
        if (pieces.size() + stack.size() + results.size() > max_path_pattern_expansions) {
            return fail(too_many_alternatives(pattern));
        }
        const std::string_view before = text.substr(0, open);
        const std::string_view after = text.substr(close + 1);
        // Pushed in reverse so that the leftmost alternative is popped first: "{a,b}/{c,d}" pushes
        // "b/{c,d}", then "a/{c,d}", and the results start with a/c.
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            std::string expanded;
            expanded.reserve(before.size() + piece->size() + after.size());
            expanded.append(before).append(*piece).append(after);
            stack.push_back(std::move(expanded));
        }
    }
    return results;
}

bool path_matches_glob(std::string_view path, std::string_view pattern) {
    return compile_path_pattern(pattern).matches(path);
}

GlobSet compile_path_pattern(std::string_view pattern) {
    GlobSet globs;
    auto alternatives = expand_path_pattern(pattern);
    if (!alternatives) return globs;
    for (const auto& alternative : *alternatives) {
        if (auto glob = Glob::compile(anchor_alternative(alternative))) globs.add(std::move(*glob));
    }
    return globs;
}

Result<PathGlobs> compile_path_globs(const std::vector<std::string>& patterns) {
    PathGlobs globs;
    globs.empty = patterns.empty();
    for (const auto& pattern : patterns) {
        auto alternatives = expand_path_pattern(pattern);
        if (!alternatives) return std::unexpected(alternatives.error());
        for (const auto& alternative : *alternatives) {
            auto glob = Glob::compile(anchor_alternative(alternative));
            // Names the pattern as configured, not the expanded alternative that failed.
            if (!glob) return fail(fmt::format("Invalid path glob {}: {}", pattern, glob.error()));
            globs.matcher.add(std::move(*glob));
        }
    }
    return globs;
}

}  // namespace quorv::support
