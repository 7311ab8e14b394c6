/*
 * Follows `extends` links depth first and appends each configuration to the walk's inputs after
 * those it extends. resolve_typescript_config_chain calls itself for each entry, and the
 * TypescriptConfigWalk carries the state between calls: `stack` holds the files still being
 * followed and exposes cycles, `visited` holds the finished ones so that a shared base is recorded
 * once. Paths go through resolve_typescript_config_path before they are compared or stored, which
 * gives links and relative spellings of a file one form. A failed walk keeps its partial stack and
 * is not fit for another call.
 */
#include "web_rules/project/typescript_config_chain.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/file_bytes.hpp"
#include "platform/os_error.hpp"
#include "policy/policy_error.hpp"
#include "support/sha256.hpp"
#include "web_rules/project/typescript_config_paths.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;
namespace {

// Where an `extends` entry may lead, nearest first.
std::vector<fs::path> extends_candidates(const std::string& entry, const fs::path& directory,
                                         const fs::path& repository_root) {
    // An entry starting with a dot has one candidate, beside the extending file; it is never
    // looked up in `node_modules`.
    if (entry.starts_with(".")) return {directory / entry};
    const fs::path entry_path(entry);
    if (entry_path.is_absolute()) return {entry_path};
    std::vector<fs::path> candidates;
    // From `repo/apps/web`, the entry `base` is looked for in `node_modules` under
    // `repo/apps/web`, then `repo/apps`, then `repo`.
    for (fs::path at = directory; lies_within(at, repository_root); at = at.parent_path()) {
        candidates.push_back(at / "node_modules" / entry_path);
        // The parent of the file system root is the root itself, so a repository placed there
        // would keep the loop running without this exit.
        if (at == at.parent_path()) break;
    }
    return candidates;
}

// For `./base` the attempts are `base`, `base.json` and `base/tsconfig.json`, in that order. The
// suffix is appended to the text instead of replacing an extension, so `tsconfig.base` becomes
// `tsconfig.base.json`.
std::vector<fs::path> extends_attempts(const fs::path& candidate) {
    std::vector<fs::path> attempts{candidate};
    if (file_extension(candidate) != "json") attempts.push_back(fs::path(candidate.native() + ".json"));
    attempts.push_back(candidate / "tsconfig.json");
    return attempts;
}

// The caller has already found `resolved` on the stack. Files outside the cycle are left out: with
// a, b, c on the stack and b met again, the text is `b -> c -> b`.
std::string cycle_text(const TypescriptConfigWalk& walk, const fs::path& resolved, const std::string& display) {
    auto start = std::find(walk.stack.begin(), walk.stack.end(), resolved);
    std::string text;
    for (auto at = start; at != walk.stack.end(); ++at) {
        auto relative = relative_posix_path(*at, walk.repository_root);
        text += relative.value_or(at->string());
        text += " -> ";
    }
    return text + display;
}

// The recorded form of a configuration outside the target root is its
// repository-relative text: a monorepo base beside the target is common.
std::string target_text(const fs::path& path, const TypescriptConfigWalk& walk, const std::string& repository_text) {
    return relative_posix_path(path, walk.target_root).value_or(repository_text);
}

support::Status record_missing_generated(TypescriptConfigWalk& walk, const fs::path& generated) {
    // A second configuration that extends the same missing file succeeds here without a second
    // input.
    if (!walk.visited.insert(generated).second) return {};
    auto repository_text = relative_posix_path(generated, walk.repository_root);
    if (!repository_text) return std::unexpected(std::move(repository_text.error()));
    // Unlike target_text, this has no fallback: a generated configuration outside the target root
    // is an error.
    auto target_relative = relative_posix_path(generated, walk.target_root);
    if (!target_relative) return std::unexpected(std::move(target_relative.error()));
    analysis::ProjectInput input;
    input.absolute_path = generated;
    input.repository_path = std::move(*repository_text);
    input.path = std::move(*target_relative);
    // An empty object lets read_typescript_paths parse this input like any other and find no
    // settings. The digest is taken over the marker instead, which tells a missing file from a
    // present one containing `{}`.
    input.contents = "{}";
    input.digest = support::sha256_hex(missing_generated_config_marker);
    input.present = false;
    walk.inputs.push_back(std::move(input));
    return {};
}

}  // namespace

// No `extends` key gives an empty list and a single string a list of one. Array order is kept
// because later parents override earlier ones when the settings are merged.
support::Result<std::vector<std::string>> read_extends_entries(const support::json::Object& config,
                                                               std::string_view display_name) {
    const support::json::Value* extends = config.find("extends");
    if (extends == nullptr) return std::vector<std::string>{};
    if (extends->is_string()) return std::vector<std::string>{extends->as_string()};
    if (!extends->is_array())
        return support::fail(
            fmt::format("TypeScript config {} key extends must be a string or array of strings.", display_name));
    std::vector<std::string> entries;
    const support::json::Array& items = extends->as_array();
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (!items[index].is_string())
            return support::fail(
                fmt::format("TypeScript config {} key extends item {} must be a string.", display_name, index));
        entries.push_back(items[index].as_string());
    }
    return entries;
}

support::Result<fs::path> resolve_typescript_config_path(const fs::path& repository_root, const fs::path& path) {
    fs::path current = path;
    std::vector<fs::path> trailing;
    auto unresolved = [&] {
        return support::fail(fmt::format("Could not resolve TypeScript config path: {}.", path.string()));
    };
    // Climbs to the nearest ancestor that can be read and collects the names below it, innermost
    // first. If only `/r/a` exists, `/r/a/b/c.json` leaves `c.json` and `b` in `trailing`.
    while (!metadata_readable(current)) {
        fs::path name = current.filename();
        if (name.empty()) return unresolved();
        trailing.push_back(std::move(name));
        fs::path parent = current.parent_path();
        if (parent.empty() || parent == current) return unresolved();
        current = std::move(parent);
    }
    std::error_code error;
    fs::path resolved = fs::canonical(current, error);
    if (error)
        return support::fail(fmt::format("Could not canonicalize TypeScript config path {}: {}", current.string(),
                                         platform::os_error_text(error.value())));
    // The names were collected from the end, so they go back in reverse. Canonicalizing needs an
    // existing path, which is why they were set aside.
    for (auto name = trailing.rbegin(); name != trailing.rend(); ++name) resolved /= *name;
    // A missing part may still hold `..`, so it is folded before the repository check; checked
    // earlier, such a path could pass and then lead outside.
    resolved = normalize_path_lexically(resolved);
    if (!lies_within(resolved, repository_root))
        return support::fail(fmt::format("TypeScript config path escapes the repository: {}.", path.string()));
    return resolved;
}

support::Status resolve_typescript_config_chain(TypescriptConfigWalk& walk, const fs::path& config_path) {
    std::error_code error;
    // The paths compared below are canonical, so the root must be too: a root reached through a
    // link would not be a prefix of them.
    const fs::path repository_root = fs::canonical(walk.repository_root, error);
    if (error)
        return support::fail(fmt::format("Could not canonicalize repository root {}: {}", walk.repository_root.string(),
                                         platform::os_error_text(error.value())));
    auto resolved = resolve_typescript_config_path(repository_root, config_path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto display = relative_posix_path(*resolved, repository_root);
    if (!display)
        return support::fail(fmt::format("TypeScript config escapes the repository: {}.", resolved->string()));
    // A file enters `visited` only after its parents are done, so one met again while on the stack
    // extends itself by some route. Without this test the recursion would not end.
    if (std::find(walk.stack.begin(), walk.stack.end(), *resolved) != walk.stack.end())
        return support::fail(
            fmt::format("TypeScript config extends cycle: {}.", cycle_text(walk, *resolved, *display)));
    if (walk.visited.contains(*resolved)) return {};

    auto contents = platform::read_file_bytes(*resolved);
    if (!contents)
        return support::fail(fmt::format("Could not read TypeScript config {}: {}", *display,
                                         platform::os_error_text(contents.error())));
    auto config = parse_jsonc_config(*contents, *display);
    if (!config) return std::unexpected(std::move(config.error()));
    auto entries = read_extends_entries(*config, *display);
    if (!entries) return std::unexpected(std::move(entries.error()));

    walk.stack.push_back(*resolved);
    std::vector<fs::path> parents;
    for (const std::string& entry : *entries) {
        const fs::path directory = resolved->parent_path();
        if (directory.empty() || directory == *resolved)
            return support::fail(fmt::format("TypeScript config has no parent: {}.", resolved->string()));
        std::optional<fs::path> found;
        bool missing_generated = false;
        for (const fs::path& candidate : extends_candidates(entry, directory, repository_root)) {
            for (const fs::path& attempt : extends_attempts(candidate)) {
                auto resolved_attempt = resolve_typescript_config_path(repository_root, attempt);
                // An attempt that cannot be resolved ends the walk instead of giving way to the
                // next one; only a path that resolves but has no file there lets the search go on.
                if (!resolved_attempt) return std::unexpected(std::move(resolved_attempt.error()));
                if (is_regular_file_at(*resolved_attempt)) {
                    found = std::move(*resolved_attempt);
                } else if (walk.generated_config && *resolved_attempt == *walk.generated_config) {
                    // Reached only when no regular file is there, so a generated configuration
                    // that exists is read normally. The comparison is exact: `generated_config`
                    // must be in the resolved form.
                    found = std::move(*resolved_attempt);
                    missing_generated = true;
                }
                if (found) break;
            }
            if (found) break;
        }
        if (!found)
            return support::fail(fmt::format("Could not resolve TypeScript config extends {} from {}.",
                                             policy::debug_quoted(entry), *display));
        if (missing_generated) {
            if (auto recorded = record_missing_generated(walk, *found); !recorded) return recorded;
        } else if (auto followed = resolve_typescript_config_chain(walk, *found); !followed) {
            return followed;
        }
        // Added even when the call returned early for a finished file, so two configurations
        // sharing a base both name it. `found` is moved only now because the calls above still
        // read it.
        parents.push_back(std::move(*found));
    }
    walk.stack.pop_back();
    walk.visited.insert(*resolved);

    analysis::ProjectInput input;
    input.absolute_path = *resolved;
    input.parents = std::move(parents);
    input.repository_path = *display;
    input.path = target_text(*resolved, walk, *display);
    // The digest is over the bytes as read, comments included, and must be taken before the next
    // line moves them away.
    input.digest = support::sha256_hex(*contents);
    input.contents = std::move(*contents);
    walk.inputs.push_back(std::move(input));
    return {};
}

}  // namespace quorv::web_rules
