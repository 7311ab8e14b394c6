/*
 * Gathers the files that configure a web target, each with its contents, digest and paths. The
 * TypeScript configuration chain is walked first and its inputs are moved out of the walk, then
 * the dependency files are appended, the UI kit is checked and the list is sorted. Both roots are
 * made canonical up front, because the later containment tests and relative paths compare against
 * canonical files. The first failure ends the whole resolution.
 */
#include "web_rules/project/web_project_inputs.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/file_bytes.hpp"
#include "platform/os_error.hpp"
#include "support/json.hpp"
#include "support/sha256.hpp"
#include "web_rules/project/typescript_config_chain.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 5> default_dependency_names{
    "package.json", "svelte.config.js", "svelte.config.cjs", "svelte.config.mjs", "svelte.config.ts"};

// `message` is a format string with two placeholders, the root and the system's error text.
// fmt::runtime gives up the compile-time check, so a message with more placeholders than that
// fails only when an error is reported.
support::Result<fs::path> canonical_root(const fs::path& root, std::string_view message) {
    std::error_code error;
    fs::path canonical = fs::canonical(root, error);
    if (error)
        return support::fail(fmt::format(fmt::runtime(message), root.string(), platform::os_error_text(error.value())));
    return canonical;
}

std::vector<std::string> dependency_names(const configuration::Configuration& configuration) {
    std::vector<std::string> names(default_dependency_names.begin(), default_dependency_names.end());
    if (configuration.shadcn) names.push_back(*configuration.shadcn);
    if (configuration.openapi) names.push_back(*configuration.openapi);
    // unique drops only neighbouring duplicates, so the sort has to come first. If shadcn is
    // configured as "package.json", that name is left once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Appends one dependency file to `inputs`. A default name that is absent is skipped, while a
// configured one must exist; once the file exists, both kinds must stay inside the target and be
// readable.
support::Status add_dependency(std::vector<analysis::ProjectInput>& inputs, const std::string& name, bool configured,
                               const fs::path& repository_root, const fs::path& target_root) {
    const fs::path joined = target_root / name;
    if (!is_regular_file_at(joined)) {
        if (!configured) return {};
        return support::fail(fmt::format("Configured target-local web dependency does not exist: {}.", name));
    }
    std::error_code error;
    fs::path canonical = fs::canonical(joined, error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    // Tested on the canonical path, so a link that sits in the target but points out of it is
    // refused, as is a name with enough "..".
    if (!lies_within(canonical, target_root))
        return support::fail(fmt::format("Configured target-local web dependency escapes the target: {}.", name));
    auto contents = platform::read_file_bytes(canonical);
    if (!contents) return support::fail(platform::os_error_text(contents.error()));
    // Only configured documents have to parse as JSON; the default names include script files,
    // which would not.
    if (configured) {
        if (auto parsed = support::json::parse(*contents); !parsed)
            return support::fail(
                fmt::format("Could not parse target-local web dependency {}: {}", name, parsed.error()));
    }
    // Both relative paths come from the canonical file, so a linked dependency is recorded where
    // it really lies, not under its configured name.
    auto repository_path = relative_posix_path(canonical, repository_root);
    if (!repository_path) return std::unexpected(std::move(repository_path.error()));
    auto path = relative_posix_path(canonical, target_root);
    if (!path) return std::unexpected(std::move(path.error()));
    analysis::ProjectInput input;
    input.absolute_path = std::move(canonical);
    input.repository_path = std::move(*repository_path);
    input.path = std::move(*path);
    // The digest has to be taken before the next line moves the contents away.
    input.digest = support::sha256_hex(*contents);
    input.contents = std::move(*contents);
    inputs.push_back(std::move(input));
    return {};
}

// A UI kit that does not exist yet is fine; one that leads away is not.
support::Status check_ui_kit(const configuration::Configuration& configuration, const fs::path& target_root) {
    if (!configuration.ui_kit) return {};
    const fs::path joined = target_root / *configuration.ui_kit;
    // Links are followed here, so a link whose target is missing counts as a kit that does not
    // exist yet.
    if (!metadata_readable(joined)) return {};
    std::error_code error;
    fs::path canonical = fs::canonical(joined, error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    if (!lies_within(canonical, target_root))
        return support::fail(
            fmt::format("Configured target-local UI-kit path escapes the target: {}.", *configuration.ui_kit));
    return {};
}

}  // namespace

support::Result<std::vector<analysis::ProjectInput>> resolve_web_target_roots(
    const fs::path& repository_root, const fs::path& target_root, const configuration::Configuration& configuration) {
    auto repository = canonical_root(repository_root, "Could not canonicalize repository root {}: {}");
    if (!repository) return std::unexpected(std::move(repository.error()));
    auto target = canonical_root(target_root, "Could not canonicalize target root {}: {}");
    if (!target) return std::unexpected(std::move(target.error()));
    if (!lies_within(*target, *repository))
        return support::fail(fmt::format("Target root escapes the repository: {}.", target->string()));

    TypescriptConfigWalk walk;
    walk.repository_root = *repository;
    walk.target_root = *target;
    if (std::find(configuration.rule_packs.begin(), configuration.rule_packs.end(), "sveltekit") !=
        configuration.rule_packs.end())
        walk.generated_config = *target / ".svelte-kit" / "tsconfig.json";
    // The first name that is a regular file wins: with a tsconfig.json present, jsconfig.json is
    // not looked at, even when the chain fails.
    for (std::string_view name : {"tsconfig.json", "jsconfig.json"}) {
        const fs::path joined = *target / name;
        if (!is_regular_file_at(joined)) continue;
        if (auto chain = resolve_typescript_config_chain(walk, joined); !chain) return std::unexpected(chain.error());
        break;
    }

    std::vector<analysis::ProjectInput> inputs = std::move(walk.inputs);
    for (const std::string& name : dependency_names(configuration)) {
        // An unset option compares unequal to every name, so with neither document configured all
        // names are treated as optional defaults.
        const bool configured = name == configuration.shadcn || name == configuration.openapi;
        if (auto added = add_dependency(inputs, name, configured, *repository, *target); !added)
            return std::unexpected(added.error());
    }
    if (auto ui_kit = check_ui_kit(configuration, *target); !ui_kit) return std::unexpected(ui_kit.error());
    // Inputs with equal repository paths keep the order they were added in, chain files ahead of
    // dependency files.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const analysis::ProjectInput& left, const analysis::ProjectInput& right) {
                         return left.repository_path < right.repository_path;
                     });
    return inputs;
}

}  // namespace quorv::web_rules
