// `main` and `_helpers` containers stay flat and bounded: modules sit in
// them directly or one bucket deep, within a count, without mixing the two,
// and helpers that share a name prefix move into a bucket of that name.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"

namespace quorv::rust_rules {
namespace {

// Shared by the RSR301 and RSR302 findings; the sibling prefix finding gives its own advice.
constexpr std::string_view container_remediation =
    "keep containers flat and bounded, or group every module one level deep";
constexpr std::array<std::string_view, 5> role_and_index_names{"mod.rs", "types.rs", "errors.rs", "models.rs",
                                                               "constants.rs"};

// A file's path cut in two: the container directory and the rest below it, without a leading
// slash.
struct ContainerLocation {
    std::string container_path;
    std::string member_path;
};

bool is_main_container(std::string_view container_path) { return container_path.ends_with("main"); }

std::string_view container_code(std::string_view container_path) {
    return is_main_container(container_path) ? "RSR302" : "RSR301";
}

// The outermost `main` or `_helpers` segment wins. For "crates/a/src/net/_helpers/io/read.rs",
// with source-relative path "net/_helpers/io/read.rs", the container is
// "crates/a/src/net/_helpers" and the member "io/read.rs".
std::optional<ContainerLocation> locate_container(const rust::RustSourceFile& file) {
    const std::vector<std::string_view> segments = split_path_segments(file.source_relative_path);
    const auto container = std::find_if(segments.begin(), segments.end(), [](std::string_view segment) {
        return segment == "main" || segment == "_helpers";
    });
    // A match on the last segment has nothing below it and is no container. "main.rs" does not
    // match either, as whole segments are compared.
    if (container == segments.end() || container + 1 == segments.end()) return std::nullopt;
    std::string member;
    for (auto segment = container + 1; segment != segments.end(); ++segment) {
        if (segment != container + 1) member += '/';
        member += *segment;
    }
    const std::string& path = file.path;
    // The leading slash makes the cut fall on a segment boundary. Should the two paths not agree,
    // the whole file path stands in as the container.
    const std::string suffix = "/" + member;
    std::string container_path = path.ends_with(suffix) ? path.substr(0, path.size() - suffix.size()) : path;
    return ContainerLocation{std::move(container_path), std::move(member)};
}

// The finding is placed on the container directory, not on one of its modules.
rust::RustFinding container_finding(const std::string& container_path, std::string message) {
    return rust::new_rust_finding(std::nullopt, std::move(message), container_code(container_path), container_path,
                                  container_remediation);
}

// The stem of a direct helpers module that joins a sibling group, and its prefix.
std::optional<std::pair<std::string, std::string>> sibling_stem(const rust::RustSourceFile& file) {
    const std::string_view name = file_name_of(file.path);
    if (std::find(role_and_index_names.begin(), role_and_index_names.end(), name) != role_and_index_names.end())
        return std::nullopt;
    // Only files directly in `_helpers` qualify: those in `main` or already inside a bucket are
    // left out.
    const std::optional<ContainerLocation> location = locate_container(file);
    if (!location || !location->container_path.ends_with("_helpers") ||
        location->member_path.find('/') != std::string::npos)
        return std::nullopt;
    if (name.size() < 3 || !name.ends_with(".rs")) return std::nullopt;
    // "parse_url.rs" gives the stem "parse_url" and the prefix "parse"; a stem without an
    // underscore has no prefix to share.
    const std::string_view stem = name.substr(0, name.size() - 3);
    const std::size_t underscore = stem.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(stem), std::string(stem.substr(0, underscore))};
}

}  // namespace

// A first pass sorts modules by depth and counts them per container, a second groups helpers by
// prefix. The ordered maps make the count and prefix findings come out in path order.
Findings check_container_nesting(const CrateGroupInput& input) {
    const std::vector<rust::RustSourceFile>& files = input.structural_files;
    Findings findings;
    std::map<std::string, std::uint64_t> direct;
    std::map<std::string, std::uint64_t> grouped;
    for (const rust::RustSourceFile& file : files) {
        const std::optional<ContainerLocation> location = locate_container(file);
        if (!location) continue;
        // The slashes count the directories between container and file: "a.rs" has 0, "io/read.rs"
        // 1 and "io/x/read.rs" 2.
        const auto slashes = std::count(location->member_path.begin(), location->member_path.end(), '/');
        // Modules this deep enter neither count. Each one pushes the same finding for its
        // container, ahead of the dedup_findings call at the end.
        if (slashes >= 2) {
            findings.push_back(
                container_finding(location->container_path, "container nests modules beyond one grouping level"));
        } else if (slashes == 0) {
            // `mod.rs` is the container's own module file; counting it would make a container of
            // buckets look mixed.
            if (location->member_path != "mod.rs") ++direct[location->container_path];
        } else {
            ++grouped[location->container_path];
        }
    }
    for (const auto& [container, count] : direct) {
        // `main` and `_helpers` containers have separate limits in the policy.
        const std::uint64_t limit =
            is_main_container(container) ? input.policy.max_bucket_modules : input.policy.max_direct_modules;
        // The limit itself is allowed: with a limit of 8, eight modules pass and nine are
        // reported.
        if (count > limit)
            findings.push_back(container_finding(
                container, fmt::format("container holds {} direct modules; the limit is {}", count, limit)));
        // Testing only containers with direct modules is enough, since a mix needs both kinds.
        if (grouped.contains(container))
            findings.push_back(container_finding(container, "container mixes direct modules with grouped buckets"));
    }
    // Keyed by directory and prefix, so equal prefixes in different directories are not added
    // together.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> siblings;
    for (const rust::RustSourceFile& file : files) {
        std::optional<std::pair<std::string, std::string>> stem = sibling_stem(file);
        if (!stem) continue;
        const std::string& path = file.path;
        std::string directory = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
        siblings[{std::move(directory), std::move(stem->second)}].push_back(std::move(stem->first));
    }
    // Two helpers with one prefix pass; "parse_a", "parse_b" and "parse_c" together give one
    // finding on their directory.
    for (const auto& [key, stems] : siblings)
        if (stems.size() >= 3)
            findings.push_back(rust::new_rust_finding(
                std::nullopt, fmt::format("{} sibling modules share the {} prefix", stems.size(), key.second), "RSR308",
                key.first, "group the shared prefix into one bucket named after it"));
    rust::dedup_findings(findings);
    return findings;
}

}  // namespace quorv::rust_rules
