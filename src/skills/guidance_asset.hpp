#pragma once

// The built-in guidance prose of generated skills: one JSON object of named
// sections, each a list of Markdown lines, embedded at build time and
// parsed once per process.

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/rule_list.hpp"
#include "model/rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// The asset text exactly as embedded.
std::string_view embedded_guidance_text();

// A copy of one section's lines.
support::Result<std::vector<std::string>> load_compiled_guidance(std::string_view name);

// The same lookup over a given asset text, without the process-wide slot.
support::Result<std::vector<std::string>> guidance_section(std::string_view asset_text, std::string_view name);

// Refuses a normative line outside code blocks that is neither marked
// "Advisory:" nor owned by "Enforced by <codes>:" with codes of the catalogue.
support::Status check_guidance_ownership(const std::vector<std::string>& lines, const catalogue::RuleList& catalogue);

}  // namespace quorv::skills
