#pragma once

// The Rust pack check of one Rust target: policy, canonical root, Cargo
// workspace, ownership roots, facts, rule groups, findings in order.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/setting_value.hpp"
#include "rust/facts/workspace_facts.hpp"
#include "rust/rust_finding.hpp"
#include "rust/workspace/source_collection.hpp"
#include "support/result.hpp"

namespace quorv::rust_rules {

struct RustCheckOutput {
    // Sorted stably by path, line and code; duplicates stay.
    std::vector<rust::RustFinding> findings;
    // Empty unless asked for.
    rust::RustWorkspaceFacts facts;
};

// `rule_options` may be null. Problems of the analysed repository are
// findings; only bad options or policy values, an uncanonicalisable root
// and misplaced or unused ownership roots are errors. The sources `hold`
// yields are neither read nor parsed again; it runs while Cargo is asked
// about the workspace, so that their parse and Cargo's answer overlap.
// The facts are collected only `with_facts`.
using HoldRustSources = std::function<rust::HeldRustSources()>;

support::Result<RustCheckOutput> run_rust_checks(const std::filesystem::path& repository_root,
                                                 const model::RuleOptionSettings* rule_options,
                                                 const std::vector<std::string>& tooling_paths,
                                                 const std::vector<std::string>& ownership_roots,
                                                 const HoldRustSources& hold = {}, bool with_facts = true);

inline support::Result<RustCheckOutput> run_rust_checks_with_roots(const std::filesystem::path& repository_root,
                                                                   const model::RuleOptionSettings* rule_options,
                                                                   const std::vector<std::string>& tooling_paths,
                                                                   const std::vector<std::string>& ownership_roots,
                                                                   const HoldRustSources& hold = {},
                                                                   bool with_facts = true) {
    return run_rust_checks(repository_root, rule_options, tooling_paths, ownership_roots, hold, with_facts);
}

inline support::Result<RustCheckOutput> run_rust_checks_without_roots(const std::filesystem::path& repository_root,
                                                                      const model::RuleOptionSettings* rule_options,
                                                                      const std::vector<std::string>& tooling_paths,
                                                                      const HoldRustSources& hold = {},
                                                                      bool with_facts = true) {
    return run_rust_checks(repository_root, rule_options, tooling_paths, {}, hold, with_facts);
}

}  // namespace quorv::rust_rules
