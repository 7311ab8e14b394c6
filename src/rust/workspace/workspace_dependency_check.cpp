/*
 * Checks one dependency declaration for a wildcard version, an unpinned Git source and an escaping
 * path, and turns TOML parse exceptions into failed results.
 */
#include "rust/workspace/workspace_dependency_check.hpp"

#include <fmt/format.h>

namespace quorv::rust {

std::vector<RustFinding> check_workspace_dependency(const std::filesystem::path& manifest_path, std::string_view key,
                                                    const toml::node& value) {
    std::vector<RustFinding> findings;
    const toml::table* table = value.as_table();
    // A declaration is either a bare version string or a table; a value of another type gives no
    // findings.
    if (!value.is_string() && table == nullptr) return findings;

    // For `serde = "*"` the value itself is the requirement, for a table its `version`. Only the
    // exact text "*" counts, so "1.*" passes.
    const toml::node* requirement = table != nullptr ? table->get("version") : &value;
    if (requirement != nullptr && requirement->is_string() && requirement->as_string()->get() == "*") {
        findings.push_back(new_rust_finding(std::nullopt, fmt::format("dependency {} uses a wildcard version", key),
                                            "RSL304", manifest_path, "pin the dependency in [workspace.dependencies]"));
    }
    if (table == nullptr) return findings;
    // Only the presence of `rev` matters here: a `branch` or `tag` alone is still reported.
    if (table->contains("git") && !table->contains("rev")) {
        findings.push_back(
            new_rust_finding(std::nullopt, fmt::format("Git dependency {} is not pinned to a revision", key), "RSL305",
                             manifest_path, "set an immutable rev in the workspace dependency declaration"));
    }
    if (const toml::node* path = table->get("path"); path != nullptr && path->is_string()) {
        const std::string& text = path->as_string()->get();
        bool escapes = text.starts_with("/") || text.starts_with("\\") ||
                       (text.size() > 2 && text[1] == ':' && (text[2] == '/' || text[2] == '\\'));
        std::size_t start = 0;
        // Compares whole segments, split at either slash: "../x" is caught at its first segment,
        // while "a..b" is not. A trailing slash leaves start equal to the size, which `compare`
        // still accepts as an empty segment.
        while (!escapes && start <= text.size()) {
            std::size_t end = text.find_first_of("/\\", start);
            if (end == std::string::npos) end = text.size();
            if (text.compare(start, end - start, "..") == 0) escapes = true;
            start = end + 1;
        }
        if (escapes) {
            findings.push_back(new_rust_finding(
                std::nullopt, fmt::format("path dependency {} escapes its manifest directory", key), "RSL306",
                manifest_path, "own workspace paths at the repository root without parent traversal"));
        }
    }
    return findings;
}

support::Result<toml::table> parse_manifest_toml(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        // The position goes into the message because callers receive only text, not the exception.
        const auto& begin = error.source().begin;
        return support::fail(fmt::format("{} at line {} column {}", error.description(), begin.line, begin.column));
    }
}

}  // namespace quorv::rust
