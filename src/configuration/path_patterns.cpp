/*
 * Judges paths from the configuration by their text alone, without looking at the disk. Everything
 * is cut at "/" into views of the input, and the checks then work on whole segments instead of
 * characters. Globs are expanded into alternatives that must each pass, target roots are rewritten
 * into a plain relative form, and root lists are compared pair by pair. Each check stops at the
 * first problem and returns a message that quotes the configured text.
 */
#include "configuration/path_patterns.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/path_pattern.hpp"

namespace quorv::configuration {

namespace {

// Yields one segment more than there are slashes, empty ones included: "a//b" gives "a", "" and
// "b", and an empty text gives one empty segment. The views point into the caller's text, which
// must outlive them.
std::vector<std::string_view> split_segments(std::string_view text) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            segments.push_back(text.substr(start));
            return segments;
        }
        segments.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

bool is_relative_posix_glob(std::string_view glob) {
    if (glob.find('\\') != std::string_view::npos || glob.find_first_of("?[]") != std::string_view::npos) return false;
    if (glob.find("**/**") != std::string_view::npos) return false;
    // Empty segments cover leading, trailing and doubled separators.
    for (auto segment : split_segments(glob)) {
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (segment.find("**") != std::string_view::npos && segment != "**") return false;
    }
    return true;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Comparing whole segments keeps "src/app" from counting as a parent of "src/application", which a
// plain string prefix would do.
bool starts_with_segments(const std::vector<std::string_view>& longer, const std::vector<std::string_view>& shorter) {
    if (shorter.size() > longer.size()) return false;
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        if (longer[i] != shorter[i]) return false;
    }
    return true;
}

}  // namespace

support::Status validate_path_glob(std::string_view pattern, std::string_view label) {
    auto alternatives = support::expand_path_pattern(pattern);
    if (!alternatives) return std::unexpected(alternatives.error());
    for (const auto& alternative : *alternatives) {
        if (!is_relative_posix_glob(alternative)) {
            return support::fail(fmt::format("{} must be a repository-relative POSIX glob: {}.", label, pattern));
        }
    }
    return {};
}

support::Result<std::string> normalize_target_root(std::string_view target_name, std::string_view root) {
    const auto not_relative = [&] {
        return support::fail(fmt::format("Target {} root '{}' must be repository-relative.", target_name, root));
    };
    // A drive prefix is refused even without a separator after it, so both "C:/x" and "C:x" fail.
    const bool drive = root.size() >= 2 && is_ascii_letter(root[0]) && root[1] == ':';
    if (root.starts_with('\\') || root.starts_with('/') || drive) return not_relative();
    std::string text(root);
    std::replace(text.begin(), text.end(), '\\', '/');
    // These views point into `text`, so `text` must stay alive and unchanged until the join.
    std::vector<std::string_view> kept;
    for (auto segment : split_segments(text)) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // A ".." may only undo a segment kept before it. "a/../b" becomes "b", while
            // "a/../../b" fails at the second ".." because nothing is left to remove.
            if (kept.empty()) {
                return support::fail(
                    fmt::format("Target {} root '{}' must not escape the repository.", target_name, root));
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    if (kept.empty()) return std::string(".");
    return fmt::format("{}", fmt::join(kept, "/"));
}

support::Status validate_root_list(std::vector<std::string> roots) {
    std::vector<std::vector<std::string_view>> segments;
    segments.reserve(roots.size());
    // The views refer to the strings in `roots`, so the list must not be changed or moved while
    // `segments` is in use.
    for (const auto& root : roots) segments.push_back(split_segments(root));
    // Root lists hold a handful of entries; every pair is compared in list
    // order so that the reported pair is the first one.
    for (std::size_t i = 0; i < roots.size(); ++i) {
        for (std::size_t j = i + 1; j < roots.size(); ++j) {
            const bool first_shorter = segments[i].size() <= segments[j].size();
            const auto& shorter = first_shorter ? segments[i] : segments[j];
            const auto& longer = first_shorter ? segments[j] : segments[i];
            if (!starts_with_segments(longer, shorter)) continue;
            // With equal lengths a prefix match means equal paths, so past this test one root
            // truly lies inside the other. "src" and "src/app" get here in either order, and the
            // message names "src" as the container.
            if (roots[i] == roots[j]) {
                return support::fail(fmt::format("Config key roots must not contain duplicate paths: {}.", roots[i]));
            }
            return support::fail(fmt::format("Config key roots must not contain nested paths: {} contains {}.",
                                             first_shorter ? roots[i] : roots[j], first_shorter ? roots[j] : roots[i]));
        }
    }
    return {};
}

}  // namespace quorv::configuration
