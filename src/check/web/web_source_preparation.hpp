#pragma once

// The sources of one TypeScript or Svelte target given their parsed form
// (script facts, a component, or the syntax error that rejected the file)
// and their imports resolved to the target's sources, through the target's
// TypeScript configuration chain and SvelteKit aliases.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "check/preparation/prepared_check.hpp"
#include "model/analyzer.hpp"
#include "support/result.hpp"

namespace quorv::check::web {

// The same sources in the same order; a syntax error is kept in the source,
// anything else that goes wrong fails the whole target.
support::Result<std::vector<SourceFile>> prepare_web_sources(model::Analyzer analyzer,
                                                             const std::filesystem::path& target_root,
                                                             std::vector<SourceFile> sources,
                                                             std::span<const ProjectInput> project_inputs,
                                                             std::span<const std::string> source_roots);

}  // namespace quorv::check::web
