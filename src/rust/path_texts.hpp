#pragma once

// Paths as the Rust analyzer compares and writes them: split into
// components (repeated separators and interior "." dropped), compared
// component by component, written with "/" between components.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace quorv::rust {

// The root as "/", a leading "." as ".", ".." as "..", names as text
// (ill-formed UTF-8 replaced); an empty path has none.
std::vector<std::string> rust_path_component_strings(const std::filesystem::path& path);

// The components joined with "/".
std::string path_components_text(const std::filesystem::path& path);

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);
// `prefix` equals `path` or is a leading run of its components.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);
// Component by component, each by bytes; a prefix first.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

// The items stably sorted by `path_less` of `path_of(item)`, each run of
// equal paths kept as its first item. Every path is split once, not once
// for every comparison.
template <class T, class PathOf>
std::vector<T> sorted_unique_by_path(std::vector<T> items, PathOf path_of) {
    std::vector<std::pair<std::vector<std::string>, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index)
        keys.emplace_back(rust_path_component_strings(path_of(items[index])), index);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> kept;
    kept.reserve(items.size());
    for (std::size_t place = 0; place < keys.size(); ++place)
        if (place == 0 || keys[place].first != keys[place - 1].first)
            kept.push_back(std::move(items[keys[place].second]));
    return kept;
}

// `path` without `base` when it lies beneath it, else the whole path,
// written with "/"; the base itself gives the empty text.
std::string relative_posix_path(const std::filesystem::path& path, const std::filesystem::path& base);

// The canonical form of `path`, required at or beneath the canonical `base`.
support::Result<std::filesystem::path> ensure_contained_path(const std::filesystem::path& path,
                                                             const std::filesystem::path& base);

// "a" is a slash-prefix of "a" and of "a/b", not of "ab".
bool is_slash_prefix(std::string_view prefix, std::string_view text);

}  // namespace quorv::rust
