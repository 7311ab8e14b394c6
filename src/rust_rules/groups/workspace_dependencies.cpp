// Dependency declarations pin their versions and revisions and keep their
// paths inside the repository: the workspace table here, each crate
// manifest's entries through the crate manifest group.

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

// A rooted path or one with a ".." component.
bool escapes_its_directory(const std::string& text) {
    // The tests are textual and the same on every platform: C:/lib counts as rooted even on Linux,
    // whereas C:lib does not match.
    if (text.starts_with("/") || text.starts_with("\\") ||
        (text.size() > 2 && text[1] == ':' && (text[2] == '/' || text[2] == '\\')))
        return true;
    std::size_t start = 0;
    // Both separators split, and the bound is inclusive so that an empty text or a trailing
    // separator ends in one empty component. For a/.. the second pass has start 2 and end 4 and
    // compares "..", then start becomes 5 and the loop would end.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        // Whole components are compared, so ..cache passes, while a/../b is reported although it
        // resolves inside the directory.
        if (text.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// The three tests are independent, so one declaration can yield up to three findings. Only a
// version of exactly "*" is a wildcard here; 1.* passes.
Findings dependency_declaration_findings(const std::string& manifest_path,
                                         const rust::DependencyDeclaration& declaration) {
    Findings findings;
    const std::string& key = declaration.key;
    if (declaration.version == "*")
        findings.push_back(rust::new_rust_finding(std::nullopt,
                                                  fmt::format("dependency {} uses a wildcard version", key), "RSL304",
                                                  manifest_path, "pin the dependency in [workspace.dependencies]"));
    if (declaration.git && !declaration.rev)
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("Git dependency {} is not pinned to a revision", key), "RSL305", manifest_path,
            "set an immutable rev in the workspace dependency declaration"));
    if (declaration.path && escapes_its_directory(*declaration.path))
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("path dependency {} escapes its manifest directory", key), "RSL306",
            manifest_path, "own workspace paths at the repository root without parent traversal"));
    return findings;
}

Findings check_workspace_dependencies(const WorkspaceGroupInput& input) {
    Findings findings;
    // Without a loaded table there is nothing to judge, so the result is empty rather than a
    // finding.
    if (input.dependencies == nullptr) return findings;
    for (const rust::DependencyDeclaration& declaration : input.dependencies->declarations) {
        Findings found = dependency_declaration_findings(input.dependencies->manifest_path, declaration);
        support::append_moved(findings, std::move(found));
    }
    return findings;
}

}  // namespace quorv::rust_rules
