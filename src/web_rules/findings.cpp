/*
 * Builds the findings that rules report and decides whether a measure is over its limit. The file,
 * location and offset forms of the push functions all end in the overload taking a line and
 * column, while the unplaced form leaves both out. The limit checks share exceeded_limit, which
 * combines the selected codes with the value from resolve_threshold, and they differ in their
 * wording and in where they place the finding. Findings are appended to the caller's collection in
 * call order, and no state is kept here.
 */
#include "web_rules/findings.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace quorv::web_rules {
namespace {

// Values too large for 32 bits stick at the maximum instead of wrapping round to a small line
// number.
std::uint32_t clamp_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Past this check the finding is due: the code is selected and the measure
// exceeds the module's limit, which is returned.
std::optional<std::uint32_t> exceeded_limit(const WebModule& module, const WebPolicyContext& context,
                                            std::string_view code, std::string_view threshold, std::uint64_t measure) {
    const std::uint32_t limit =
        resolve_threshold(context.configuration, context.threshold_overrides, module, threshold);
    // An empty selection means that no limit is due, not that all are.
    if (context.selected_codes.empty() || !is_selected(context, code)) return std::nullopt;
    // Reaching the limit is allowed: with a limit of 10, a measure of 10 passes and 11 is
    // reported.
    if (measure <= limit) return std::nullopt;
    return limit;
}

// The entry-function budgets name their function "entry".
std::string_view function_kind(std::string_view code) { return code.starts_with("QWS00") ? "entry" : "function"; }

}  // namespace

bool is_selected(const WebPolicyContext& context, std::string_view code) {
    return context.selected_codes.contains(std::string(code));
}

void push_file_finding(Findings& findings, std::string_view code, const WebModule& module, std::string message) {
    push_located_finding(findings, code, module, 1, 0, std::move(message));
}

void push_located_finding(Findings& findings, std::string_view code, const WebModule& module, std::uint64_t line,
                          std::uint64_t column, std::string message) {
    // Path and code are copied into strings, so the finding does not depend on the module's views.
    // The values are given by position; line and column have the same type, so swapping them would
    // still compile.
    findings.push_back(
        {std::string(module.path), std::move(message), clamp_u32(line), clamp_u32(column), std::string(code)});
}

void push_located_finding(Findings& findings, std::string_view code, const WebModule& module,
                          const web::SourceLocation& location, std::string message) {
    push_located_finding(findings, code, module, location.line, location.column, std::move(message));
}

void push_offset_finding(Findings& findings, std::string_view code, const WebModule& module, std::uint64_t offset,
                         std::string message) {
    // An offset past the end, npos included, is cut to the text size and lands on the last
    // position.
    const std::string_view text = module.text.substr(0, std::min<std::uint64_t>(offset, module.text.size()));
    const std::size_t last_feed = text.rfind('\n');
    const std::uint64_t line = 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    const std::uint64_t column = last_feed == std::string_view::npos ? text.size() : text.size() - last_feed - 1;
    push_located_finding(findings, code, module, line, column, std::move(message));
}

void push_unplaced_finding(Findings& findings, std::string_view code, std::string_view path, std::string message) {
    // Without a line and column the finding names just a path, which lets it refer to a file that
    // is not a WebModule, such as a JSON configuration.
    findings.push_back({std::string(path), std::move(message), std::nullopt, std::nullopt, std::string(code)});
}

// The most specific value wins: an override for this module's path, then the configured threshold,
// then 0.
std::uint32_t resolve_threshold(const configuration::Configuration& configuration, const ThresholdOverrides& overrides,
                                const WebModule& module, std::string_view threshold) {
    const std::string name(threshold);
    if (auto entry = overrides.find(std::string(module.path)); entry != overrides.end()) {
        // An override entry that lacks this threshold does not end the search; the configured
        // value still applies.
        if (auto value = entry->second.find(name); value != entry->second.end()) return value->second;
    }
    if (auto value = configuration.thresholds.find(name); value != configuration.thresholds.end()) return value->second;
    // With no value set anywhere the limit is 0, so any measure above zero exceeds it.
    return 0;
}

void check_count_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                       std::string_view code, std::string_view threshold, std::uint64_t measure,
                       std::string_view label) {
    // An empty result covers both an unselected code and a measure within its limit, so callers
    // need no test of their own.
    auto limit = exceeded_limit(module, context, code, threshold, measure);
    if (!limit) return;
    push_file_finding(findings, code, module, fmt::format("{} {}; limit is {}", label, measure, *limit));
}

void check_function_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                          const web::WebFunctionFact& function, std::string_view code, std::string_view threshold,
                          std::uint64_t measure, std::string_view label) {
    auto limit = exceeded_limit(module, context, code, threshold, measure);
    if (!limit) return;
    // Placed at the function rather than the file, so several functions over the limit in one
    // module stay apart.
    push_located_finding(
        findings, code, module, function.location,
        fmt::format("{} '{}' has {} {}; limit is {}", function_kind(code), function.name, measure, label, *limit));
}

void check_module_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                        std::string_view code, std::string_view threshold, std::uint64_t measure,
                        std::string_view label_before, std::string_view label_after) {
    auto limit = exceeded_limit(module, context, code, threshold, measure);
    if (!limit) return;
    // The labels surround the number: "module has", 12 and "exports" with a limit of 10 read
    // "module has 12 exports; limit is 10".
    push_file_finding(findings, code, module,
                      fmt::format("{} {} {}; limit is {}", label_before, measure, label_after, *limit));
}

void check_line_limit(const WebModule& module, const WebPolicyContext& context, Findings& findings,
                      std::string_view code, std::string_view threshold, std::uint64_t measure,
                      std::string_view label) {
    auto limit = exceeded_limit(module, context, code, threshold, measure);
    if (!limit) return;
    std::string message = fmt::format("{} {} lines; limit is {}", label, measure, *limit);
    // The variant holds a pointer to the component, so get_if yields a pointer to a pointer; the
    // stored one is dereferenced without a null test.
    if (const auto* component = std::get_if<const web::svelte::SvelteComponent*>(&module.analysis)) {
        for (const web::svelte::SvelteScript& script : (*component)->scripts) {
            // Module-context scripts are passed over. The first instance script takes the finding,
            // and a component without one falls back to the file position below.
            if (script.context != web::svelte::ScriptContext::Instance) continue;
            push_located_finding(findings, code, module, script.location, std::move(message));
            // The message has been moved from by now, so the loop must not go on to another script
            // or reach the push below.
            return;
        }
    }
    push_file_finding(findings, code, module, std::move(message));
}

}  // namespace quorv::web_rules
