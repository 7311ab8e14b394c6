/*
 * Answers path questions for the web preparation, some on text alone and some by asking the file
 * system through error codes, so that a failed query turns into a false or a fallback and not an
 * exception. canonical_or_normalized joins the two, trying the disk first and the lexical form
 * second.
 */
#include "web_rules/project/web_paths.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "repository_io/relative_path.hpp"
#include "support/unicode.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;

fs::path normalize_path_lexically(const fs::path& path) {
    fs::path result;
    // Names appended after the prefix and root; only those may be removed.
    std::size_t names = 0;
    for (const fs::path& component : path) {
        const std::string& text = component.native();
        // A trailing separator iterates as an empty component, so skipping it makes "a/b/" and
        // "a/b" come out equal.
        if (text.empty() || text == ".") continue;
        if (component == path.root_name() && names == 0 && result.empty()) {
            result /= component;
        } else if (component == path.root_directory() && names == 0) {
            result /= component;
        } else if (text == "..") {
            // For "/a/../../b" the count goes 1, 0, stays 0 at the second "..", then 1, which
            // gives "/b".
            if (names > 0) {
                result = result.parent_path();
                --names;
            }
        } else {
            result /= component;
            ++names;
        }
    }
    return result;
}

std::optional<std::string> match_path_pattern(std::string_view pattern, std::string_view specifier) {
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        if (pattern == specifier) return std::string();
        return std::nullopt;
    }
    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view suffix = pattern.substr(star + 1);
    // Keeps prefix and suffix from overlapping: "a*a" against "a" would pass both tests below, and
    // the length 1 - 1 - 1 would wrap around.
    if (specifier.size() < prefix.size() + suffix.size()) return std::nullopt;
    if (!specifier.starts_with(prefix) || !specifier.ends_with(suffix)) return std::nullopt;
    return std::string(specifier.substr(prefix.size(), specifier.size() - prefix.size() - suffix.size()));
}

support::Result<std::string> relative_posix_path(const fs::path& path, const fs::path& base) {
    auto relative = repository_io::relative_path(path, base);
    if (!relative) return support::fail(fmt::format("{} is outside {}", path.string(), base.string()));
    std::string text = support::unicode::to_valid_utf8(relative->generic_string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Asked for every import and probed directory: plain texts are answered
// without building the relative path.
bool lies_within(const fs::path& path, const fs::path& base) {
    return repository_io::relative_text(path.native(), base.native()).has_value();
}

std::optional<std::string> file_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // ".env" has no extension, "a.svelte.ts" has "ts", and "name." has an empty one, which is not
    // the same as none.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool metadata_readable(const fs::path& path) {
    std::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    return !error && type != fs::file_type::none && type != fs::file_type::not_found;
}

bool is_regular_file_at(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

fs::path canonical_or_normalized(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    // Any error lands here, a denied directory as well as a missing file.
    if (error) return normalize_path_lexically(path);
    return canonical;
}

}  // namespace quorv::web_rules
