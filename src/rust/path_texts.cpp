#include "rust/path_texts.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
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

namespace {

// The components of a path's text one at a time, split as
// `rust_path_component_strings` splits a text that is valid UTF-8, without
// copying any: the comparisons below run for every file of a workspace,
// many times over, and splitting both paths into strings for each was a
// serial stretch of the workspace's loading.
class ComponentCursor {
public:
    explicit ComponentCursor(std::string_view text) : text_(text) {
        if (text_.empty() || text_.front() != '/') return;
        root_ = true;
        while (index_ < text_.size() && text_[index_] == '/') ++index_;
    }

    // The next component, or nullopt after the last.
    std::optional<std::string_view> next() {
        if (root_) {
            root_ = false;
            produced_ = true;
            return std::string_view("/");
        }
        while (index_ < text_.size()) {
            std::size_t slash = text_.find('/', index_);
            if (slash == std::string_view::npos) slash = text_.size();
            const std::string_view piece = text_.substr(index_, slash - index_);
            index_ = slash + 1;
            if (piece.empty()) continue;
            // Only a leading "." of a relative path is a component.
            const bool kept = piece != "." || (first_ && !produced_);
            first_ = false;
            if (!kept) continue;
            produced_ = true;
            return piece;
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t index_ = 0;
    bool root_ = false;
    bool first_ = true;
    bool produced_ = false;
};

enum class Comparison { Less, Equal, Greater, PrefixOfOther };

// How `a`'s components compare with `b`'s, or nullopt where either text is
// not UTF-8 (its components are then the repaired ones, compared as strings).
// PrefixOfOther: `a`'s components are a leading run of `b`'s longer list.
std::optional<Comparison> compare_components(const fs::path& a, const fs::path& b) {
    const std::string& a_text = a.native();
    const std::string& b_text = b.native();
    if (!support::unicode::is_valid_utf8(a_text) || !support::unicode::is_valid_utf8(b_text)) return std::nullopt;
    ComponentCursor left(a_text);
    ComponentCursor right(b_text);
    while (true) {
        const std::optional<std::string_view> l = left.next();
        const std::optional<std::string_view> r = right.next();
        if (!l) return r ? Comparison::PrefixOfOther : Comparison::Equal;
        if (!r) return Comparison::Greater;
        if (const int order = l->compare(*r); order != 0) return order < 0 ? Comparison::Less : Comparison::Greater;
    }
}

}  // namespace

bool paths_equal(const fs::path& a, const fs::path& b) {
    if (const auto order = compare_components(a, b)) return *order == Comparison::Equal;
    return rust_path_component_strings(a) == rust_path_component_strings(b);
}

bool path_starts_with(const fs::path& path, const fs::path& prefix) {
    if (const auto order = compare_components(prefix, path))
        return *order == Comparison::Equal || *order == Comparison::PrefixOfOther;
    const std::vector<std::string> whole = rust_path_component_strings(path);
    const std::vector<std::string> start = rust_path_component_strings(prefix);
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

bool path_less(const fs::path& a, const fs::path& b) {
    if (const auto order = compare_components(a, b))
        return *order == Comparison::Less || *order == Comparison::PrefixOfOther;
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
