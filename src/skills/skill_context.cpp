/*
 * Turns loaded configurations into the context that a skills run works from. Each configuration
 * goes through build_context, which resolves its roots, validates selectors, paths and exceptions,
 * and loads its rules. A single target's context is returned as built; two or more are handed to
 * build_aggregate, which rebases them onto one install root and adds the repository rules. The
 * contexts of a run draw on the same catalogue store, so it is created once by the entry function
 * and passed down. The first failure ends the run and its error is returned.
 */
#include "skills/skill_context.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "configuration/loading.hpp"
#include "configuration/project_rules/exception_validation.hpp"
#include "configuration/project_rules/project_rule_catalogue.hpp"
#include "configuration/root_resolution.hpp"
#include "platform/os_error.hpp"
#include "policy/rule_codes.hpp"
#include "repository_io/relative_path.hpp"
#include "skills/skill_identity.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

namespace {

// One configured path list after resolution. The names are views and must refer to text that
// outlives the group; the callers here pass literals.
struct PathGroup {
    std::string_view name;          // as in the same-path message
    std::string_view package_name;  // as in the import-package message
    std::vector<fs::path> paths;
};

// Resolves symbolic links and fails when the path does not exist, with the system's text as the
// error.
support::Result<fs::path> canonical_path(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    return canonical;
}

// An absolute entry is kept as it stands, so the result can lie outside `base`; resolve_group
// tests for that afterwards.
fs::path joined_onto(const fs::path& base, const std::string& entry) {
    const fs::path configured(entry);
    return configured.is_absolute() ? configured : base / configured;
}

// Stops at the first invalid selector, going through select, warn and ignore in that order. The
// pairs hold pointers, so the lists are not copied.
support::Status validate_rule_selector_groups(const configuration::Configuration& config) {
    for (const auto& [name, selectors] :
         {std::pair{"select", &config.select}, std::pair{"warn", &config.warn}, std::pair{"ignore", &config.ignore}}) {
        for (const std::string& selector : *selectors) {
            if (!policy::rule_selector_is_valid(selector))
                return support::fail(fmt::format("Config key {} contains invalid selector {}.", name, selector));
        }
    }
    return {};
}

// Accepts a path by where it lies, without asking whether it exists. With the root /repo, the
// entry "../lib" comes to /lib and is refused, while "src/../app" comes to /repo/app and is kept.
support::Result<PathGroup> resolve_group(const fs::path& target_root, const std::vector<std::string>& entries,
                                         std::string_view name, std::string_view package_name) {
    PathGroup group{name, package_name, {}};
    for (const std::string& entry : entries) {
        fs::path resolved = configuration::normalize_path_lexically(joined_onto(target_root, entry));
        if (!repository_io::relative_path(resolved, target_root))
            return support::fail(fmt::format("Configured path must resolve inside the repository: {}", entry));
        group.paths.push_back(std::move(resolved));
    }
    return group;
}

// Compares only the last component of each path, in its raw form; the conversion to valid UTF-8
// serves the message. A name that occurs twice in `second` is listed twice.
std::vector<std::string> collect_shared_file_names(const std::vector<fs::path>& first,
                                                   const std::vector<fs::path>& second) {
    std::vector<std::string> shared;
    for (const fs::path& path : second) {
        const bool claimed = std::any_of(first.begin(), first.end(),
                                         [&](const fs::path& other) { return other.filename() == path.filename(); });
        if (claimed) shared.push_back(support::unicode::to_valid_utf8(path.filename().string()));
    }
    return shared;
}

// Looks for an identical path first, because such a path also shares its last component and would
// otherwise get the less exact message about import packages.
support::Status check_overlap(const PathGroup& a, const PathGroup& b) {
    std::optional<fs::path> same;
    for (const fs::path& path : a.paths) {
        if (std::find(b.paths.begin(), b.paths.end(), path) == b.paths.end()) continue;
        // Keeps the smallest of the shared paths, so the message does not depend on the order of
        // the entries.
        if (!same || path < *same) same = path;
    }
    if (same)
        return support::fail(
            fmt::format("Configured path cannot belong to both {} and {}: {}", a.name, b.name, same->string()));
    // Different directories can still clash: src/app and tests/app both end in "app", and the two
    // groups are refused.
    std::vector<std::string> shared = collect_shared_file_names(a.paths, b.paths);
    if (shared.empty()) return {};
    std::sort(shared.begin(), shared.end());
    return support::fail(fmt::format("{} and {} roots must not claim the same import package: {}", a.package_name,
                                     b.package_name, fmt::join(shared, ", ")));
}

// Runs from the basic test to the relational one: all three groups must lie inside the target
// root, then the runtime roots must exist, then no two groups may overlap. Tests and tooling paths
// are not required to exist.
support::Status validate_path_groups(const fs::path& target_root, const configuration::Configuration& config) {
    auto roots = resolve_group(target_root, config.roots, "roots", "Runtime");
    if (!roots) return std::unexpected(std::move(roots.error()));
    auto tests = resolve_group(target_root, config.tests, "tests", "tests");
    if (!tests) return std::unexpected(std::move(tests.error()));
    auto tooling = resolve_group(target_root, config.tooling, "tooling", "tooling");
    if (!tooling) return std::unexpected(std::move(tooling.error()));
    std::vector<std::string> missing = collect_missing_roots(target_root, config);
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        return support::fail(fmt::format("Configured root path(s) do not exist: {}.", fmt::join(missing, ", ")));
    }
    // The order of the pairs decides which conflict is reported when there are several. The pairs
    // hold pointers to avoid copying the groups.
    for (auto [a, b] : {std::pair{&*roots, &*tests}, std::pair{&*roots, &*tooling}, std::pair{&*tests, &*tooling}}) {
        if (auto ok = check_overlap(*a, *b); !ok) return ok;
    }
    return {};
}

std::string prefix_of(const fs::path& target_root, const fs::path& install_root) {
    auto relative = repository_io::relative_path(target_root, install_root);
    return relative ? path_to_posix_text(*relative) : std::string();
}

// The context of one configuration; `catalogues` holds the rule lists the
// run's other targets built already.
support::Result<SkillContext> build_context(const fs::path& working_directory, const reporting::SkillsOptions& options,
                                            configuration::LoadedConfiguration loaded, const SkillServices& services,
                                            configuration::ProjectRuleCatalogues& catalogues) {
    std::error_code error;
    // Links are resolved first, so for a configuration reached through a symbolic link the
    // directory below is that of the real file, and `root` is resolved from there.
    fs::path config_source = fs::canonical(loaded.path, error);
    if (error)
        return support::fail(
            fmt::format("Could not resolve {}: {}", loaded.path.string(), platform::os_error_text(error.value())));
    const fs::path config_directory = config_source.parent_path();
    // A file system root is its own parent, hence the second comparison.
    if (config_directory.empty() || config_directory == config_source)
        return support::fail(configuration::no_parent_directory_error());
    // Refers into `loaded` and is moved from at the end of the function; a step that reads the
    // configuration must come before that move.
    configuration::Configuration& config = loaded.configuration;
    auto target_root = configuration::resolve_target_root(config_directory, config.root);
    if (!target_root) return std::unexpected(std::move(target_root.error()));
    if (auto selectors = validate_rule_selector_groups(config); !selectors) return std::unexpected(selectors.error());
    if (auto paths = validate_path_groups(*target_root, config); !paths) return std::unexpected(paths.error());

    SkillContext context;
    // Found first because both the install root and the identity are resolved with it.
    context.git_root = find_git_root(*target_root);
    auto install_root = resolve_install_root(options.install_root, *target_root, working_directory, context.git_root);
    if (!install_root) return std::unexpected(std::move(install_root.error()));
    context.install_root = std::move(*install_root);
    // Must follow the assignment of install_root, which it is measured against.
    context.project_prefix = prefix_of(*target_root, context.install_root);
    auto identity = resolve_skill_identity(config, config_source, *target_root, context.git_root);
    if (!identity) return std::unexpected(std::move(identity.error()));
    context.identity = std::move(*identity);

    // Custom rules and exception paths are read relative to the directory
    // that holds the configuration, as `check` reads them.
    auto project = catalogues.load(config, config_directory, services.metadata_host);
    if (!project) return std::unexpected(std::move(project.error()));
    // Needs the loaded catalogue, because the codes in the exceptions are checked against it; it
    // cannot move above the load.
    if (auto codes = check_rule_exception_codes(config, (*project)->catalogue); !codes)
        return std::unexpected(codes.error());
    if (auto exceptions = configuration::validate_rule_exceptions(config, config_directory, services.web_declarations);
        !exceptions)
        return std::unexpected(exceptions.error());

    // The moves come last because the steps above still read these values.
    context.config_source = std::move(config_source);
    context.target_root = std::move(*target_root);
    context.rules = std::move(*project);
    context.config = std::move(config);
    return context;
}

// Several targets: the first target's context carried over to the shared
// install root, with the per-target contexts inside it.
support::Result<SkillContext> build_aggregate(
    const fs::path& working_directory, const reporting::SkillsOptions& options, std::vector<SkillContext> contexts,
    support::Result<std::optional<configuration::LoadedConfiguration>> repository, const SkillServices& services,
    configuration::ProjectRuleCatalogues& catalogues) {
    // Starts as a copy of the first target, so its configuration source, rules and settings carry
    // over unless replaced below. `contexts` must not be empty; the caller gets here with at least
    // two.
    SkillContext aggregate = contexts.front();
    const fs::path config_directory = aggregate.config_source.parent_path();
    if (config_directory.empty() || config_directory == aggregate.config_source)
        return support::fail(configuration::no_parent_directory_error());
    // Searched from the configuration's directory instead of the first target's root, so the
    // result suits all targets alike.
    const std::optional<fs::path> git_root = find_git_root(config_directory);
    auto install_root = resolve_install_root(options.install_root, config_directory, working_directory, git_root);
    if (!install_root) return std::unexpected(std::move(install_root.error()));

    // This copy must be taken before the loop, which overwrites install root, git root and prefix;
    // afterwards the values each target had on its own would be lost.
    aggregate.standalone_targets = contexts;
    bool shared_name = true;
    // The configured name survives only if each target sets one and all are equal. "a" and "a"
    // keep it; "a" and "b", or "a" and no name, drop it.
    for (SkillContext& context : contexts) {
        context.install_root = *install_root;
        context.git_root = git_root;
        context.project_prefix = prefix_of(context.target_root, *install_root);
        const auto& name = context.config.skills.name;
        if (!name || name != contexts.front().config.skills.name) shared_name = false;
    }
    // Comes before the identity is resolved, since that reads this configuration; otherwise the
    // first target's name would stand for all of them.
    if (!shared_name) aggregate.config.skills.name.reset();
    aggregate.target_root = config_directory;
    aggregate.install_root = *install_root;
    aggregate.git_root = git_root;
    aggregate.project_prefix = prefix_of(config_directory, *install_root);
    // Resolves an identity for the aggregate itself. The targets keep the identities they were
    // built with, as the loop does not touch them.
    auto identity = resolve_skill_identity(aggregate.config, aggregate.config_source, config_directory, git_root);
    if (!identity) return std::unexpected(std::move(identity.error()));
    aggregate.identity = std::move(*identity);
    // Moved only now because the loop above compares names with contexts.front().
    aggregate.targets = std::move(contexts);

    // A failure to load the repository rules is first looked at here, so it does not affect a run
    // with one target.
    if (!repository) return std::unexpected(std::move(repository.error()));
    if (*repository) {
        // The repository rules become a full context of their own, resolved and validated like a
        // target and not rebased onto the shared install root.
        auto built = build_context(working_directory, options, std::move(**repository), services, catalogues);
        if (!built) return std::unexpected(std::move(built.error()));
        aggregate.repository_rules = std::make_shared<const SkillContext>(std::move(*built));
    }
    return aggregate;
}

}  // namespace

// Backslashes are replaced on every platform, so a POSIX file name that contains one changes too:
// "a\b" becomes "a/b". The text is therefore not a reliable way back to the file.
std::string path_to_posix_text(const fs::path& path) {
    std::string text = support::unicode::to_valid_utf8(path.string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::vector<std::string> collect_missing_roots(const fs::path& target_root,
                                               const configuration::Configuration& config) {
    std::vector<std::string> missing;
    for (const std::string& entry : config.roots) {
        std::error_code error;
        // The overload with an error code does not throw: a path that cannot be examined counts as
        // missing, and so does a regular file.
        if (!fs::is_directory(joined_onto(target_root, entry), error)) missing.push_back(entry);
    }
    return missing;
}

// Uses a catalogue store of its own and passes the working directory on as given, where
// load_configured_targets makes it canonical first.
support::Result<SkillContext> build_skill_context(const fs::path& working_directory,
                                                  const reporting::SkillsOptions& options,
                                                  configuration::LoadedConfiguration loaded,
                                                  const SkillServices& services) {
    configuration::ProjectRuleCatalogues catalogues;
    return build_context(working_directory, options, std::move(loaded), services, catalogues);
}

support::Result<SkillContext> load_configured_targets(const fs::path& working_directory,
                                                      const reporting::SkillsOptions& options,
                                                      const SkillServices& services) {
    auto canonical = canonical_path(working_directory);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    // An explicitly chosen target takes the short way: its configuration alone is loaded and the
    // repository rules are not read.
    if (options.config_target) {
        auto loaded = configuration::load_configuration(*canonical, options.config_target);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        return build_skill_context(*canonical, options, std::move(*loaded), services);
    }
    auto document = configuration::read_configuration_document(*canonical);
    if (!document) return std::unexpected(std::move(document.error()));
    auto loaded = configuration::load_target_configurations(*document, std::nullopt);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // Only an aggregate reads the repository rules.
    auto repository = loaded->size() < 2 ? std::optional<configuration::LoadedConfiguration>()
                                         : configuration::load_repository_rules_configuration(*document);
    // The overload makes the path canonical again, which changes nothing for a path that already
    // is.
    return load_configured_targets(*canonical, options, {std::move(*loaded), std::move(repository)}, services);
}

support::Result<SkillContext> load_configured_targets(const fs::path& working_directory,
                                                      const reporting::SkillsOptions& options,
                                                      LoadedSkillTargets loaded, const SkillServices& services) {
    auto canonical = canonical_path(working_directory);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    configuration::ProjectRuleCatalogues catalogues;
    std::vector<SkillContext> contexts;
    // Contexts keep the order of the targets, and the first one becomes the base of an aggregate.
    // The store outlives the loop so that build_aggregate can use it as well.
    for (configuration::LoadedConfiguration& configuration : loaded.targets) {
        auto context = build_context(*canonical, options, std::move(configuration), services, catalogues);
        if (!context) return std::unexpected(std::move(context.error()));
        contexts.push_back(std::move(*context));
    }
    if (contexts.empty()) return support::fail("No configured target was loaded.");
    // Returned without rebasing, so `targets`, `standalone_targets` and `repository_rules` stay
    // empty.
    if (contexts.size() == 1) return std::move(contexts.front());
    return build_aggregate(*canonical, options, std::move(contexts), std::move(loaded.repository_rules), services,
                           catalogues);
}

}  // namespace quorv::skills
