/*
 * Finds the one function a typed symbol means in the project index, or builds the message that
 * says why there is no single answer. The symbol's shape picks the lookup: a path form is searched
 * by path alone, while a missed exact key leads on to a name search. The path and name searches
 * share one linear filter, and the number of candidates then decides between success, unknown and
 * ambiguous.
 */
#include "mapping/symbol_lookup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/printable_text.hpp"
#include "support/unicode.hpp"

namespace quorv::mapping {

namespace {

// Backslashes as "/", one trailing ".py" removed.
std::string normalized_path_text(std::string_view text) {
    std::string normalized(text);
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    // Both sides of the path comparison go through here, so "pkg\mod.py" and "pkg/mod" compare
    // equal.
    if (normalized.ends_with(".py")) normalized.resize(normalized.size() - 3);
    return normalized;
}

// The pointers refer to entries of the map itself, so they hold only while those entries stay in
// place.
template <class Matches>
std::vector<const FunctionDefinition*> matching(const TextMap<FunctionDefinition>& functions, Matches&& matches) {
    std::vector<const FunctionDefinition*> found;
    for (const auto& [key, function] : functions) {
        if (matches(function)) found.push_back(&function);
    }
    return found;
}

}  // namespace

std::vector<const FunctionDefinition*> find_functions_by_path(const TextMap<FunctionDefinition>& functions,
                                                              std::string_view function_part,
                                                              std::string_view path_part) {
    return matching(functions, [&](const FunctionDefinition& function) {
        // The cheap name test comes first, so paths are converted and normalized only for
        // functions that already match. An empty path part is a suffix of any path and leaves the
        // name as the sole filter.
        if (!has_display_name(function, function_part)) return false;
        // A plain suffix: it need not start at a "/".
        return normalized_path_text(support::unicode::to_valid_utf8(function.path.get().string())).ends_with(path_part);
    });
}

std::vector<const FunctionDefinition*> find_functions_by_display_name(const TextMap<FunctionDefinition>& functions,
                                                                      std::string_view symbol) {
    return matching(functions, [&](const FunctionDefinition& function) { return has_display_name(function, symbol); });
}

std::vector<const FunctionDefinition*> find_functions_by_bare_name(const TextMap<FunctionDefinition>& functions,
                                                                   std::string_view symbol) {
    return matching(functions, [&](const FunctionDefinition& function) { return function.name == symbol; });
}

support::Result<const FunctionDefinition*> resolve_map_symbol(const ProjectIndex& index, std::string_view symbol) {
    std::vector<const FunctionDefinition*> candidates;
    // The last "::" separates the parts: "pkg/mod.py::Shape.area" searches for "Shape.area" in
    // paths ending in "pkg/mod".
    if (std::size_t separator = symbol.rfind("::"); separator != std::string_view::npos) {
        std::string path_part = normalized_path_text(symbol.substr(0, separator));
        candidates = find_functions_by_path(index.functions, symbol.substr(separator + 2), path_part);
    } else if (auto exact = index.functions.find(symbol); exact != index.functions.end()) {
        // An exact key wins at once, so it cannot become ambiguous with functions that share its
        // text as a name.
        return &exact->second;
    } else if (symbol.find('.') != std::string_view::npos) {
        candidates = find_functions_by_display_name(index.functions, symbol);
    } else {
        candidates = find_functions_by_bare_name(index.functions, symbol);
    }
    if (candidates.size() == 1) return candidates.front();

    bool dotted = symbol.find('.') != std::string_view::npos;
    // For an unknown "Shape.area" the text reads "Unknown project function: Shape.area. Use a full
    // dotted key or path::Shape.area."
    if (candidates.empty()) {
        std::string hint = dotted ? fmt::format(" Use a full dotted key or path::{}.", symbol) : std::string();
        return support::fail(
            support::escape_control_characters(fmt::format("Unknown project function: {}.{}", symbol, hint)));
    }
    std::string keys;
    for (const FunctionDefinition* candidate : candidates) {
        if (!keys.empty()) keys += ", ";
        keys += function_key(*candidate);
    }
    // The keys are module names, made of file names: printed escaped.
    return support::fail(
        support::escape_control_characters(fmt::format("Ambiguous function {}; choose a full dotted key: {}; or use "
                                                       "path::{}",
                                                       symbol, keys, dotted ? std::string(symbol) : "Class.method")));
}

}  // namespace quorv::mapping
