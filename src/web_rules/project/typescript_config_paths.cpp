/*
 * Turns recorded TypeScript configurations into import resolution settings. read_typescript_paths
 * looks up the parents of an input in the given map, reads them recursively and merges them in
 * order, then lays the file's own `baseUrl` and `paths` over the result. The text comes from the
 * recorded inputs and passes through parse_jsonc_config, which blanks comments and trailing commas
 * in a copy before the JSON parser sees it. The recursion keeps no list of files seen, so the
 * parent links must be free of cycles.
 */
#include "web_rules/project/typescript_config_paths.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;
namespace {

bool is_json_whitespace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

// Both passes skip strings the same way: a backslash takes the next byte.
std::size_t skip_string(const std::string& text, std::size_t at) {
    // Expects `at` on the opening quote and returns the index behind the closing one. An unclosed
    // string yields the text's size, which ends the caller's loop and leaves the error to the JSON
    // parser.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return text.size();
}

support::Status blank_comments(std::string& text, std::string_view display_path) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '"') {
            at = skip_string(text, at);
        } else if (text.compare(at, 2, "//") == 0) {
            // Comments are overwritten with spaces and line breaks are kept, so what follows stays
            // at its original offset and line.
            for (; at < text.size() && text[at] != '\n'; ++at)
                if (text[at] != '\r') text[at] = ' ';
        } else if (text.compare(at, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", at + 2);
            if (close == std::string::npos) {
                const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
                return support::fail(
                    fmt::format("Could not parse TypeScript config {}: unterminated block comment at line {}.",
                                display_path, line));
            }
            for (std::size_t blank = at; blank < close + 2; ++blank)
                if (text[blank] != '\r' && text[blank] != '\n') text[blank] = ' ';
            at = close + 2;
        } else {
            ++at;
        }
    }
    return {};
}

void blank_trailing_commas(std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '"') {
            at = skip_string(text, at);
            continue;
        }
        if (text[at] == ',') {
            std::size_t next = at + 1;
            while (next < text.size() && is_json_whitespace(text[next])) ++next;
            if (next < text.size() && (text[next] == ']' || text[next] == '}')) text[at] = ' ';
        }
        ++at;
    }
}

// The inherited settings are replaced or extended by a later parent.
void merge_parent(WebResolutionConfig& into, WebResolutionConfig parent) {
    if (parent.base_url) into.base_url = std::move(parent.base_url);
    // `paths` is taken over whole, not key by key. The flag is needed because an empty `paths`
    // object also replaces what an earlier parent set, while a missing one leaves it alone.
    if (parent.paths_defined) {
        into.path_aliases = std::move(parent.path_aliases);
        into.paths_defined = true;
    }
    into.dynamic_aliases.insert(into.dynamic_aliases.end(), parent.dynamic_aliases.begin(),
                                parent.dynamic_aliases.end());
    if (parent.dynamic_alias_config) into.dynamic_alias_config = std::move(parent.dynamic_alias_config);
}

support::Result<std::vector<PathAlias>> read_path_aliases(const support::json::Object& paths, const fs::path& base,
                                                          std::string_view display_path) {
    std::vector<PathAlias> aliases;
    for (const support::json::Member& member : paths.members()) {
        if (!member.value.is_array())
            return support::fail(fmt::format("TypeScript config {} path alias {} must be an array of strings.",
                                             display_path, member.key));
        PathAlias alias{member.key, {}};
        for (const support::json::Value& location : member.value.as_array()) {
            if (!location.is_string())
                return support::fail(fmt::format("TypeScript config {} path alias {} must contain only strings.",
                                                 display_path, member.key));
            // Locations keep the order of the array; only the aliases themselves are sorted below.
            // An empty array is accepted and gives an alias without locations.
            alias.locations.push_back(normalize_path_lexically(base / location.as_string()));
        }
        aliases.push_back(std::move(alias));
    }
    sort_path_aliases(aliases);
    return aliases;
}

}  // namespace

bool path_alias_precedes(std::string_view left, std::string_view right) {
    const std::size_t left_star = left.find('*');
    const std::size_t right_star = right.find('*');
    const bool left_exact = left_star == std::string_view::npos;
    const bool right_exact = right_star == std::string_view::npos;
    if (left_exact != right_exact) return left_exact;
    if (left_exact) return left < right;
    if (left_star != right_star) return left_star > right_star;
    if (left.size() != right.size()) return left.size() > right.size();
    // Plain text order settles the rest, so two different patterns never tie.
    return left < right;
}

void sort_path_aliases(std::vector<PathAlias>& aliases) {
    std::stable_sort(aliases.begin(), aliases.end(), [](const PathAlias& left, const PathAlias& right) {
        return path_alias_precedes(left.pattern, right.pattern);
    });
}

support::Result<support::json::Object> parse_jsonc_config(std::string_view contents, std::string_view display_path) {
    // The passes below write in place, so they work on a copy and the recorded contents stay as
    // they were.
    std::string text(contents);
    if (auto blanked = blank_comments(text, display_path); !blanked) return std::unexpected(blanked.error());
    blank_trailing_commas(text);
    auto value = support::json::parse(text);
    if (!value)
        return support::fail(fmt::format("Could not parse TypeScript config {}: {}", display_path, value.error()));
    if (!value->is_object())
        return support::fail(fmt::format("TypeScript config {} must contain a JSON object.", display_path));
    return std::move(value->as_object());
}

support::Result<WebResolutionConfig> read_typescript_paths(const fs::path& config_path,
                                                           const analysis::ProjectInput& input,
                                                           const ProjectInputsByPath& inputs_by_path) {
    WebResolutionConfig config;
    for (const fs::path& parent : input.parents) {
        // The map has to be keyed by this same form of path, or a recorded parent is reported as
        // not discovered.
        const fs::path key = canonical_or_normalized(parent);
        auto found = inputs_by_path.find(key);
        if (found == inputs_by_path.end())
            return support::fail(fmt::format("Extended TypeScript config was not discovered: {}.", parent.string()));
        auto inherited = read_typescript_paths(key, *found->second, inputs_by_path);
        if (!inherited) return std::unexpected(std::move(inherited.error()));
        // Parents are merged in `extends` order before the file's own options are read, so a later
        // parent wins over an earlier one and the file itself over both.
        merge_parent(config, std::move(*inherited));
    }

    const std::string_view display = input.repository_path;
    auto object = parse_jsonc_config(input.contents, display);
    if (!object) return std::unexpected(std::move(object.error()));
    const support::json::Value* options = object->find("compilerOptions");
    // Without options of its own the file passes on what it inherited.
    if (options == nullptr) return config;
    if (!options->is_object())
        return support::fail(fmt::format("TypeScript config {} key compilerOptions must be an object.", display));
    const fs::path directory = config_path.parent_path();
    auto no_parent = [&] {
        return support::fail(fmt::format("TypeScript config has no parent: {}.", config_path.string()));
    };

    if (const support::json::Value* base_url = options->find("baseUrl")) {
        if (!base_url->is_string())
            return support::fail(
                fmt::format("TypeScript config {} key compilerOptions.baseUrl must be a string.", display));
        if (directory.empty()) return no_parent();
        // Set before `paths` is read because alias locations are resolved against it.
        config.base_url = normalize_path_lexically(directory / base_url->as_string());
    }
    if (const support::json::Value* paths = options->find("paths")) {
        if (!paths->is_object())
            return support::fail(
                fmt::format("TypeScript config {} key compilerOptions.paths must be an object.", display));
        if (directory.empty()) return no_parent();
        auto aliases = read_path_aliases(paths->as_object(), config.base_url.value_or(directory), display);
        if (!aliases) return std::unexpected(std::move(aliases.error()));
        // The file's own `paths` drop the inherited aliases, even those whose patterns it does not
        // repeat.
        config.path_aliases = std::move(*aliases);
        config.paths_defined = true;
    }
    return config;
}

}  // namespace quorv::web_rules
