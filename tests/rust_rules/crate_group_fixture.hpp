/*
 * Builds a crate from path and text pairs held in memory, so a test can state a whole source
 * layout inline and compare the findings as plain strings. Each entry is parsed into a source
 * file, the files are put into a crate, and a rule group passed as a function pointer receives the
 * crate together with the policy. The source text comes from the entry, not from disk.
 */
#pragma once

// A crate of source files below crates/app/src run through one per-crate
// rule group, with the findings written as "CODE path message".

#include <filesystem>
#include <string>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust/syntax/syntax_tree.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules::testing {

struct CrateFile {
    // Relative to the crate's source root.
    std::string path;
    std::string text;
};

// With root "crates/app/src" and entry "billing/mod.rs", the path becomes
// "crates/app/src/billing/mod.rs" and the absolute path puts "/repo" in front. The root carries no
// trailing slash, because one is added here.
inline rust::RustSourceFile crate_source_file(const std::string& root, const CrateFile& entry) {
    rust::RustSourceFile file;
    file.absolute_path = std::filesystem::path("/repo") / root / entry.path;
    file.path = root + "/" + entry.path;
    file.source_root = root;
    file.source_relative_path = entry.path;
    file.source = entry.text;
    auto parsed = rust::syntax::parse_rust_source(entry.text);
    if (parsed) {
        file.syntax_tree = *parsed;
    } else {
        // A text that does not parse fails no test by itself: the error is stored and the file
        // still reaches the group.
        file.parse_error = rust::RustParseError{parsed.error().message, parsed.error().line};
    }
    return file;
}

struct CrateRun {
    rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    std::string root = "crates/app/src";

    // Findings keep the order in which the group returns them, so expected lists depend on order.
    // Without a line number the colon is left out as well.
    std::vector<std::string> operator()(Findings (*group)(const CrateGroupInput&),
                                        const std::vector<CrateFile>& entries, bool tooling = false) const {
        rust::WorkspaceCrate crate;
        crate.manifest_dir = "/repo/crates/app";
        std::vector<rust::RustSourceFile> files;
        for (const CrateFile& entry : entries) files.push_back(crate_source_file(root, entry));
        crate.files = files;
        const std::filesystem::path repository_root = "/repo";
        const CrateGroupInput input{repository_root, crate, policy, files, tooling};
        std::vector<std::string> out;
        for (const rust::RustFinding& finding : group(input))
            out.push_back(finding.code + " " + finding.path +
                          (finding.line ? ":" + std::to_string(*finding.line) : "") + " " + finding.message);
        return out;
    }
};

inline std::vector<CrateFile> empty_files(const std::vector<std::string>& paths) {
    std::vector<CrateFile> files;
    for (const std::string& path : paths) files.push_back({path, ""});
    return files;
}

}  // namespace quorv::rust_rules::testing
