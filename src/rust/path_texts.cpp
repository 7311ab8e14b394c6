#include "rust/path_texts.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;

std::vector<std::string> rust_path_component_strings(const fs::path& path) {
    const std::string text = support::unicode::to_valid_utf8(path.native());
    std::vector<std::string> components;
    std::size_t index = 0;
    if (!text.empty() && text.front() == '/') {
        components.emplace_back("/");
        while (index < text.size() && text[index] == '/') ++index;
    }
    bool first = true;
    while (index < text.size()) {
        std::size_t slash = text.find('/', index);
        if (slash == std::string::npos) slash = text.size();
        std::string_view piece(text.data() + index, slash - index);
        if (!piece.empty()) {
            // Only a leading "." of a relative path is a component.
            if (piece != "." || (first && components.empty())) components.emplace_back(piece);
            first = false;
        }
        index = slash + 1;
    }
    return components;
}

std::string path_components_text(const fs::path& path) {
    std::string text;
    bool first = true;
    for (const std::string& component : rust_path_component_strings(path)) {
        if (!first) text += '/';
        text += component;
        first = false;
    }
    return text;
}

bool paths_equal(const fs::path& a, const fs::path& b) {
    return rust_path_component_strings(a) == rust_path_component_strings(b);
}

bool path_starts_with(const fs::path& path, const fs::path& prefix) {
    const std::vector<std::string> whole = rust_path_component_strings(path);
    const std::vector<std::string> start = rust_path_component_strings(prefix);
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

bool path_less(const fs::path& a, const fs::path& b) {
    return rust_path_component_strings(a) < rust_path_component_strings(b);
}

std::string relative_posix_path(const fs::path& path, const fs::path& base) {
    std::vector<std::string> whole = rust_path_component_strings(path);
    const std::vector<std::string> start = rust_path_component_strings(base);
    std::size_t skip = 0;
    if (start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin())) skip = start.size();
    std::string text;
    for (std::size_t index = skip; index < whole.size(); ++index) {
        if (index > skip) text += '/';
        text += whole[index];
    }
    return text;
}

support::Result<fs::path> ensure_contained_path(const fs::path& path, const fs::path& base) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) return support::fail(fmt::format("path cannot be canonicalized: {}", error.message()));
    if (!path_starts_with(canonical, base))
        return support::fail(fmt::format("path {} escapes the canonical root {}", canonical.string(), base.string()));
    return canonical;
}

bool is_slash_prefix(std::string_view prefix, std::string_view text) {
    return text == prefix || (text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == '/');
}

}  // namespace quorv::rust
