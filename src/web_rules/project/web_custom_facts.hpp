#pragma once

// The "web-facts-v1" document a web target's custom rules receive: every
// source file of the target with its identity, text, parse outcome, fact
// lists, syntax handles and Svelte section, built from the prepared
// sources without parsing anything again.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/source_file.hpp"
#include "configuration/configuration.hpp"
#include "support/json.hpp"
#include "support/json_framing.hpp"

namespace quorv::web_rules {

// Only the configuration's analyzer is read.
support::Result<support::json::Value> collect_web_custom_facts(const configuration::Configuration& configuration,
                                                               const std::vector<analysis::SourceFile>& sources);

// The same document framed for a host request: every file written
// canonically on the workers, no tree of the whole held.
support::json::FramedDocument frame_web_custom_facts(const configuration::Configuration& configuration,
                                                     const std::vector<analysis::SourceFile>& sources);

// The module components joined with ".", one web suffix removed.
std::string web_module_name(const std::vector<std::string>& components);

// "javascript", "typescript_module", …; "svelte" for a component.
std::string_view web_source_kind_text(std::string_view disk_path);

std::string web_facts_missing_error();

}  // namespace quorv::web_rules
