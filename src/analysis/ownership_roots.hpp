#pragma once

// The ownership roots of a target: the directories that own the code
// beneath them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::analysis {

struct ResolvedOwnershipRoot {
    // Target-relative directory, "/" separators.
    std::string ownership_root;
    // "ownership_roots[{}] ({})" or "roots[{}]".
    std::string ownership_root_declaration;

    friend bool operator==(const ResolvedOwnershipRoot&, const ResolvedOwnershipRoot&) = default;
};

// One declaration matched against one directory; the first three fields
// rank it, fewer wildcards being more specific.
struct OwnershipRootCandidate {
    std::uint64_t literal_segments = 0;
    std::uint64_t literal_characters = 0;
    std::uint64_t wildcards = 0;
    std::size_t declaration_index = 0;
    std::string pattern;
};

struct PatternSpecificity {
    std::uint64_t literal_segments = 0;
    std::uint64_t literal_characters = 0;
    std::uint64_t wildcards = 0;

    friend bool operator==(const PatternSpecificity&, const PatternSpecificity&) = default;
};

// Expands `ownership_roots` against the target's directories; without
// declarations the runtime roots stand in for them.
support::Result<std::vector<ResolvedOwnershipRoot>> resolve_ownership_roots(
    const std::filesystem::path& target_root, model::Analyzer analyzer, std::span<const std::string> ownership_roots,
    std::span<const std::string> runtime_roots);

// The directories (target-relative texts) the pattern matches, in order.
std::vector<std::string> match_ownership_pattern(std::span<const std::string> directories, std::string_view pattern);

PatternSpecificity pattern_specificity(std::string_view pattern);

// "./src", "src/" and "src" name one directory: the plain form, "." for the
// target root itself.
std::string lexical_root_text(std::string_view root);

// True when `base` is ".", equals `path`, or is followed in `path` by "/".
bool is_same_or_beneath(std::string_view path, std::string_view base);

// The roots a target has without declarations: none for Rust, one per
// runtime root otherwise (its "lib" directory for web targets).
std::vector<ResolvedOwnershipRoot> label_configured_roots(std::span<const std::string> runtime_roots,
                                                          model::Analyzer analyzer);

// The containing root with the most segments, the later one on ties; null
// when none contains the path.
const ResolvedOwnershipRoot* find_ownership_root(std::string_view path, std::span<const ResolvedOwnershipRoot> roots);

}  // namespace quorv::analysis
