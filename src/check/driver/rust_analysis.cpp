/*
 * Runs the Rust checks on one prepared target and turns the findings into faults under the
 * configured rule codes. Parsing may start ahead: a process-wide table holds one pending parse per
 * target root, and the analysis takes it out and reuses the results that match the target's
 * sources. Findings are filtered by path and selected rule, given slots in their own order, then
 * written in parallel. Custom rules run after the native ones because they take the native facts
 * and codes as input.
 */
#include "check/driver/rust_analysis.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <tbb/parallel_for.h>

#include "analysis/fault_paths.hpp"
#include "analysis/rule_tiers.hpp"
#include "check/preparation/project_inputs.hpp"
#include "check/repository/target_custom_rules.hpp"
#include "configuration/root_resolution.hpp"
#include "python_rules/engine/fault_conversion.hpp"
#include "rust/path_texts.hpp"
#include "rust/workspace/workspace_loading.hpp"
#include "rust_rules/run_rust_checks.hpp"
#include "support/parallel.hpp"
#include "support/process_end.hpp"
#include "support/run_beside.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace {

// Only the first letter counts: "X" alone is custom, while an empty code is not.
bool is_custom_code(std::string_view code) { return code.starts_with("X"); }

// Custom codes never reach the native Rust analyzer.
model::RuleOptionSettings rust_options(const model::RuleOptionSettings& rule_options) {
    model::RuleOptionSettings options;
    for (const auto& [code, value] : rule_options)
        if (!is_custom_code(code)) options.emplace(code, value);
    return options;
}

// The code the analyzer reports the rule under. Findings are looked up by it, but the faults made
// from them carry the rule's own code, so the two must not be mixed up.
std::string rust_identity(const model::RuleMetadata& rule) {
    return rule.implementation_code ? *rule.implementation_code : rule.code;
}

// The finding's path as text, "\" written "/".
std::string finding_path_text(const rust::RustFinding& finding) {
    // The text is made valid first; in valid UTF-8 a "\" byte is never part of a longer character,
    // so the bytewise replace cannot damage one.
    std::string text = support::unicode::to_valid_utf8(finding.path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Keeps the order of the sources. The pointers lead into the given vector, so it must neither grow
// nor go away while they are in use. The extension is compared with its case: "lib.RS" is passed
// over.
std::vector<const analysis::SourceFile*> rust_sources_of(const std::vector<analysis::SourceFile>& sources) {
    std::vector<const analysis::SourceFile*> rust_sources;
    for (const analysis::SourceFile& source : sources)
        if (source.absolute_path.extension() == ".rs") rust_sources.push_back(&source);
    return rust_sources;
}

// The sources of targets whose parse began as soon as they were read, by
// target root: the parse then overlaps the project inputs and the target's
// identity instead of following them.
struct EarlyParses {
    // Guards the table only, not the parses in it; nobody waits for a parse while holding it.
    std::mutex guard;
    std::unordered_map<std::string, std::future<std::vector<rust::HeldRustSource>>> by_root;
};

EarlyParses& early_parses() {
    static EarlyParses parses;
    return parses;
}

void start_parse_early(const analysis::PreparedTarget& target) {
    // The parse holds the texts, not the target's records, which move on.
    std::vector<support::SharedText> texts;
    for (const analysis::SourceFile* source : rust_sources_of(target.source_files)) texts.push_back(source->contents);
    EarlyParses& early = early_parses();
    const std::lock_guard lock(early.guard);
    // A parse already pending for this root stays, and no second one is started until it has been
    // taken.
    if (early.by_root.contains(target.target_root.native())) return;
    early.by_root.emplace(target.target_root.native(), support::run_beside([texts = std::move(texts)]() mutable {
                              return support::ordered_parallel_map(
                                  std::span(texts),
                                  [](const support::SharedText& text) { return rust::parse_held_rust_source(text); });
                          }));
}

// Removes the entry as it takes it, so a parse is handed out once; a second call for the same
// root, or one with no parse begun, gets an empty vector and the caller parses for itself.
std::vector<rust::HeldRustSource> take_early_parse(const std::filesystem::path& target_root) {
    EarlyParses& early = early_parses();
    std::future<std::vector<rust::HeldRustSource>> taken;
    {
        // The lock ends with this block, before the wait on the future, so a slow parse does not
        // hold up other targets at the table.
        const std::lock_guard lock(early.guard);
        auto found = early.by_root.find(target_root.native());
        if (found == early.by_root.end()) return {};
        taken = std::move(found->second);
        early.by_root.erase(found);
    }
    return taken.get();
}

// For each source, the early parse of its very bytes, or none: a source
// read again since, or one whose bytes another source shares, is parsed now.
std::vector<rust::HeldRustSource*> early_parse_of(std::span<const analysis::SourceFile* const> sources,
                                                  std::vector<rust::HeldRustSource>& early) {
    // Keyed by the address of the bytes, not their content, which makes the match one lookup per
    // source. An equal text in another buffer does not match and is parsed anew. The pointers
    // returned lead into `early`, which must stay unchanged while they are used.
    std::unordered_map<const char*, rust::HeldRustSource*> by_bytes;
    for (rust::HeldRustSource& parsed : early)
        if (!parsed.text.empty()) by_bytes.emplace(parsed.text.data(), &parsed);
    std::vector<rust::HeldRustSource*> taken(sources.size(), nullptr);
    for (std::size_t index = 0; index < sources.size(); ++index) {
        const support::SharedText& text = sources[index]->contents;
        auto found = by_bytes.find(text.data());
        // Empty texts are left out on both sides, since their address says nothing about which
        // source they belong to.
        if (text.empty() || found == by_bytes.end() || found->second == nullptr ||
            found->second->text.size() != text.size())
            continue;
        taken[index] = found->second;
        // The caller moves the parse out, so it may go to one source only. If sources 0 and 2
        // share a buffer, 0 gets the parse, 2 finds null here and is parsed by itself.
        found->second = nullptr;
    }
    return taken;
}

// The target's Rust sources parsed on the workers, so that the workspace
// reads and parses none again; bytes that are not UTF-8 stay unparsed, for
// the workspace to report.
rust::HeldRustSources parsed_sources(const analysis::PreparedTarget& target) {
    const std::vector<const analysis::SourceFile*> rust_sources = rust_sources_of(target.source_files);
    std::vector<rust::HeldRustSource> early = take_early_parse(target.target_root);
    const std::vector<rust::HeldRustSource*> ahead = early_parse_of(rust_sources, early);
    // The workers map over positions rather than sources, because each needs both the source and
    // the early parse at the same index.
    std::vector<std::size_t> indices(rust_sources.size());
    for (std::size_t index = 0; index < indices.size(); ++index) indices[index] = index;
    std::vector<rust::HeldRustSource> parsed =
        support::ordered_parallel_map(std::span(indices), [&](std::size_t index) {
            // An early parse is given to at most one index, so a worker can move it out without a
            // lock. `early` has to outlive this map.
            if (ahead[index] != nullptr) return std::move(*ahead[index]);
            return rust::parse_held_rust_source(rust_sources[index]->contents);
        });
    rust::HeldRustSources held;
    held.reserve(parsed.size());
    // The key is the normalised absolute path: "/w/a/../src/lib.rs" is held as "/w/src/lib.rs".
    // Should two sources come to the same key, the first is kept.
    for (std::size_t index = 0; index < parsed.size(); ++index)
        if (parsed[index].parsed)
            held.emplace(rust_sources[index]->absolute_path.lexically_normal().native(), std::move(parsed[index]));
    return held;
}

}  // namespace

support::Result<RustAnalysis> run_rust_analysis(const analysis::PreparedTarget& target, bool show_warnings,
                                                bool collect_facts) {
    auto tiers = analysis::resolve_native_rule_tiers(target.configuration, show_warnings);
    if (!tiers) return std::unexpected(std::move(tiers.error()));

    std::unordered_map<std::string, const model::RuleMetadata*> identities;
    // If two selected rules share an identity, the later one replaces the earlier, and findings
    // are reported under its code.
    for (const model::RuleMetadata* rule : tiers->selected()) identities[rust_identity(*rule)] = rule;
    std::unordered_set<std::string> warning_codes;
    for (const model::RuleMetadata* rule : tiers->warning) warning_codes.insert(rule->code);

    // The resolved roots count only when the configuration names some. If the list ends up empty,
    // whether none were named or none were resolved, the checks run in the form without roots.
    std::vector<std::string> ownership_roots;
    if (!target.configuration.ownership_roots.empty())
        for (const analysis::ResolvedOwnershipRoot& root : target.resolved_ownership_roots)
            ownership_roots.push_back(root.ownership_root);
    const model::RuleOptionSettings options = rust_options(target.configuration.rule_options);
    // Nothing is parsed here: the checks call this when they want the sources. It refers to
    // `target`, and must not be kept beyond this call.
    const rust_rules::HoldRustSources hold = [&target] { return parsed_sources(target); };
    RustAnalysis analysis;
    // Filled before the next step, which reads these codes to decide whether custom rules will run
    // and so whether facts are needed.
    for (const model::RuleMetadata* rule : tiers->selected()) analysis.exception_codes.insert(rule->code);
    // The facts go to the caller and the custom rules only.
    const bool with_facts =
        collect_facts || custom_rules_run(target.configuration, show_warnings, analysis.exception_codes);
    auto output =
        ownership_roots.empty()
            ? rust_rules::run_rust_checks_without_roots(target.target_root, &options, target.configuration.tooling,
                                                        hold, with_facts)
            : rust_rules::run_rust_checks_with_roots(target.target_root, &options, target.configuration.tooling,
                                                     ownership_roots, hold, with_facts);
    if (!output) return std::unexpected(std::move(output.error()));

    // Serialised while the output still owns the facts; they are moved into the analysis at the
    // end.
    if (collect_facts) {
        auto facts = rust::serialize_rust_workspace_facts(output->facts);
        if (!facts) return std::unexpected(std::move(facts.error()));
        analysis.facts_json = std::move(*facts);
    }
    // Looks at the findings before filtering, so an RSL901 that is later dropped for its path or
    // rule still keeps the result out of the cache.
    analysis.cacheable = std::none_of(output->findings.begin(), output->findings.end(),
                                      [](const rust::RustFinding& finding) { return finding.code == "RSL901"; });

    // Paths of sources that are present but not checked for themselves; findings on them are
    // dropped. `selected` counts the Direct sources of whatever extension.
    std::unordered_set<std::string> non_direct;
    std::unordered_set<std::string> target_paths;
    for (const analysis::SourceFile& source : target.source_files) {
        target_paths.insert(source.path);
        if (source.purpose != analysis::SourcePurpose::Direct)
            non_direct.insert(source.path);
        else
            ++analysis.selected;
    }
    // Findings become faults on the workers, in their order: first the rule
    // each reports under (none when it is dropped), then the kept ones. The
    // sorted findings of one path come in a run, whose path is read once.
    std::vector<rust::RustFinding>& findings = output->findings;
    const std::vector<std::uint32_t> run_of = rust::path_run_numbers(
        findings.size(), [&](std::size_t index) -> const std::string& { return findings[index].path; });
    // Run numbers rise from 0, so the last one plus one is their count; the empty case is split
    // off because `back()` needs an element.
    const std::size_t runs = findings.empty() ? 0 : run_of.back() + 1;
    std::vector<std::size_t> run_start(runs, 0);
    // Going backwards, the last write for a run is its first finding. Paths a, a, b give runs 0,
    // 0, 1 and starts 0 and 2.
    for (std::size_t index = findings.size(); index-- > 0;) run_start[run_of[index]] = index;
    std::vector<std::optional<std::string>> run_fault_path(runs);
    // Each worker writes only the element of its own run, and the sets are just read, so no lock
    // is needed. A path left unset drops the whole run.
    tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t run) {
        const std::string path = finding_path_text(findings[run_start[run]]);
        if (non_direct.contains(path)) return;
        // A Rust file outside the target's sources is dropped, while another kind of file, such as
        // a manifest, is kept although it is no source.
        if (path.ends_with(".rs") && !target_paths.contains(path)) return;
        run_fault_path[run] = analysis::fault_path(target.repository_root, target.target_root, path);
    });
    std::vector<const model::RuleMetadata*> rules(findings.size(), nullptr);
    std::atomic<bool> line_out_of_range = false;
    tbb::parallel_for(std::size_t{0}, findings.size(), [&](std::size_t index) {
        const rust::RustFinding& finding = findings[index];
        if (!run_fault_path[run_of[index]]) return;
        auto rule = identities.find(finding.code);
        if (rule == identities.end()) return;
        if (finding.line && *finding.line > std::numeric_limits<std::uint32_t>::max()) line_out_of_range = true;
        rules[index] = rule->second;
    });
    if (line_out_of_range) return support::fail("Rust diagnostic line exceeds the supported range.");
    // A running count of the kept findings gives each its place in the result. With the second of
    // three dropped, the slots are 0, 1, 1 and `kept` is 2; the dropped one never uses its slot.
    std::vector<std::size_t> slots(findings.size());
    std::size_t kept = 0;
    for (std::size_t index = 0; index < findings.size(); ++index) {
        slots[index] = kept;
        if (rules[index] != nullptr) ++kept;
    }
    analysis.faults = support::fresh_vector_in_parallel<model::Fault>(kept);
    // Kept findings have distinct slots, so the workers write side by side without a lock and the
    // faults still come out in the order of the findings.
    tbb::parallel_for(std::size_t{0}, findings.size(), [&](std::size_t index) {
        if (rules[index] == nullptr) return;
        rust::RustFinding& finding = findings[index];
        model::Fault& fault = analysis.faults[slots[index]];
        fault.code = rules[index]->code;
        // Copied, not moved: the other findings of the run read the same path, perhaps at the same
        // moment.
        fault.path = *run_fault_path[run_of[index]];
        fault.message = std::move(finding.message);
        fault.remediation = std::move(finding.remediation);
        if (finding.line) fault.line = static_cast<std::uint32_t>(*finding.line);
        // Looked up by the rule's own code, so `fault.code` has to be set before this.
        fault.warning = warning_codes.contains(fault.code);
    });
    analysis.facts = std::move(output->facts);
    // What is left of the findings is their paths, which one thread took
    // apart for longer than the faults took to make.
    support::drop_at_process_end(std::move(output->findings));
    return analysis;
}

namespace {

// Sources are parsed in the run, on the workers, while Cargo describes the
// workspace; the workspace reads and parses only the Cargo sources that lie
// outside the configured roots.
class RustAnalyzer final : public AnalyzerDriver {
public:
    support::Result<std::vector<analysis::ProjectInput>> project_inputs(
        const ProjectInputRequest& request) const override {
        return collect_rust_project_inputs(request.repository_root, request.target_root, request.sources,
                                           request.listings);
    }

    support::Result<std::vector<analysis::SourceFile>> prepare_sources(
        const SourcePreparation& /*preparation*/, std::vector<analysis::SourceFile> sources) const override {
        return sources;
    }

    void start_with_sources(const analysis::PreparedTarget& target) const override { start_parse_early(target); }

    std::optional<hosts::StartedRuleHost> start_custom_rule_host(const configuration::Configuration& configuration,
                                                                 const std::filesystem::path& configuration_directory,
                                                                 bool show_warnings) const override {
        // With no custom rule selected there is no host to start, and the run goes on without one.
        if (!has_selected_custom_rule(configuration, show_warnings)) return std::nullopt;
        return hosts::start_rust_custom_rule_host(configuration, configuration_directory);
    }

    // Cargo describes the workspace while the sources are walked and read.
    void start_before_sources(const configuration::Configuration& configuration,
                              const std::filesystem::path& configuration_directory) const override {
        // This is only a head start: a root that cannot be resolved or made canonical ends it
        // quietly, with no error given to the caller.
        auto target_root = configuration::resolve_target_root(configuration_directory, configuration.root);
        if (!target_root) return;
        std::error_code error;
        const std::filesystem::path root = std::filesystem::canonical(*target_root, error);
        if (!error) rust::start_workspace_metadata_early(root);
    }

    support::Result<AnalyzerRun> run(const analysis::PreparedTarget& target,
                                     const TargetAnalysisOptions& options) const override {
        // Checked first, so that wrong custom options fail before the costly native analysis.
        if (auto custom_options = check_custom_rule_options(target.configuration, options.show_warnings, "Rust");
            !custom_options)
            return std::unexpected(std::move(custom_options.error()));
        auto analysed = run_rust_analysis(target, options.show_warnings, options.collect_facts);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        // The result has three outcomes: an error, which ends the run, nothing, which leaves the
        // native result as it is, or the custom faults, codes and reads to merge in.
        auto custom = run_rust_custom_rules(target, options.show_warnings, analysed->exception_codes, analysed->facts,
                                            take_custom_rule_host(options));
        if (!custom) return std::unexpected(std::move(custom.error()));
        AnalyzerRun run;
        run.faults = std::move(analysed->faults);
        run.exception_codes = std::move(analysed->exception_codes);
        run.selected = analysed->selected;
        run.cacheable = analysed->cacheable;
        if (!run.cacheable) run.non_cacheable_cause = std::string(rust_metadata_unavailable_cause);
        if (*custom) {
            // Custom faults follow the native ones; the joined list is not sorted again here.
            std::move((*custom)->faults.begin(), (*custom)->faults.end(), std::back_inserter(run.faults));
            run.exception_codes.insert((*custom)->tier_codes.begin(), (*custom)->tier_codes.end());
            // The first cause stands: if missing metadata already ruled out caching, the custom
            // rules do not overwrite that reason.
            if (run.cacheable && !(*custom)->cacheable) {
                run.cacheable = false;
                run.non_cacheable_cause = std::string(custom_rules_non_cacheable_cause);
            }
            run.rule_reads = std::move((*custom)->rule_reads);
        }
        run.facts = std::move(analysed->facts_json);
        // The report needs none of the facts any more; taking them apart was a serial stretch.
        support::drop_at_process_end(std::move(analysed->facts));
        return run;
    }
};

}  // namespace

// One driver without state serves the whole process; it is made on the first call, and the
// reference stays valid until the process ends.
const AnalyzerDriver& rust_analyzer_driver() {
    static const RustAnalyzer driver;
    return driver;
}

}  // namespace quorv::check
