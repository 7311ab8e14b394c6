/*
 * Turns an init plan into the text of `quorv.toml` and adds the cache entry to `.gitignore`.
 * write_init_configuration reads the current `.gitignore`, then renders the configuration and
 * checks it, and only then starts writing, so a failed read or a rejected plan changes neither
 * file. The configuration goes first, which means it is already in place if the `.gitignore` write
 * fails.
 */
#include "configuration/init_writing.hpp"

#include <fmt/format.h>

#include "configuration/configuration_text.hpp"
#include "configuration/gitignore_template.hpp"
#include "configuration/render_toml.hpp"
#include "configuration/root_resolution.hpp"
#include "model/analyzer.hpp"
#include "platform/directory_handle.hpp"
#include "repository_io/guarded_files.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace {

// Has to stay a substring of kCacheEntry; otherwise a later run would not recognise the entry and
// would append it again.
constexpr std::string_view kCacheMarker = ".quorv/cache/";
constexpr std::string_view kCacheEntry = "# Quorv\n.quorv/cache/\n";

std::string legacy_configuration_text(const InitPlan& plan) {
    std::string text = fmt::format("roots = {}\n", toml_string_array(plan.roots));
    text += fmt::format("tests = {}\n", toml_string_array(plan.tests));
    if (!plan.tooling.empty()) text += fmt::format("tooling = {}\n", toml_string_array(plan.tooling));
    text += "select = [\"QF\"]\n";
    // A TOML table header claims the keys that follow it, so this block has to come after the
    // top-level keys.
    if (plan.package_identifier) text += "\n[dead_code]\nenabled = true\n";
    return text;
}

support::Status check_root_groups(const std::filesystem::path& target_root, const std::vector<std::string>& roots,
                                  const std::vector<std::string>& tests, const std::vector<std::string>& tooling) {
    // Only the three path groups are filled in; everything else keeps its default while
    // validate_configured_roots runs.
    Configuration groups;
    groups.roots = roots;
    groups.tests = tests;
    groups.tooling = tooling;
    if (auto checked = validate_configured_roots(target_root, groups); !checked)
        return std::unexpected(checked.error());
    return {};
}

// The check of a Python target also resolves its roots on disk; a text that
// passes the reader but fails there must not be written either.
support::Status check_python_roots(const std::filesystem::path& root, const InitPlan& plan) {
    // Without targets the groups belong to the legacy form and are resolved against the repository
    // root itself.
    if (plan.targets.empty()) return check_root_groups(root, plan.roots, plan.tests, plan.tooling);
    for (const TargetBlock& target : plan.targets) {
        // A target whose analyzer has no import roots is passed over entirely, so its own root is
        // not resolved here either.
        if (!model::analyzer_descriptor(target.analyzer).import_roots) continue;
        auto target_root = resolve_target_root(root, target.root);
        if (!target_root) return std::unexpected(target_root.error());
        if (auto checked = check_root_groups(*target_root, target.roots, target.tests, target.tooling); !checked)
            return checked;
    }
    return {};
}

}  // namespace

support::Result<std::string> init_configuration_text(const InitPlan& plan) {
    if (!plan.targets.empty()) return render_configuration_toml(plan.targets);
    return legacy_configuration_text(plan);
}

std::string updated_gitignore(const std::optional<std::string>& current, bool scaffold_created) {
    std::string content;
    // A missing file and an empty one differ: only a missing one can receive the template, and
    // only after a scaffold was created.
    if (!current) {
        if (scaffold_created) content = python_gitignore_template();
    } else {
        content = *current;
        // Without this newline a last line `dist` would become the pattern `dist# Quorv`, and
        // `dist` would no longer be ignored.
        if (!content.empty() && content.back() != '\n') content += '\n';
    }
    // The converted text serves the search only; the entry is appended to `content` itself. A
    // template that already has the marker gets no second entry.
    if (support::unicode::to_valid_utf8(content).find(kCacheMarker) == std::string::npos) content += kCacheEntry;
    return content;
}

support::Status write_init_configuration(const std::filesystem::path& root, const InitPlan& plan,
                                         bool scaffold_created) {
    auto handle = platform::DirectoryHandle::open(root);
    if (!handle) return support::fail(fmt::format("Could not open repository safely: {}", handle.error()));
    auto gitignore = repository_io::read_repository_file(*handle, ".gitignore");
    if (!gitignore) return std::unexpected(gitignore.error());

    auto text = init_configuration_text(plan);
    if (!text) return std::unexpected(text.error());
    // The rendered text goes through the reader before the roots are resolved on disk, and the
    // second check runs only if the first passed, so the message carries the earliest error.
    support::Status checked = read_configuration_text(*text, false);
    if (checked) checked = check_python_roots(root, plan);
    if (!checked)
        return support::fail(fmt::format(
            "{}\nRefusing to write quorv.toml. Choose the scopes explicitly, for example: quorv init --yes --root "
            "src/<package>",
            checked.error()));
    if (auto written =
            repository_io::write_repository_file(*handle, "quorv.toml", *text, "quorv-init-config", std::nullopt);
        !written)
        return written;

    std::optional<std::string> current;
    if (*gitignore) current = (*gitignore)->contents;
    return repository_io::write_repository_file(*handle, ".gitignore", updated_gitignore(current, scaffold_created),
                                                "quorv-init-ignore", *gitignore);
}

}  // namespace quorv::configuration
