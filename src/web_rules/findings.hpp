#pragma once

// What every web rule family shares: the finding builders, the selection
// test, threshold resolution and the four limit checks with their messages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/facts/web_module_facts.hpp"
#include "web_rules/web_module.hpp"
#include "web_rules/web_policy.hpp"

namespace quorv::web_rules {

using Findings = std::vector<WebPolicyFinding>;

bool is_selected(const WebPolicyContext& context, std::string_view code);

// On the module's path at line 1, column 0.
void push_file_finding(Findings& findings, std::string_view code, const WebModule& module, std::string message);
void push_located_finding(Findings& findings, std::string_view code, const WebModule& module, std::uint64_t line,
                          std::uint64_t column, std::string message);
// At a fact's line and column.
void push_located_finding(Findings& findings, std::string_view code, const WebModule& module,
                          const web::SourceLocation& location, std::string message);
// At the line and column of a byte offset into the module text, clamped to it.
void push_offset_finding(Findings& findings, std::string_view code, const WebModule& module, std::uint64_t offset,
                         std::string message);
// Without line and column.
void push_unplaced_finding(Findings& findings, std::string_view code, std::string_view path, std::string message);

// The module's override, else the configured value, else 0.
std::uint32_t resolve_threshold(const configuration::Configuration& configuration, const ThresholdOverrides& overrides,
                                const WebModule& module, std::string_view threshold);

// Each reports once when the code is selected and the measure is greater
// than the module's limit.
void check_count_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                       std::string_view code, std::string_view threshold, std::uint64_t measure,
                       std::string_view label);
void check_function_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                          const web::WebFunctionFact& function, std::string_view code, std::string_view threshold,
                          std::uint64_t measure, std::string_view label);
void check_module_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                        std::string_view code, std::string_view threshold, std::uint64_t measure,
                        std::string_view label_before, std::string_view label_after);
// At the start of a component's first instance script, else at line 1.
void check_line_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                      std::string_view code, std::string_view threshold, std::uint64_t measure, std::string_view label);

}  // namespace quorv::web_rules
