// A module is named after what it owns, never after a generic bucket, and
// stays within the configured file length.

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"

namespace quorv::rust_rules {
namespace {

// The file check compares a whole stem with these entries, not part of it, so "helper" does not
// cover helpers.rs, which has a check of its own below.
constexpr std::array<std::string_view, 9> banned_names{"base",      "common", "helper", "manager", "misc",
                                                       "processor", "shared", "util",   "utils"};

// A crate whose directory is the repository root has its test tree at "tests/".
bool lies_in_test_tree(std::string_view path) {
    // The leading slash in the search keeps src/mytests/a.rs from counting as a test file, because
    // only a directory named exactly "tests" matches.
    return path.find("/tests/") != std::string_view::npos || path.starts_with("tests/");
}

}  // namespace

Findings check_module_names(const FileGroupInput& input) {
    Findings findings;
    const rust::RustSourceFile& file = input.file;
    const std::string_view name = file_name_of(file.path);
    if (std::find(banned_names.begin(), banned_names.end(), module_stem(name)) != banned_names.end())
        findings.push_back(rust::new_rust_finding(std::nullopt, fmt::format("uses banned generic filename {}", name),
                                                  "RSR201", file.path, "name the module after the capability it owns"));
    // The ban holds for source files only: crates/a/src/helpers.rs is reported, while
    // crates/a/tests/helpers.rs passes.
    if (name == "helpers.rs" && !lies_in_test_tree(file.path))
        findings.push_back(rust::new_rust_finding(std::nullopt, "helpers.rs is banned", "RSR202", file.path,
                                                  "use an _helpers/ directory of specifically named modules"));
    // The loop does not stop at the first hit, so a file below both common/ and util/ gets two
    // findings, in the order of the list.
    for (std::string_view banned : banned_names)
        if (path_has_directory_named(file, banned))
            findings.push_back(
                rust::new_rust_finding(std::nullopt, fmt::format("is under banned generic directory {}", banned),
                                       "RSR204", file.path, "name the directory after the capability it owns"));
    const std::uint64_t lines = count_source_lines(file.source);
    // A file exactly at the limit passes: with a limit of 500, 500 lines are accepted and 501 are
    // reported.
    if (lines > input.policy.max_file_lines)
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("file has {} lines; the limit is {}", lines, input.policy.max_file_lines),
            "RSR601", file.path, "split the file by a cohesive concern"));
    return findings;
}

}  // namespace quorv::rust_rules
