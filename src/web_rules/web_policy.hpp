#pragma once

// The web rules of one TypeScript or Svelte target: the project-level
// families first, then the per-module families of every evaluated module,
// all findings sorted by path, line, column and code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "configuration/configuration.hpp"
#include "web_rules/web_module.hpp"

namespace quorv::web_rules {

struct WebPolicyFinding {
    // Target-relative.
    std::string path;
    std::string message;
    std::optional<std::uint32_t> line;
    // Bytes from the start of the line; present exactly when `line` is.
    std::optional<std::uint32_t> column;
    // The implementation code, such as "QWR304".
    std::string code;
    friend bool operator==(const WebPolicyFinding&, const WebPolicyFinding&) = default;
};

// A module's effective limits where they differ from the configured
// thresholds, by module path.
using ThresholdOverrides = std::unordered_map<std::string, configuration::ThresholdMap>;

struct WebPolicyContext {
    const configuration::Configuration& configuration;
    // Every source of the target in preparation order, whatever its purpose.
    std::span<const WebModule> modules;
    std::span<const WebProjectInput> project_inputs;
    // The implementation codes of the selected web rules.
    const std::unordered_set<std::string>& selected_codes;
    const ThresholdOverrides& threshold_overrides;
};

// Module path to module, over every module of the context; a later module
// with the same path replaces the earlier one.
using ModuleIndex = std::unordered_map<std::string_view, const WebModule*>;

// Never fails: problems of the analysed code are findings. Nothing is
// removed; equal findings keep their emission order.
std::vector<WebPolicyFinding> run_web_policy(const WebPolicyContext& context);

// The per-module rules of one module, in emission order.
std::vector<WebPolicyFinding> evaluate_web_roles(const WebModule& module, const WebPolicyContext& context,
                                                 const ModuleIndex& module_index);

// Whether the per-module rules run for the module.
bool is_evaluated_per_module(const WebModule& module, model::Analyzer analyzer);

// Stable by path (bytes), line and column (absent first), then code.
void sort_web_findings(std::vector<WebPolicyFinding>& findings);

}  // namespace quorv::web_rules
