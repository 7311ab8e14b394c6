/*
 * Answers whether one path lies beneath another and what remains after the base, by comparing text
 * without touching the file system. Plain texts take a fast route that compares prefixes and
 * copies the remainder. Other paths are split into components, and if those do not match, both are
 * read as absolute Windows paths and compared again. The text variants try the fast route first
 * and fall back to the path variant, so the routes have to agree on their answers.
 */
#include "repository_io/relative_path.hpp"

#include <string_view>
#include <vector>

namespace quorv::repository_io {

namespace {

// Root name, root directory and names, without "." ; nothing when ".." occurs.
std::optional<std::vector<std::string>> normalize_path_components(const std::filesystem::path& path) {
    std::vector<std::string> components;
    for (const auto& part : path) {
        const std::string& text = part.native();
        // A trailing "/" shows up as an empty last part; dropping it makes `a/b/` equal to `a/b`.
        if (text.empty() || text == ".") continue;
        if (text == "..") return std::nullopt;
        components.push_back(text);
    }
    return components;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads the sequence length from the lead byte and requires that many bytes, with each later byte
// of the form 10xxxxxx. A lead byte of 0xE2 has 0xE in its upper four bits, so two continuation
// bytes must follow; a text that ends sooner is rejected.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Zero marks a byte that cannot begin a sequence, such as a stray continuation byte.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Text components of an absolute Windows path (drive or UNC forms), so that
// differently spelled forms of the same directory compare equal.
std::optional<std::vector<std::string>> split_windows_path_components(std::string text) {
    if (!valid_utf8(text)) return std::nullopt;
    for (char& c : text)
        if (c == '\\') c = '/';
    // Matches `//?/UNC/` in any letter case. The size test comes first because the positions up to
    // 7 are read directly.
    auto starts_with_unc_marker = [&] {
        if (text.size() < 8 || text.compare(0, 4, "//?/") != 0 || text[7] != '/') return false;
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        return upper(text[4]) == 'U' && upper(text[5]) == 'N' && upper(text[6]) == 'C';
    };
    // The longer marker has to be tested first, since it also begins with `//?/`.
    // `//?/UNC/server/share` becomes `//server/share`, and `//?/C:/repo` becomes `C:/repo`.
    if (starts_with_unc_marker())
        text = "//" + text.substr(8);
    else if (text.compare(0, 4, "//?/") == 0)
        text = text.substr(4);

    std::vector<std::string> pieces;
    std::string_view rest;
    if (text.compare(0, 2, "//") == 0) {
        // The marker is kept as a piece of its own, so `//server/share` gives "//", "server",
        // "share" and cannot match a path that begins with a drive.
        pieces.emplace_back("//");
        rest = std::string_view(text).substr(2);
    } else if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':' && (text.size() == 2 || text[2] == '/')) {
        rest = text;
    } else {
        // Relative texts end here, and so does `C:src`, which depends on the current directory of
        // the drive and has no fixed place.
        return std::nullopt;
    }
    std::size_t start = 0;
    // The last piece ends at the end of the text, which moves the start one past the size and
    // stops the loop. Repeated and trailing separators give empty pieces, which are dropped.
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view piece = rest.substr(start, end - start);
        if (piece == "." || piece == "..") return std::nullopt;
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    if (pieces.empty()) return std::nullopt;
    return pieces;
}

// Starting at the size of the base leaves the remainder; when both have the same length the result
// is an empty path.
std::filesystem::path join_components(const std::vector<std::string>& components, std::size_t from) {
    std::filesystem::path out;
    for (std::size_t i = from; i < components.size(); ++i) out /= components[i];
    return out;
}

// The root component already ends in "/", so no second one is added: "/", "a", "b" gives `/a/b`.
std::string rebuild(const std::vector<std::string>& components) {
    std::string out;
    for (const std::string& c : components) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += c;
    }
    return out;
}

// A path text whose components compare as plain text: no empty, "." or
// ".." segment, no trailing "/", and nothing a Windows form could read
// (":", "\\", a leading "//"). Each character is looked for on its own:
// `find_first_of` calls `memchr` once a character, and this is asked for
// every source file and every finding.
bool is_plain_path_text(std::string_view text) {
    if (text.empty() || text.find(':') != std::string_view::npos || text.find('\\') != std::string_view::npos ||
        text.starts_with("//"))
        return false;
    // The root needs its own case, because removing its slash would leave an empty segment that
    // the loop rejects.
    if (text == "/") return true;
    std::string_view rest = text.starts_with('/') ? text.substr(1) : text;
    while (true) {
        const std::size_t slash = rest.find('/');
        // Without a further slash the count is npos, and the segment is the whole rest.
        const std::string_view segment = rest.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// The answer for two plain texts without splitting them into components
// (the common case, asked for every finding): the remainder after `base`,
// or nothing when `path` is not beneath it.
std::optional<std::optional<std::string_view>> plain_remainder(std::string_view path, std::string_view base) {
    // The outer optional says whether this route applies, the inner one whether the path lies
    // beneath the base. An empty outer value sends the caller to the component walk and must not
    // be taken for "not beneath".
    if (!is_plain_path_text(path) || !is_plain_path_text(base)) return std::nullopt;
    if (path == base) return std::optional<std::string_view>(std::string_view());
    // The base "/" already ends in the separator, so the check below, which expects a "/" after
    // the base, would miss `/a`.
    if (base == "/") {
        if (!path.starts_with('/')) return std::optional<std::string_view>();
        return std::optional<std::string_view>(path.substr(1));
    }
    // The separator test keeps `srcx/a` out of `src`; `src/a.rs` with base `src` leaves `a.rs`.
    if (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/')
        return std::optional<std::string_view>(path.substr(base.size() + 1));
    return std::optional<std::string_view>();
}

// The text answer for two plain texts; nothing when they need the
// component walk.
std::optional<std::optional<std::string>> plain_answer(std::string_view path, std::string_view base) {
    auto plain = plain_remainder(path, base);
    if (!plain) return std::nullopt;
    if (!*plain) return std::optional<std::string>();
    // Copied into a string, because the view points into the caller's text.
    return std::optional<std::string>(std::string(**plain));
}

}  // namespace

std::optional<std::filesystem::path> relative_path(const std::filesystem::path& path,
                                                   const std::filesystem::path& base) {
    if (auto plain = plain_remainder(path.native(), base.native())) {
        if (!*plain) return std::nullopt;
        return std::filesystem::path(**plain);
    }
    auto path_parts = normalize_path_components(path);
    auto base_parts = normalize_path_components(base);
    if (!path_parts || !base_parts) return std::nullopt;
    // The size test must come first: std::equal reads as many elements from the path as the base
    // has.
    if (base_parts->size() <= path_parts->size() &&
        std::equal(base_parts->begin(), base_parts->end(), path_parts->begin()))
        return join_components(*path_parts, base_parts->size());

    // Where a backslash is an ordinary character, `C:\repo\src` is a single component and the walk
    // above cannot split it. Read as a Windows path it becomes "C:", "repo", "src", so the base
    // `C:/repo` leaves `src`.
    auto path_text = split_windows_path_components(rebuild(*path_parts));
    if (!path_text) return std::nullopt;
    auto base_text = split_windows_path_components(rebuild(*base_parts));
    if (!base_text) return std::nullopt;
    if (base_text->size() <= path_text->size() && std::equal(base_text->begin(), base_text->end(), path_text->begin()))
        return join_components(*path_text, base_text->size());
    return std::nullopt;
}

std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& base) {
    // An engaged answer is final even when it holds nothing, since that means the path is not
    // beneath the base.
    if (auto answer = plain_answer(path.native(), base.native())) return *answer;
    auto relative = relative_path(path, base);
    if (!relative) return std::nullopt;
    std::string text;
    for (const auto& part : *relative) {
        if (!text.empty()) text += '/';
        text += part.native();
    }
    return text;
}

std::optional<std::string> relative_text(std::string_view path, std::string_view base) {
    if (auto answer = plain_answer(path, base)) return *answer;
    return relative_path_text(std::filesystem::path(path), std::filesystem::path(base));
}

// Compares the texts as they are, without normalizing. `src` contains `src/a` but not `srcx`, and
// a base written `src/` does not contain `src/a`, so bases must come without a trailing "/".
bool lies_beneath(std::string_view path, std::string_view base) {
    if (base == ".") return true;
    if (path == base) return true;
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

}  // namespace quorv::repository_io
