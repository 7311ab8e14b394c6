#pragma once

// The sources of one TypeScript or Svelte target given their parsed form
// (script facts, a component, or the syntax error that rejected the file)
// and their imports resolved to the target's sources, through the target's
// TypeScript configuration chain and SvelteKit aliases.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "analysis/prepared_target.hpp"
#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::web_rules {

// The same sources in the same order; a syntax error is kept in the source,
// anything else that goes wrong fails the whole target. `listings` are what
// the source walk listed, answered from instead of listing again.
support::Result<std::vector<analysis::SourceFile>> prepare_web_sources(
    model::Analyzer analyzer, const std::filesystem::path& target_root, std::vector<analysis::SourceFile> sources,
    std::span<const analysis::ProjectInput> project_inputs, std::span<const std::string> source_roots,
    std::span<const analysis::ListedDirectory> listings = {});

}  // namespace quorv::web_rules
