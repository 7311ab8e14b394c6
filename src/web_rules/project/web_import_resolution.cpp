/*
 * Resolves an import specifier to a module path of the target. `candidates_of` turns the specifier
 * into base paths, `try_alternatives` expands each into concrete file names, and the callback in
 * `resolve_web_imports` probes them one by one until a known module, a probe error or a path
 * outside the target ends the search. Only when nothing answered are the dynamic aliases
 * consulted, so that an import they may cover is reported as an error instead of as unresolved.
 */
#include "web_rules/project/web_import_resolution.hpp"

#include <array>
#include <iterator>

#include <fmt/format.h>

#include "policy/policy_error.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;
namespace {

// The empty suffix comes first, so a candidate that already names its file is tried as written
// before anything is appended.
constexpr std::array<std::string_view, 12> suffixes{"",       ".ts",    ".tsx", ".mts", ".cts", ".d.ts",
                                                    ".d.mts", ".d.cts", ".js",  ".jsx", ".mjs", ".cjs"};

// Extensions are held without the dot, since the dot stays on the stem. `count` gives the filled
// replacements; the remaining slots are empty views and must not be tried.
struct Substitution {
    std::string_view extension;
    std::array<std::string_view, 4> replacements;
    std::size_t count;
};

// TypeScript files precede the extension as written: "./a.js" tries a.ts, a.tsx, a.d.ts and then
// a.js.
constexpr std::array<Substitution, 4> substitutions{{
    {"js", {"ts", "tsx", "d.ts", "js"}, 4},
    {"jsx", {"tsx", "d.ts", "jsx"}, 3},
    {"mjs", {"mts", "d.mts", "mjs"}, 3},
    {"cjs", {"cts", "d.cts", "cjs"}, 3},
}};

// The root directory counts as a component, so "/repo/src" has 3.
std::size_t component_count(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// Picks the deepest source root that holds the importer; on a tie the later root wins. Without
// such a root there is no candidate at all.
std::optional<fs::path> lib_candidate(std::string_view specifier, const fs::path& importer,
                                      const WebImportContext& context) {
    // "$lib/" is five characters long, so "$lib/ui/button" leaves "ui/button" and a bare "$lib"
    // leaves nothing.
    const std::string_view rest = specifier.size() > 5 ? specifier.substr(5) : std::string_view{};
    const fs::path* chosen = nullptr;
    for (const fs::path& root : context.source_roots) {
        if (!lies_within(importer, root)) continue;
        if (!chosen || component_count(root) >= component_count(*chosen)) chosen = &root;
    }
    if (!chosen) return std::nullopt;
    fs::path candidate = *chosen / "lib";
    // Appending an empty path would add a trailing slash, and the suffixes would then be tried as
    // "lib/.ts" instead of "lib.ts".
    if (!rest.empty()) candidate /= rest;
    return candidate;
}

// Every "*" of a name component stands for the matched text.
fs::path substitute_wildcard(const fs::path& location, const std::string& matched) {
    fs::path rebuilt;
    for (const fs::path& component : location) {
        std::string text = component.native();
        if (component != location.root_name() && component != location.root_directory() && text != "." &&
            text != "..") {
            // The search resumes behind the inserted text. A matched text that itself holds "*"
            // would otherwise be replaced again without end.
            for (std::size_t star = text.find('*'); star != std::string::npos;
                 star = text.find('*', star + matched.size()))
                text.replace(star, 1, matched);
        }
        rebuilt /= text;
    }
    return rebuilt;
}

// The specifier below the importer's directory. Most imports are relative,
// so an importer written plainly (absolute, no empty name, no trailing "/")
// is cut as text, which gives what `parent_path() /` gives it.
std::vector<fs::path> relative_candidates(std::string_view specifier, const fs::path& importer) {
    const std::string& text = importer.native();
    if (text.starts_with('/') && !text.ends_with('/') && text.find("//") == std::string::npos) {
        const std::size_t slash = text.rfind('/');
        // An importer directly below the root keeps its "/", as an empty directory would make the
        // result relative. In other cases the slash is cut and added again: "/app/src/a.ts" with
        // "./b" gives "/app/src/./b", which is not normalised here.
        std::string candidate = text.substr(0, slash == 0 ? 1 : slash);
        if (!candidate.ends_with('/')) candidate += '/';
        candidate += specifier;
        std::vector<fs::path> candidates;
        candidates.emplace_back(std::move(candidate));
        return candidates;
    }
    const fs::path directory = importer.parent_path();
    if (directory.empty()) return {};
    return {directory / specifier};
}

std::vector<fs::path> candidates_of(std::string_view specifier, const fs::path& importer,
                                    const WebImportContext& context) {
    // A bare "." or ".." names its directory's index, as "./" and "../" do.
    if (specifier == "." || specifier == "..") return candidates_of(std::string(specifier) + "/", importer, context);
    // Relative and "$lib" specifiers return from their own branches, so neither the aliases nor
    // the base URL applies to them. "$lib/" with nothing behind it, or "$library", does go on to
    // the aliases.
    if (specifier.starts_with("./") || specifier.starts_with("../")) return relative_candidates(specifier, importer);
    if (specifier == "$lib" || (specifier.size() > 5 && specifier.starts_with("$lib/"))) {
        if (auto candidate = lib_candidate(specifier, importer, context)) return {std::move(*candidate)};
        return {};
    }
    std::vector<fs::path> candidates;
    // Relies on the aliases being sorted by precedence: the first matching pattern supplies all
    // its locations, in order, and later patterns are not looked at. The base URL follows as a
    // fallback even when an alias matched.
    for (const PathAlias& alias : context.resolution.path_aliases) {
        const std::optional<std::string> matched = match_path_pattern(alias.pattern, specifier);
        if (!matched) continue;
        for (const fs::path& location : alias.locations) candidates.push_back(substitute_wildcard(location, *matched));
        break;
    }
    if (context.resolution.base_url) candidates.push_back(*context.resolution.base_url / specifier);
    return candidates;
}

// A directory's entry as `/` joins it, without doubling a trailing slash.
std::string entry_of(const fs::path& directory, std::string_view name) {
    std::string text = directory.native();
    if (!text.empty() && text.back() != '/') text += '/';
    text += name;
    return text;
}

// Hands `attempt` each file the candidate may name, in resolution order,
// until it returns true; one text at a time, as an early one usually answers.
template <typename Attempt>
bool try_alternatives(const fs::path& candidate, Attempt&& attempt) {
    const std::string& text = candidate.native();
    std::string alternative;
    if (const std::optional<std::string> extension = file_extension(candidate)) {
        for (const Substitution& substitution : substitutions) {
            if (*extension != substitution.extension) continue;
            // The stem keeps its dot: "/app/a.js" is cut to "/app/a." and then takes "ts".
            const std::string_view stem = std::string_view(text).substr(0, text.size() - extension->size());
            for (std::size_t index = 0; index < substitution.count; ++index) {
                alternative.assign(stem).append(substitution.replacements[index]);
                if (attempt(alternative)) return true;
            }
            // A listed extension settles the matter, so "a.js" is not tried as "a.js.ts" or as a
            // directory with an index.
            return false;
        }
    }
    for (std::string_view suffix : suffixes) {
        alternative.assign(text).append(suffix);
        if (attempt(alternative)) return true;
    }
    const std::string index = entry_of(candidate, "index");
    for (std::string_view suffix : suffixes) {
        if (suffix.empty()) continue;
        alternative.assign(index).append(suffix);
        if (attempt(alternative)) return true;
    }
    // ".svelte" is appended only to an index. "./Button" therefore does not find "Button.svelte";
    // the import has to spell out the extension.
    alternative.assign(index).append(".svelte");
    return attempt(alternative);
}

// Besides a pattern match, a name covers itself and whatever lies below it: "$data" covers
// "$data/x" but not "$database".
bool covers(const DynamicAlias& alias, std::string_view specifier) {
    if (match_path_pattern(alias.name, specifier) || alias.name == specifier) return true;
    return specifier.size() > alias.name.size() && specifier.starts_with(alias.name) &&
           specifier[alias.name.size()] == '/';
}

}  // namespace

support::Result<std::optional<std::string>> resolve_web_imports(std::string_view specifier, const fs::path& importer,
                                                                const WebImportContext& context) {
    if (!lies_within(importer, context.target_root))
        return support::fail(fmt::format("Web importer escapes the target: {}.", importer.string()));
    support::Result<std::optional<std::string>> outcome;
    // True means that the search is over, not that a module was found: `outcome` then holds a
    // module path or an error. A candidate outside the target ends the search at once, even if a
    // later one would match. False, for a path inside the target that is no known module, moves on
    // to the next.
    auto answers = [&](const std::string& alternative) {
        auto probed = context.probes.probe(alternative);
        if (!probed) {
            outcome = std::unexpected(std::move(probed.error()));
        } else if (!probed->within_target) {
            outcome = support::fail(fmt::format("Web import candidate escapes the target: {}.", alternative));
        } else if (auto found = context.module_paths.find(probed->resolved); found != context.module_paths.end()) {
            outcome = std::optional<std::string>(found->second);
        } else {
            return false;
        }
        return true;
    };
    for (const fs::path& candidate : candidates_of(specifier, importer, context))
        if (try_alternatives(candidate, answers)) return outcome;
    for (const DynamicAlias& alias : context.resolution.dynamic_aliases) {
        if (!covers(alias, specifier)) continue;
        return support::fail(fmt::format(
            "SvelteKit alias {} in {} uses a dynamic value required to resolve import {}; use a literal kit.alias "
            "value.",
            policy::debug_quoted(alias.name), alias.config_path, policy::debug_quoted(specifier)));
    }
    // Without a readable list of names, only the leading "$" hints at an alias, so other
    // specifiers stay merely unresolved.
    if (specifier.starts_with("$") && context.resolution.dynamic_alias_config)
        return support::fail(fmt::format(
            "SvelteKit aliases in {} are dynamic and import {} cannot be resolved statically; use literal kit.alias "
            "entries.",
            *context.resolution.dynamic_alias_config, policy::debug_quoted(specifier)));
    // Success without a value: the import names no module of the target, which callers must tell
    // apart from an error.
    return std::optional<std::string>();
}

}  // namespace quorv::web_rules
