/*
 * Runs the Rust rules over one repository and returns the findings, with workspace facts if asked
 * for. The policy and the canonical root are settled first; then Cargo's metadata and the held
 * sources are obtained side by side and joined in the workspace loader. The loaded workspace goes
 * through the ownership-root check, fact collection and the rules in that order, and the rules
 * take it over. A bad policy, repository root or ownership root ends the run with an error instead
 * of findings.
 */
#include "rust_rules/run_rust_checks.hpp"

#include <algorithm>
#include <future>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "rust/path_texts.hpp"
#include "rust/workspace/workspace_loading.hpp"
#include "rust_rules/orchestration/rust_rules_run.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "support/process_end.hpp"
#include "support/run_beside.hpp"

namespace quorv::rust_rules {
namespace fs = std::filesystem;
namespace {

// Two passes. The first stops at the first root that lies beneath no source root or has a role
// directory in its tail; the second gathers the roots that own no file and names them together in
// one error.
support::Status check_ownership_roots(const rust::RustWorkspace& workspace, const std::vector<std::string>& roots) {
    std::vector<std::string> source_roots;
    for (const rust::WorkspaceCrate& crate : workspace.crates)
        for (const rust::RustSourceFile& file : crate.files) source_roots.push_back(file.source_root);

    for (const std::string& root : roots) {
        const std::string* best = nullptr;
        std::size_t best_count = 0;
        // The deepest matching source root wins, so with nested source roots the tail is measured
        // from the innermost one. The pointer stays valid because source_roots no longer grows.
        for (const std::string& source_root : source_roots) {
            if (!rust::is_slash_prefix(source_root, root)) continue;
            const std::size_t count = split_path_segments(source_root).size();
            if (best == nullptr || count >= best_count) {
                best = &source_root;
                best_count = count;
            }
        }
        if (best == nullptr)
            return support::fail(fmt::format("ownership root must resolve beneath a Cargo source root: {}", root));
        // A root equal to its source root has no tail to check. With source root crates/app/src,
        // the root crates/app/src/billing/main leaves billing/main, and main is refused.
        if (root.size() > best->size()) {
            for (std::string_view segment : split_path_segments(std::string_view(root).substr(best->size() + 1)))
                if (segment == "main" || segment == "_helpers")
                    return support::fail(fmt::format("ownership root crosses a role directory: {}", root));
        }
    }

    std::set<std::string> used;
    for (const rust::WorkspaceCrate& crate : workspace.crates)
        for (const rust::RustSourceFile& file : crate.files)
            if (auto owner = owning_policy_path(file, roots)) used.insert(std::move(*owner));
    std::vector<std::string> unused;
    for (const std::string& root : roots)
        if (!used.contains(root)) unused.push_back(root);
    if (!unused.empty()) return support::fail(fmt::format("ownership root is unused: {}", fmt::join(unused, ", ")));
    return {};
}

}  // namespace

support::Result<RustCheckOutput> run_rust_checks(const fs::path& repository_root,
                                                 const model::RuleOptionSettings* rule_options,
                                                 const std::vector<std::string>& tooling_paths,
                                                 const std::vector<std::string>& ownership_roots,
                                                 const HoldRustSources& hold, bool with_facts) {
    auto policy = rust::build_rust_rule_policy(rule_options);
    if (!policy) return std::unexpected(std::move(policy.error()));
    // Both lists are set before validation, so that the validator sees them together with the
    // options.
    policy->ownership_roots = ownership_roots;
    policy->tooling_paths = tooling_paths;
    if (auto valid = rust::validate_rust_rule_policy(*policy); !valid) return std::unexpected(std::move(valid.error()));

    std::error_code error;
    const fs::path root = fs::canonical(repository_root, error);
    if (error) return support::fail(fmt::format("could not canonicalize repository root: {}", error.message()));

    // Cargo is asked on a thread of its own: it waits on a process, not on
    // the workers. The check may have asked it already, before its sources.
    std::optional<std::future<rust::WorkspaceMetadata>> early = rust::take_early_workspace_metadata(root);
    // A task started here reads root by reference, so root must stay alive until get() returns.
    // Meanwhile hold() runs on the calling thread.
    std::future<rust::WorkspaceMetadata> metadata =
        early ? std::move(*early) : support::run_beside([&root] { return rust::read_workspace_metadata(root); });
    rust::HeldRustSources held = hold ? hold() : rust::HeldRustSources{};
    rust::RustWorkspace workspace = rust::load_rust_workspace(root, metadata.get(), &held);
    if (!ownership_roots.empty()) {
        if (auto checked = check_ownership_roots(workspace, ownership_roots); !checked)
            return std::unexpected(std::move(checked.error()));
    }

    RustCheckOutput output;
    // The facts read workspace.crates, so they are collected before the workspace is moved into
    // the rules.
    if (with_facts) output.facts = rust::collect_workspace_facts(root, workspace.crates);
    output.findings = run_rust_rules(root, std::move(workspace), *policy);
    // The parsed sources go with the process: freeing every tree here held
    // up the report.
    support::drop_at_process_end(std::move(held));
    return output;
}

}  // namespace quorv::rust_rules
