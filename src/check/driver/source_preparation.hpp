#pragma once

// Gives the sources of one prepared target their parsed form right before
// the target is analysed.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "check/preparation/prepared_check.hpp"
#include "configuration/configuration.hpp"
#include "support/result.hpp"

namespace quorv::check {

// Through the analyzer's registered driver; `directory_listings` are what the
// source walk listed.
support::Result<std::vector<analysis::SourceFile>> prepare_target_sources(
    const configuration::Configuration& configuration, const std::filesystem::path& target_root,
    std::vector<analysis::SourceFile> sources, std::span<const analysis::ProjectInput> project_inputs,
    std::span<const analysis::ListedDirectory> directory_listings = {});

// Each source's bytes as UTF-8, invalid sequences replaced.
std::vector<support::SharedText> decode_source_texts(std::span<const analysis::SourceFile> sources);

}  // namespace quorv::check
