/*
 * Builds the prepared check that a run works from: configurations are loaded or taken ready
 * loaded, narrowed to the named targets, and each is turned into roots, sources, project inputs
 * and an identity. Within a target, the rule checks and the identity's directory walk may run on
 * workers beside the source walk; each writes its own local, which is read only after a wait. The
 * prepared targets are then combined into one run identity, one sorted file list and one cache
 * switch. The first target that fails ends preparation, and no partial check is returned.
 */
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "analysis/rule_tiers.hpp"
#include "catalogue/builtin_catalogue.hpp"
#include "check/cache/run_identity.hpp"
#include "check/cache/source_cache_files.hpp"
#include "check/cache/target_identity.hpp"
#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/policy_roots.hpp"
#include "check/preparation/prepared_check.hpp"
#include "check/preparation/project_inputs.hpp"
#include "check/preparation/skills_note.hpp"
#include "check/preparation/target_sources.hpp"
#include "configuration/custom_rule_selection.hpp"
#include "configuration/loading.hpp"
#include "configuration/project_rules/exception_validation.hpp"
#include "configuration/root_resolution.hpp"
#include "model/analyzer.hpp"
#include "repository_io/relative_path.hpp"
#include "support/parallel.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

// The error_code overloads turn a missing or unreadable directory into a failed result where the
// plain ones would throw. The canonical form has its symbolic links resolved, so it can be
// compared with other canonical paths.
support::Result<fs::path> canonical_working_directory() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (error) return support::fail(error.message());
    fs::path canonical = fs::canonical(current, error);
    if (error) return support::fail(error.message());
    return canonical;
}

// Without a set of names every target stays. With one, unnamed targets are dropped too, and an
// empty set drops them all, which the caller later reports as no target selected.
void keep_named_targets(std::vector<configuration::LoadedConfiguration>& loaded,
                        const std::optional<std::set<std::string>>& target_names) {
    if (!target_names) return;
    std::erase_if(loaded, [&](const configuration::LoadedConfiguration& entry) {
        const auto& name = entry.configuration.target_name;
        return !name || !target_names->contains(*name);
    });
}

// Turns typed paths into roots relative to the target. With working directory /repo/app and target
// root /repo, the typed path src resolves to /repo/app/src and becomes app/src. A path that does
// not exist fails in canonical, and one that resolves outside the target fails after it; an
// absolute path simply replaces the working directory in the join.
support::Result<std::vector<std::string>> positional_roots(const std::vector<std::string>& paths,
                                                           const fs::path& working_directory,
                                                           const fs::path& target_root) {
    std::vector<std::string> roots;
    for (const std::string& typed : paths) {
        std::error_code error;
        fs::path canonical = fs::canonical(working_directory / typed, error);
        if (error) return support::fail(error.message());
        auto relative = repository_io::relative_path_text(canonical, target_root);
        if (!relative) return support::fail(fmt::format("Positional path must resolve inside the target: {}", typed));
        // These texts take the place of configured roots, so they are written with forward
        // slashes.
        std::replace(relative->begin(), relative->end(), '\\', '/');
        roots.push_back(std::move(*relative));
    }
    return roots;
}

// Returns before it touches the catalogue when there are no exceptions, so the common case costs
// no lookup.
support::Status check_rule_exception_codes(const configuration::Configuration& configuration) {
    if (configuration.rule_exceptions.empty()) return {};
    std::unordered_set<std::string_view> known;
    // The set holds views into the codes of the rule metadata, not into the temporary list of
    // pointers, so they remain usable after this loop.
    for (const model::RuleMetadata* rule : catalogue::catalogue_rules_of_packs(configuration.rule_packs))
        known.insert(rule->code);
    const bool custom_rules = configuration::has_custom_rule_sources(configuration);
    for (const configuration::RuleException& exception : configuration.rule_exceptions) {
        // Codes of custom rules are not in the catalogue, so an X code cannot be verified here and
        // is let through, but only if the configuration has custom-rule sources. X12 passes with
        // such sources; without them it must be in the catalogue like other codes.
        if (custom_rules && exception.rule.starts_with("X")) continue;
        if (!known.contains(exception.rule))
            return support::fail(fmt::format("Rule exception references unknown rule code: {}.", exception.rule));
    }
    return {};
}

// Whether the run may read or write the cache for this target; when not,
// neither its identity nor the digests of its sources key anything.
bool may_use_cache(const reporting::CheckOptions& options, const configuration::Configuration& configuration) {
    // The option wins in both directions when it is set: false switches off a cache that the
    // configuration enables, and true does the opposite. Only an unset option falls back to the
    // configuration.
    return options.cache.value_or(configuration.cache.enabled);
}

// A stricter test than may_use_cache: it starts from that answer and can only turn it off, when a
// custom-rule source cannot be found inside the target. Analyzers with engine_custom_rules skip
// the source tests.
bool resolve_cache_switch(const reporting::CheckOptions& options, const configuration::Configuration& configuration,
                          const fs::path& target_root) {
    const bool on = may_use_cache(options, configuration);
    if (!on || model::analyzer_descriptor(configuration.analyzer).engine_custom_rules) return on;
    for (const std::string& entry : configuration.rule_paths) {
        // An entry that does not exist and one that resolves outside the target root both come
        // back empty, and either is enough to switch the cache off.
        if (!resolve_path_within(target_root, entry)) return false;
    }
    for (const std::string& entry : configuration.rule_modules) {
        std::error_code error;
        // Only the first segment of the dotted name is tested: rules.web.imports looks for the
        // directory rules. A name without a dot makes find return npos, and substr then takes the
        // whole name. A file system error counts as no directory.
        if (!fs::is_directory(target_root / entry.substr(0, entry.find('.')), error)) return false;
    }
    return true;
}

// Gathers the settings that the identity is computed from. The roots are read after prepare_target
// has replaced them with any positional paths, so a narrowed run passes other roots than a full
// one.
cache::IdentityConfiguration identity_configuration(
    const configuration::Configuration& configuration,
    const std::vector<analysis::ResolvedOwnershipRoot>& ownership_roots) {
    cache::IdentityConfiguration identity;
    identity.normalized_text = configuration.normalized_text;
    identity.source_text = configuration.source_text;
    identity.analyzer = configuration.analyzer;
    identity.target_name = configuration.target_name;
    identity.root = configuration.root;
    identity.ownership_roots = configuration.ownership_roots;
    // The resolved roots go in beside the configured ones, so a declaration that resolves to other
    // directories is visible to the identity even if the configured text is the same.
    for (const analysis::ResolvedOwnershipRoot& root : ownership_roots)
        identity.resolved_ownership_roots.push_back({root.ownership_root, root.ownership_root_declaration});
    identity.test_layout = configuration.test_layout == configuration::TestLayout::Colocated
                               ? cache::TestLayout::Colocated
                               : cache::TestLayout::Mirrored;
    identity.roots = configuration.roots;
    identity.tests = configuration.tests;
    identity.tooling = configuration.tooling;
    return identity;
}

// Needs the finished source list, project inputs and ownership roots of the target, so it can only
// be called after the inputs are prepared. The observations come from a separate walk of the
// configured paths.
support::Result<std::string> target_identity(const analysis::PreparedTarget& target, bool warn,
                                             const cache::ObservationMap& observations) {
    std::vector<cache::CacheFile> files = cache::cache_files_of(target.source_files);
    std::vector<cache::IdentityProjectInput> inputs;
    // The present flag travels with the digest, so an absent input can be told from one with empty
    // contents.
    for (const analysis::ProjectInput& input : target.project_inputs)
        inputs.push_back({input.repository_path, input.path, input.digest, input.present});
    return cache::compute_check_cache_identity(
        target.repository_root, target.target_root,
        identity_configuration(target.configuration, target.resolved_ownership_roots), files, inputs, warn,
        observations);
}

// The rule selection and the exception codes of a target.
support::Status check_target_rules(const configuration::Configuration& configuration) {
    // The selection is checked first, so its error is the one reported when the exception codes
    // are wrong as well.
    if (auto selection = analysis::select_target_rules(configuration); !selection) return selection;
    return check_rule_exception_codes(configuration);
}

// A target's roots, sources and project inputs, with the errors in this
// order; `listed_all` says whether the source walk listed everything below
// the configured paths.
support::Status prepare_roots_and_sources(analysis::PreparedTarget& target, const reporting::CheckOptions& options,
                                          bool positional, bool& listed_all) {
    // Held as const on purpose: the rule checks and the identity walk may be reading the same
    // configuration on workers while this function runs, so nothing here may modify it.
    const configuration::Configuration& configuration = target.configuration;
    if (auto policy = resolve_policy_roots(target.target_root, configuration, positional); !policy) return policy;
    if (auto exceptions = configuration::validate_rule_exceptions(configuration, target.repository_root); !exceptions)
        return exceptions;
    // Must precede the source walk, which takes the resolved ownership roots as an argument.
    auto ownership = analysis::resolve_ownership_roots(target.target_root, configuration.analyzer,
                                                       configuration.ownership_roots, configuration.roots);
    if (!ownership) return std::unexpected(std::move(ownership.error()));
    target.resolved_ownership_roots = std::move(*ownership);

    // Digests are computed only when the cache may be used, as they would otherwise key nothing.
    auto sources =
        walk_target_sources(target.repository_root, target.target_root, configuration, target.resolved_ownership_roots,
                            may_use_cache(options, configuration) ? SourceDigests::Computed : SourceDigests::Skipped);
    if (!sources) return std::unexpected(std::move(sources.error()));
    // Set only once the walk has succeeded. An earlier return leaves the caller's value alone, and
    // the caller returns the error before it looks at the flag.
    listed_all = sources->listed_all;
    // Positional paths narrow the walk, not the clean-up's configured paths.
    target.bytecode_free = !positional && sources->bytecode_free;
    target.directory_listings = std::move(sources->listings);
    EvaluatedSources evaluated = partition_target_sources(std::move(sources->files), configuration);
    target.source_files = std::move(evaluated.files);
    target.excluded = evaluated.excluded;
    // Needs source_files in place, but runs before the project inputs are collected, so a driver
    // cannot count on them here. With the cache in use the early start is left out, since a stored
    // result may make the work needless.
    if (!may_use_cache(options, configuration)) analyzer_driver(configuration.analyzer).start_with_sources(target);
    // Depends on the evaluated sources and the listings stored above, so it cannot move ahead of
    // them.
    auto inputs = collect_project_inputs(target.repository_root, target.target_root, configuration, options.warn,
                                         target.source_files, target.directory_listings);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    target.project_inputs = std::move(*inputs);

    // Stored per target; one target with the cache off later switches it off for the whole check.
    target.cache_enabled = resolve_cache_switch(options, configuration, target.target_root);
    target.use_color = reporting::should_use_color(options.color);
    return {};
}

// A target's rule checks, roots, sources and project inputs: all of it but
// its identity. The rule checks read the catalogue, still being parsed when
// a check starts: they run on a worker beside the rest (while the pool is
// held back, after the rest, on this thread), and their errors still come
// first.
support::Status prepare_target_inputs(analysis::PreparedTarget& target, const reporting::CheckOptions& options,
                                      bool positional, bool& listed_all) {
    support::Status rules;
    support::TaskGroup rule_checks;
    // The worker writes rules through a reference, so neither it nor its value may be touched
    // before the wait. It also reads the target's configuration at the same time as the call
    // below.
    rule_checks.run([&] { rules = check_target_rules(target.configuration); });
    support::Status rest = prepare_roots_and_sources(target, options, positional, listed_all);
    // Needed on the failing path as well: returning before the worker is done would leave it
    // writing to a local that no longer exists.
    rule_checks.wait();
    if (!rules) return rules;
    return rest;
}

// The steps depend on each other: the repository root gives the target root, the target root gives
// the positional roots, and these must be in the configuration before a walk starts. The identity
// comes last because it covers all of them.
support::Result<analysis::PreparedTarget> prepare_target(const reporting::CheckOptions& options,
                                                         const fs::path& working_directory,
                                                         const configuration::LoadedConfiguration& loaded) {
    analysis::PreparedTarget target;
    target.configuration = loaded.configuration;
    // Refers to the target's own copy, so replacing the roots below leaves the loaded
    // configuration as it was.
    configuration::Configuration& configuration = target.configuration;
    // A bare file name has an empty parent path, which canonical could not resolve; this gives a
    // clear error in its place.
    if (!loaded.path.has_parent_path()) return support::fail(configuration::no_parent_directory_error());
    std::error_code error;
    // The directory that holds the configuration file is the repository root, with symbolic links
    // resolved.
    target.repository_root = fs::canonical(loaded.path.parent_path(), error);
    if (error) return support::fail(error.message());
    auto target_root = configuration::resolve_target_root(target.repository_root, configuration.root);
    if (!target_root) return std::unexpected(std::move(target_root.error()));
    target.target_root = std::move(*target_root);

    const bool positional = !options.paths.empty();
    if (positional) {
        // An analyzer that checks the repository as a whole cannot be narrowed to single paths, so
        // typed paths are refused and not silently ignored.
        if (const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(configuration.analyzer);
            !analyzer.positional_paths)
            return support::fail(
                fmt::format("Positional paths are not supported by repository-level {} checks; use evaluation "
                            "include/exclude policy.",
                            analyzer.display_name));
        auto roots = positional_roots(options.paths, working_directory, target.target_root);
        if (!roots) return std::unexpected(std::move(roots.error()));
        // Done before the observing task and the source walk begin, so both see the narrowed roots
        // and no worker reads the list while it changes.
        configuration.roots = std::move(*roots);
    }
    // The identity's walk of the configured paths reads nothing else of the
    // target: a worker walks them while the rest of it is prepared (while
    // the pool is held back, this thread does after the rest).
    auto observe = [&] {
        return cache::collect_identity_observations(target.repository_root, target.target_root, configuration.roots,
                                                    configuration.tests, configuration.tooling);
    };
    const bool keyed = may_use_cache(options, configuration);
    // Starts as a successful, empty map. That is what the identity receives when the cache is
    // unused and the source walk has listed everything, as neither walk below runs then.
    support::Result<cache::ObservationMap> observations = cache::ObservationMap{};
    support::TaskGroup observing;
    // The task reads the target's roots and configuration by reference; they must not change until
    // the wait.
    if (keyed) observing.run([&] { observations = observe(); });
    bool listed_all = false;
    auto prepared = prepare_target_inputs(target, options, positional, listed_all);
    // Comes before the error check because the task still refers to locals of this call, also when
    // preparation failed.
    observing.wait();
    // When both failed, the preparation error is the one returned, whichever finished first.
    if (!prepared) return std::unexpected(prepared.error());
    // Without the cache the identity keys nothing, but its failures still
    // end the check. Its walk can fail only where it lists a directory the
    // source walk did not: only then does it run, after the source walk.
    if (!keyed && !listed_all) observations = observe();
    if (!observations) return std::unexpected(observations.error());
    auto identity = target_identity(target, options.warn, *observations);
    if (!identity) return std::unexpected(std::move(identity.error()));
    // Without the cache the identity was computed only for its errors, and the target keeps its
    // default one.
    if (keyed) target.identity = std::move(*identity);
    return target;
}

// The entries follow the order of the targets. A target prepared without the cache contributes its
// default identity.
std::string run_identity(const std::vector<analysis::PreparedTarget>& targets) {
    std::vector<cache::RunIdentityTarget> entries;
    for (const analysis::PreparedTarget& target : targets)
        entries.push_back({target.configuration.analyzer, target.configuration.target_name, target.configuration.root,
                           target.identity});
    return cache::compute_run_identity(entries);
}

// Merges the sources of all targets into one list whose order does not depend on the order of the
// targets, apart from entries with equal sort keys.
std::vector<cache::CacheFile> run_file_list(const std::vector<analysis::PreparedTarget>& targets) {
    std::vector<cache::CacheFile> files;
    for (const analysis::PreparedTarget& target : targets)
        for (const analysis::SourceFile& source : target.source_files) files.push_back(cache::cache_file_of(source));
    // Sorts by analyzer name, then target name, then repository path. The analyzer is compared by
    // its name, so the order does not hang on the enum's values; the stable sort keeps entries
    // with equal keys in target order.
    std::stable_sort(files.begin(), files.end(), [](const cache::CacheFile& left, const cache::CacheFile& right) {
        return std::tuple(model::analyzer_name(left.analyzer), std::string_view(left.target_name),
                          std::string_view(left.repository_path)) < std::tuple(model::analyzer_name(right.analyzer),
                                                                               std::string_view(right.target_name),
                                                                               std::string_view(right.repository_path));
    });
    // Drops neighbours that are equal and keeps the first. The backend identity is compared here
    // although it is not a sort key: two entries for the same path with different backend
    // identities both stay.
    auto last =
        std::unique(files.begin(), files.end(), [](const cache::CacheFile& left, const cache::CacheFile& right) {
            return left.analyzer == right.analyzer && left.target_name == right.target_name &&
                   left.repository_path == right.repository_path && left.backend_identity == right.backend_identity;
        });
    files.erase(last, files.end());
    return files;
}

using SkillRepositoryRules = support::Result<std::optional<configuration::LoadedConfiguration>>;

// The common path of both public overloads. An absent repository_rules means the caller brought no
// loaded rules, and the skills note then gets only the working directory and the target option.
support::Result<PreparedCheck> prepare_loaded_targets(const reporting::CheckOptions& options,
                                                      const std::optional<std::set<std::string>>& target_names,
                                                      fs::path working_directory,
                                                      std::vector<configuration::LoadedConfiguration> loaded_targets,
                                                      std::optional<SkillRepositoryRules> repository_rules) {
    // Filtering comes first, so the limit on positional paths counts the selected targets: three
    // configured targets with one name given are accepted.
    keep_named_targets(loaded_targets, target_names);
    if (loaded_targets.size() >= 2 && !options.paths.empty())
        return support::fail("Positional paths require exactly one selected target; use --target TARGET.");

    PreparedCheck check;
    std::vector<const configuration::Configuration*> configurations;
    // These pointers refer to elements of loaded_targets, which must not grow or shrink while they
    // are used.
    for (const configuration::LoadedConfiguration& entry : loaded_targets)
        configurations.push_back(&entry.configuration);
    // The task is given loaded_targets without a move, because the loop below still reads them;
    // repository_rules has no later use and is moved.
    if (shows_skills_note(!target_names.has_value(), configurations))
        check.skills_note = repository_rules
                                ? std::make_shared<SkillsNoteTask>(
                                      working_directory, options.target,
                                      skills::LoadedSkillTargets{loaded_targets, std::move(*repository_rules)})
                                : std::make_shared<SkillsNoteTask>(working_directory, options.target);
    for (const configuration::LoadedConfiguration& entry : loaded_targets) {
        auto target = prepare_target(options, working_directory, entry);
        if (!target) return std::unexpected(std::move(target.error()));
        check.targets.push_back(std::move(*target));
    }
    // Also guards the calls to front below, which need at least one target.
    if (check.targets.empty()) return support::fail("No analyzer targets were selected.");
    check.identity = run_identity(check.targets);
    check.source_files = run_file_list(check.targets);
    check.working_directory = std::move(working_directory);
    check.repository_root = check.targets.front().repository_root;
    check.target = options.target;
    check.unrestricted = !target_names.has_value();
    // One target without the cache turns it off for the run. An empty list would count as enabled,
    // but it has been rejected above.
    check.cache_enabled = std::all_of(check.targets.begin(), check.targets.end(),
                                      [](const analysis::PreparedTarget& target) { return target.cache_enabled; });
    // The value comes from the run's color option alone, so the first target speaks for all of
    // them.
    check.use_color = check.targets.front().use_color;
    return check;
}

}  // namespace

// An early answer from the settings alone, before anything is prepared. It does not look at the
// custom-rule sources, so it can be true for a target whose cache_enabled later turns out false.
// An empty span gives true.
bool cache_may_replay(const reporting::CheckOptions& options,
                      std::span<const configuration::LoadedConfiguration> targets) {
    return std::all_of(targets.begin(), targets.end(), [&](const configuration::LoadedConfiguration& target) {
        return may_use_cache(options, target.configuration);
    });
}

// Links and parent steps are resolved before the containment test, so the real location counts:
// with base /repo, the entry ../shared resolves to /shared and gives nothing, as does a link
// inside the base that leads out of it. A path that does not exist gives nothing either.
std::optional<fs::path> resolve_path_within(const fs::path& base, const std::string& configured) {
    std::error_code error;
    fs::path canonical = fs::canonical(base / configured, error);
    if (error || !repository_io::relative_path(canonical, base)) return std::nullopt;
    return canonical;
}

// Loads the configurations itself. The working directory is read for loading first and moved into
// the preparation only afterwards.
support::Result<PreparedCheck> prepare_check_targets(const reporting::CheckOptions& options,
                                                     const std::optional<std::set<std::string>>& target_names) {
    auto working_directory = canonical_working_directory();
    if (!working_directory) return std::unexpected(std::move(working_directory.error()));
    auto loaded = configuration::load_target_configurations(*working_directory, options.target);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return prepare_loaded_targets(options, target_names, std::move(*working_directory), std::move(*loaded),
                                  std::nullopt);
}

support::Result<PreparedCheck> prepare_check_targets(
    const reporting::CheckOptions& options, const std::optional<std::set<std::string>>& target_names,
    std::vector<configuration::LoadedConfiguration> loaded_targets,
    support::Result<std::optional<configuration::LoadedConfiguration>> repository_rules) {
    auto working_directory = canonical_working_directory();
    if (!working_directory) return std::unexpected(std::move(working_directory.error()));
    return prepare_loaded_targets(options, target_names, std::move(*working_directory), std::move(loaded_targets),
                                  std::move(repository_rules));
}

}  // namespace quorv::check
