/*
 * Looks up named sections of Markdown lines in a JSON text linked into the binary, and checks
 * lines of guidance against the rule catalogue. load_compiled_guidance parses the embedded text on
 * first use, keeps the value in a process-wide slot behind a mutex and copies one section out of
 * it. guidance_section makes the same copy from a text the caller passes and touches no shared
 * state. check_guidance_ownership is separate from both: it scans the lines it is given and stops
 * at the first normative one without a valid owner.
 */
#include "skills/guidance_asset.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "support/json.hpp"

// Bytes of the guidance file, generated at build time.
extern const unsigned char quorv_skills_guidance_json[];
extern const std::size_t quorv_skills_guidance_json_size;

namespace quorv::skills {

namespace {

// Matched as plain, case-sensitive substrings. The spaces in " must " and " only " keep them from
// matching inside longer words, while "prefer" also matches "preferred".
constexpr std::array<std::string_view, 11> kNormativePhrases{" must ", " only ",  "Do not ",         "Every ",
                                                             "banned", "belong",  "defines exactly", "precede",
                                                             "prefer", "Promote", "Use up"};

// The parsed asset; a failed parse stores nothing, so a later call tries again.
std::mutex guidance_mutex;
// Read and set under guidance_mutex. The value is const and shared, so a caller can go on reading
// through its own pointer after the lock is released.
std::shared_ptr<const support::json::Value> parsed_guidance;

support::Result<std::shared_ptr<const support::json::Value>> parsed_asset() {
    // Held across the parse, so threads that arrive together wait for one parse instead of each
    // doing their own.
    std::lock_guard lock(guidance_mutex);
    if (parsed_guidance) return parsed_guidance;
    auto value = support::json::parse(embedded_guidance_text());
    if (!value) return support::fail(fmt::format("Invalid compiled skills guidance asset: {}", value.error()));
    parsed_guidance = std::make_shared<const support::json::Value>(std::move(*value));
    return parsed_guidance;
}

// A missing section, one that is not an array and an element that is not a string are all errors.
// An empty array gives an empty list.
support::Result<std::vector<std::string>> copy_section(const support::json::Value& asset, std::string_view name) {
    const support::json::Value* section = asset.find(name);
    if (section == nullptr || !section->is_array())
        return support::fail(fmt::format("Compiled skills guidance has no {} section.", name));
    std::vector<std::string> lines;
    lines.reserve(section->as_array().size());
    for (const support::json::Value& line : section->as_array()) {
        if (!line.is_string())
            return support::fail(fmt::format("Compiled skills guidance {} contains a non-string.", name));
        lines.push_back(line.as_string());
    }
    return lines;
}

bool is_normative(std::string_view line) {
    for (std::string_view phrase : kNormativePhrases) {
        if (line.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

bool is_code_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The maximal runs of ASCII letters and digits that begin with "QF".
std::vector<std::string_view> owner_codes(std::string_view owner) {
    // The views point into the owner text, which must outlive them. "QFT413, QF7 and notes" has
    // four runs, of which QFT413 and QF7 are kept.
    std::vector<std::string_view> codes;
    std::size_t i = 0;
    while (i < owner.size()) {
        if (!is_code_character(owner[i])) {
            ++i;
            continue;
        }
        // The whole run is taken before its start is tested, so "XQF7" does not yield QF7.
        std::size_t end = i;
        while (end < owner.size() && is_code_character(owner[end])) ++end;
        std::string_view run = owner.substr(i, end - i);
        if (run.starts_with("QF")) codes.push_back(run);
        i = end;
    }
    return codes;
}

support::Status check_owned_line(const std::string& line, const catalogue::RuleList& catalogue) {
    constexpr std::string_view kOwnedPrefix = "Enforced by ";
    // The search starts at index 12, just past the prefix. On a shorter line it finds nothing, and
    // the check below returns before substr could be given a start beyond the end.
    const std::size_t colon = line.find(':', kOwnedPrefix.size());
    if (!line.starts_with(kOwnedPrefix) || colon == std::string::npos)
        return support::fail(fmt::format("Unowned normative repository guidance: {}", line));
    const auto codes = owner_codes(std::string_view(line).substr(kOwnedPrefix.size(), colon - kOwnedPrefix.size()));
    if (codes.empty()) return support::fail(fmt::format("Repository guidance has no canonical rule owner: {}", line));
    // One unknown code refuses the line even when the others are known.
    for (std::string_view code : codes) {
        const bool known = std::any_of(catalogue.begin(), catalogue.end(),
                                       [&](const model::RuleMetadata& rule) { return rule.code == code; });
        if (!known) return support::fail(fmt::format("Repository guidance names unknown rule {}: {}", code, line));
    }
    return {};
}

}  // namespace

std::string_view embedded_guidance_text() {
    // The length comes from the size symbol, so the bytes need no terminating zero.
    return {reinterpret_cast<const char*>(quorv_skills_guidance_json), quorv_skills_guidance_json_size};
}

support::Result<std::vector<std::string>> load_compiled_guidance(std::string_view name) {
    auto asset = parsed_asset();
    if (!asset) return std::unexpected(std::move(asset.error()));
    return copy_section(**asset, name);
}

support::Result<std::vector<std::string>> guidance_section(std::string_view asset_text, std::string_view name) {
    auto value = support::json::parse(asset_text);
    if (!value) return support::fail(fmt::format("Invalid compiled skills guidance asset: {}", value.error()));
    return copy_section(*value, name);
}

support::Status check_guidance_ownership(const std::vector<std::string>& lines, const catalogue::RuleList& catalogue) {
    bool inside_code = false;
    for (const std::string& line : lines) {
        // A fence line flips the state and is not checked itself. An indented fence does not start
        // the line, so it leaves the state as it is.
        if (line.starts_with("```")) {
            inside_code = !inside_code;
            continue;
        }
        if (!is_normative(line) || inside_code || line.starts_with("Advisory:")) continue;
        if (auto owned = check_owned_line(line, catalogue); !owned) return owned;
    }
    return {};
}

}  // namespace quorv::skills
