/*
 * Turns configured ownership patterns into concrete directories of a target, and finds which of
 * those directories owns a path. Without patterns, the runtime roots are labelled and returned
 * with no directory walk. Otherwise the target's directories are listed, the patterns matched
 * against that list, the matches checked against the runtime roots and the files on disk, and the
 * most specific pattern claims the directory. A last walk assigns source files to the resolved
 * roots, so a root that owns none is an error. Failures come back as results, and no state is kept
 * between calls.
 */
#include "analysis/ownership_roots.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/source_candidates.hpp"
#include "model/analyzer.hpp"
#include "repository_io/relative_path.hpp"
#include "support/glob.hpp"
#include "support/path_pattern.hpp"
#include "support/unicode.hpp"

namespace quorv::analysis {
namespace fs = std::filesystem;
namespace {

// Counts slashes plus one, so "src/app" gives 2, while "." and the empty text both give 1.
std::size_t segment_count(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '/')) + 1;
}

}  // namespace

std::string lexical_root_text(std::string_view root) {
    // Normalizing turns "./src" into "src" but keeps the final slash of "src/", which the loop
    // below strips; a lone "/" stays.
    std::string text = fs::path(root).lexically_normal().generic_string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return text.empty() ? std::string(".") : text;
}

bool is_same_or_beneath(std::string_view path, std::string_view base) {
    return repository_io::lies_beneath(path, base);
}

std::vector<ResolvedOwnershipRoot> label_configured_roots(std::span<const std::string> runtime_roots,
                                                          model::Analyzer analyzer) {
    std::vector<ResolvedOwnershipRoot> roots;
    const model::OwnershipDefault ownership = model::analyzer_descriptor(analyzer).default_ownership;
    if (ownership == model::OwnershipDefault::CrateRoots) return roots;
    const bool lib = ownership == model::OwnershipDefault::LibBeneathRoots;
    for (std::size_t index = 0; index < runtime_roots.size(); ++index) {
        const std::string root = lexical_root_text(runtime_roots[index]);
        // A target root of "." gives "lib" rather than "./lib", because the prefix comparisons
        // work on plain text.
        std::string directory = !lib ? root : root == "." ? std::string("lib") : root + "/lib";
        // The label keeps the position in the configuration, and roots that normalize to the same
        // text stay separate entries.
        roots.push_back({std::move(directory), fmt::format("roots[{}]", index)});
    }
    return roots;
}

// The result points into the caller's span, so it is valid no longer than that storage.
const ResolvedOwnershipRoot* find_ownership_root(std::string_view path, std::span<const ResolvedOwnershipRoot> roots) {
    const ResolvedOwnershipRoot* best = nullptr;
    std::size_t best_segments = 0;
    for (const ResolvedOwnershipRoot& root : roots) {
        if (!is_same_or_beneath(path, root.ownership_root)) continue;
        std::size_t segments = segment_count(root.ownership_root);
        // For "src/app/x", the roots "src" and "src/app" count 1 and 2 segments, so the deeper one
        // wins; at equal counts the later entry replaces the earlier.
        if (!best || segments >= best_segments) {
            best = &root;
            best_segments = segments;
        }
    }
    return best;
}

namespace {

std::string relative_text(const fs::path& path, const fs::path& base) {
    auto relative = repository_io::relative_path_text(path, base);
    // When no relative form exists, the path is kept whole instead of failing.
    std::string text = relative.value_or(path.generic_string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

support::Result<std::vector<std::string>> list_directories(const fs::path& target_root) {
    // The walk does not yield its own starting directory, so the empty text is put in first to let
    // a pattern match the target root.
    std::vector<std::string> directories{""};
    std::error_code error;
    fs::recursive_directory_iterator walk(target_root, fs::directory_options::none, error);
    if (error) return support::fail(error.message());
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return support::fail(error.message());
        // Links are tested first because is_directory follows them; a linked directory is neither
        // listed nor entered.
        if (walk->is_symlink(error) || !walk->is_directory(error)) continue;
        directories.push_back(relative_text(walk->path(), target_root));
    }
    // A failed increment moves the iterator to the end, which leaves the loop before its own check
    // can run; without this test a partial list would pass as complete.
    if (error) return support::fail(error.message());
    return directories;
}

// Walker errors are skipped: a directory that cannot be read owns nothing.
bool contains_analyzable_file(const fs::path& directory, model::Analyzer analyzer) {
    std::error_code error;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code kind;
        // An entry whose type cannot be read counts as neither link nor directory, so it still
        // reaches the candidate test by its path.
        if (walk->is_symlink(kind) || walk->is_directory(kind)) continue;
        if (is_source_candidate(walk->path(), analyzer)) return true;
    }
    return false;
}

// Picks the deepest root as find_ownership_root does, but normalizes the configured texts first
// and returns the normalized form, whose length crosses_role_directory relies on.
std::optional<std::string> containing_runtime_root(std::string_view directory,
                                                   std::span<const std::string> runtime_roots) {
    std::optional<std::string> best;
    std::size_t best_segments = 0;
    for (const std::string& configured : runtime_roots) {
        const std::string root = lexical_root_text(configured);
        if (!is_same_or_beneath(directory, root)) continue;
        const std::size_t segments = segment_count(root);
        if (!best || segments >= best_segments) {
            best = root;
            best_segments = segments;
        }
    }
    return best;
}

// Expects a directory equal to or beneath the root and looks at the segments below the root, so a
// role name inside the root itself does not count. For "src/app/classes" under "src", the rest is
// "app/classes" and its second segment matches; "src/mainframe" does not, since whole segments are
// compared.
bool crosses_role_directory(std::string_view directory, std::string_view root) {
    std::string_view below;
    if (root == ".") {
        below = directory;
    } else if (directory.size() > root.size()) {
        // The extra one skips the slash after the root. A directory equal to the root leaves the
        // rest empty, and the answer is false.
        below = directory.substr(root.size() + 1);
    }
    while (!below.empty()) {
        const std::size_t slash = below.find('/');
        const std::string_view segment = below.substr(0, slash);
        if (segment == "_helpers" || segment == "classes" || segment == "main") return true;
        if (slash == std::string_view::npos) break;
        below.remove_prefix(slash + 1);
    }
    return false;
}

// Tuples compare left to right: literal segments, then literal characters, then wildcards. The
// complement reverses the order of the last, so zero wildcards gives the largest value and a
// larger key is more specific throughout.
auto specificity_key(const OwnershipRootCandidate& candidate) {
    return std::tuple(candidate.literal_segments, candidate.literal_characters, ~candidate.wildcards);
}

// Ownership goes to the deepest root, so containing a source file is not enough: with "src" and
// "src/app" resolved and the sole source at "src/app/a", "src" is reported as unused.
support::Status report_unused_ownership_roots(const fs::path& target_root, model::Analyzer analyzer,
                                              std::span<const ResolvedOwnershipRoot> resolved) {
    std::vector<bool> used(resolved.size(), false);
    std::error_code error;
    fs::recursive_directory_iterator walk(target_root, fs::directory_options::none, error);
    if (error) return support::fail(error.message());
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return support::fail(error.message());
        if (walk->is_symlink(error) || walk->is_directory(error)) continue;
        if (!is_source_candidate(walk->path(), analyzer)) continue;
        // The owner points into the resolved span, so subtracting the span's start gives its index
        // in the used flags.
        if (const ResolvedOwnershipRoot* owner =
                find_ownership_root(relative_text(walk->path(), target_root), resolved))
            used[static_cast<std::size_t>(owner - resolved.data())] = true;
    }
    if (error) return support::fail(error.message());
    std::vector<std::string> unused;
    for (std::size_t index = 0; index < resolved.size(); ++index)
        if (!used[index]) unused.push_back(resolved[index].ownership_root);
    if (unused.empty()) return {};
    return support::fail(fmt::format("Configured ownership root is unused: {}", fmt::join(unused, ", ")));
}

}  // namespace

PatternSpecificity pattern_specificity(std::string_view pattern) {
    PatternSpecificity specificity;
    auto is_wildcard = [](char32_t c) { return c == '*' || c == '?' || c == '[' || c == ']'; };
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = pattern.find('/', start);
        const std::string_view segment = pattern.substr(start, slash == std::string_view::npos ? slash : slash - start);
        bool literal = true;
        std::size_t offset = 0;
        while (offset < segment.size()) {
            // Advances the offset by a whole code point, so a non-ASCII letter counts as one
            // character rather than as its bytes.
            const char32_t c = support::unicode::next_code_point(segment, offset);
            if (is_wildcard(c)) {
                ++specificity.wildcards;
                literal = false;
            } else {
                ++specificity.literal_characters;
            }
        }
        // One wildcard makes the whole segment non-literal, though its other characters still
        // count. An empty segment counts as literal.
        if (literal) ++specificity.literal_segments;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return specificity;
}

std::vector<std::string> match_ownership_pattern(std::span<const std::string> directories, std::string_view pattern) {
    std::vector<support::Glob> globs;
    // A pattern that does not expand, or an alternative that does not compile, adds no glob and
    // raises no error here; with no globs left the result is empty, which resolve_ownership_roots
    // reports as a pattern without matches.
    if (auto alternatives = support::expand_path_pattern(pattern)) {
        for (const std::string& alternative : *alternatives)
            if (auto glob = support::Glob::compile(alternative)) globs.push_back(std::move(*glob));
    }
    std::vector<std::string> matched;
    for (const std::string& directory : directories) {
        // One matching alternative suffices, so a directory is added once even if several
        // alternatives match it.
        if (std::any_of(globs.begin(), globs.end(), [&](const support::Glob& glob) { return glob.matches(directory); }))
            matched.push_back(directory);
    }
    return matched;
}

support::Result<std::vector<ResolvedOwnershipRoot>> resolve_ownership_roots(
    const fs::path& target_root, model::Analyzer analyzer, std::span<const std::string> ownership_roots,
    std::span<const std::string> runtime_roots) {
    if (ownership_roots.empty()) return label_configured_roots(runtime_roots, analyzer);
    auto directories = list_directories(target_root);
    if (!directories) return std::unexpected(std::move(directories.error()));

    // Collects the competing declarations under the directory they match; the ordered map also
    // makes the first conflict reported independent of the walk's order.
    std::map<std::string, std::vector<OwnershipRootCandidate>> candidates;
    for (std::size_t index = 0; index < ownership_roots.size(); ++index) {
        const std::string& pattern = ownership_roots[index];
        const std::vector<std::string> matched = match_ownership_pattern(*directories, pattern);
        if (matched.empty())
            return support::fail(fmt::format("Configured ownership root pattern matched no directories: {}", pattern));
        const PatternSpecificity specificity = pattern_specificity(pattern);
        for (const std::string& directory : matched) {
            const std::optional<std::string> root = containing_runtime_root(directory, runtime_roots);
            if (!root)
                return support::fail(
                    fmt::format("Configured ownership root must resolve beneath a runtime root: {}", pattern));
            if (crosses_role_directory(directory, *root))
                return support::fail(fmt::format("Configured ownership root crosses a role directory: {}", pattern));
            if (!contains_analyzable_file(target_root / directory, analyzer))
                return support::fail(
                    fmt::format("Configured ownership root contains no analyzable files: {}", directory));
            candidates[directory].push_back(
                {specificity.literal_segments, specificity.literal_characters, specificity.wildcards, index, pattern});
        }
    }

    std::vector<bool> used(ownership_roots.size(), false);
    std::vector<ResolvedOwnershipRoot> resolved;
    for (const auto& [directory, list] : candidates) {
        // A list exists only because a candidate was pushed into it, so there is a maximum to
        // dereference.
        auto best =
            specificity_key(*std::max_element(list.begin(), list.end(), [](const auto& left, const auto& right) {
                return specificity_key(left) < specificity_key(right);
            }));
        std::vector<const OwnershipRootCandidate*> winners;
        for (const OwnershipRootCandidate& candidate : list)
            if (specificity_key(candidate) == best) winners.push_back(&candidate);
        if (winners.size() > 1) {
            std::vector<std::string> patterns;
            for (const OwnershipRootCandidate* winner : winners) patterns.push_back(winner->pattern);
            return support::fail(fmt::format("Ownership root has equal-specificity declarations for {}: {}", directory,
                                             fmt::join(patterns, ", ")));
        }
        used[winners.front()->declaration_index] = true;
        resolved.push_back({directory, fmt::format("ownership_roots[{}] ({})", winners.front()->declaration_index,
                                                   winners.front()->pattern)});
    }
    // A declaration can match and still be unused, when a more specific one wins each directory it
    // matched.
    std::vector<std::string> unused;
    for (std::size_t index = 0; index < ownership_roots.size(); ++index)
        if (!used[index]) unused.push_back(ownership_roots[index]);
    if (!unused.empty())
        return support::fail(
            fmt::format("Configured ownership root declaration is unused: {}", fmt::join(unused, ", ")));

    std::sort(resolved.begin(), resolved.end(),
              [](const auto& left, const auto& right) { return left.ownership_root < right.ownership_root; });
    // Needs the final list: the earlier check asked whether a directory contains a source file,
    // this one whether a file is left to it once deeper roots have taken theirs.
    if (auto reported = report_unused_ownership_roots(target_root, analyzer, resolved); !reported)
        return std::unexpected(reported.error());
    return resolved;
}

}  // namespace quorv::analysis
