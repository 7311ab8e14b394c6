#pragma once

// What the per-target driver asks of an analyzer: give the target's sources
// their parsed form, then run over the prepared target and hand back the
// findings as faults under the configured codes. Rule exceptions, ignores
// and the result record stay with the driver, the same for every analyzer.
// Each analyzer registers one driver in analyzer_drivers.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/preparation/prepared_check.hpp"
#include "hosts/rule_host_launchers.hpp"
#include "model/analyzer.hpp"
#include "model/check_result.hpp"
#include "python_rules/engine/job_environment.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::check {

struct TargetAnalysisOptions {
    bool show_warnings = false;
    bool collect_facts = false;
    // Set when the run was narrowed to the given files.
    bool positional_paths = false;
    python_rules::RepositoryQueryAnswerer answer_queries;
    // The target's custom-rule host, when it was started before its
    // analysis (`run_target_checks`); taken by the run.
    std::optional<hosts::StartedRuleHost>* custom_rule_host = nullptr;
};

// The causes of a result that may not be cached, as the cache note names them.
inline constexpr std::string_view rust_metadata_unavailable_cause = "Rust workspace metadata was unavailable";
inline constexpr std::string_view custom_rules_non_cacheable_cause = "custom rules returned non-cacheable results";

struct ProjectInputRequest {
    const std::filesystem::path& repository_root;
    const std::filesystem::path& target_root;
    const configuration::Configuration& configuration;
    // Already read: a project input among them is taken from here.
    std::span<const analysis::SourceFile> sources;
    // The directories the source walk listed, when it kept them.
    std::span<const analysis::ListedDirectory> listings;
};

struct SourcePreparation {
    const configuration::Configuration& configuration;
    const std::filesystem::path& target_root;
    std::span<const analysis::ProjectInput> project_inputs;
    std::span<const analysis::ListedDirectory> directory_listings;
};

// A file a target's custom rules read that is none of its sources, with
// the digest of the text they read; the cache checks it before a replay.
struct RuleReadFile {
    // Relative to the target root, "/" separators.
    std::string path;
    // Lower-case hex SHA-256.
    std::string digest;

    friend bool operator==(const RuleReadFile&, const RuleReadFile&) = default;
};

// One analyzer run over one target.
struct AnalyzerRun {
    // In the order the exceptions and the report take them.
    std::vector<model::Fault> faults;
    // Sorted, each use once.
    std::vector<model::ThresholdUse> threshold_uses;
    // The codes a configured rule exception may name.
    std::set<std::string> exception_codes;
    // The sources the run counts as checked.
    std::uint64_t selected = 0;
    bool cacheable = true;
    // What the user can act on when the result may not be cached.
    std::optional<std::string> non_cacheable_cause;
    // Only when asked for.
    std::optional<support::json::Value> facts;
    std::vector<RuleReadFile> rule_reads;
};

class AnalyzerDriver {
public:
    virtual ~AnalyzerDriver() = default;

    // The files outside the sources that the analyzer reads (manifests,
    // project configurations), in any order; none unless it says so.
    virtual support::Result<std::vector<analysis::ProjectInput>> project_inputs(
        const ProjectInputRequest& /*request*/) const {
        return std::vector<analysis::ProjectInput>{};
    }

    // The same records in the same order, each given its parsed form; the
    // first source that cannot be prepared fails the target.
    virtual support::Result<std::vector<analysis::SourceFile>> prepare_sources(
        const SourcePreparation& preparation, std::vector<analysis::SourceFile> sources) const = 0;

    // The host of the target's custom rules, started before its sources are
    // read or prepared so that its start overlaps them; nothing when the
    // target's rules run in no host of their own or may not run at all.
    // `configuration_directory` holds the target's configuration file.
    virtual std::optional<hosts::StartedRuleHost> start_custom_rule_host(
        const configuration::Configuration& /*configuration*/, const std::filesystem::path& /*configuration_directory*/,
        bool /*show_warnings*/) const {
        return std::nullopt;
    }

    // Work of the target's analysis that needs nothing of its sources,
    // begun before they are walked so that it overlaps them; none unless
    // the analyzer says so. `configuration_directory` holds the target's
    // configuration file.
    virtual void start_before_sources(const configuration::Configuration& /*configuration*/,
                                      const std::filesystem::path& /*configuration_directory*/) const {}

    // Work of the target's analysis that needs only its read sources, begun
    // as soon as they are read so that it overlaps the rest of the
    // preparation; only for a run that uses no cache, which might need none
    // of it. None unless the analyzer says so.
    virtual void start_with_sources(const analysis::PreparedTarget& /*target*/) const {}

    // Resolves the target's rule tiers, runs the analyzer and turns its
    // findings into faults.
    virtual support::Result<AnalyzerRun> run(const analysis::PreparedTarget& target,
                                             const TargetAnalysisOptions& options) const = 0;
};

// The driver registered for the analyzer.
const AnalyzerDriver& analyzer_driver(model::Analyzer analyzer);

}  // namespace quorv::check
