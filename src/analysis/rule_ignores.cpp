/*
 * Drops the faults that a configured ignore covers. A fault's path is first cut down to the
 * target's frame, then an ignore applies when one of its selectors and one of its globs both
 * match.
 */
#include "analysis/rule_ignores.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "support/path_pattern.hpp"

namespace quorv::analysis {
namespace {

// With prefix "web", "web/a" becomes "a" and "web" becomes empty text. "website/a" gives no value,
// because a slash must follow the prefix.
std::optional<std::string_view> target_relative(std::string_view path, std::string_view prefix) {
    if (prefix.empty()) return path;
    if (path == prefix) return std::string_view();
    if (path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/')
        return path.substr(prefix.size() + 1);
    return std::nullopt;
}

// Selectors match as prefixes of the fault's code, so a short one covers a whole family.
bool covers(const configuration::RuleIgnore& ignore, const model::Fault& fault, std::string_view path) {
    const bool rule = std::any_of(ignore.rules.begin(), ignore.rules.end(),
                                  [&](const std::string& selector) { return fault.code.starts_with(selector); });
    return rule && std::any_of(ignore.paths.begin(), ignore.paths.end(),
                               [&](const std::string& glob) { return support::path_matches_glob(path, glob); });
}

}  // namespace

std::vector<model::Fault> apply_rule_ignores(std::vector<model::Fault> faults, std::string_view target_prefix,
                                             std::span<const configuration::RuleIgnore> ignores) {
    if (ignores.empty()) return faults;
    std::erase_if(faults, [&](const model::Fault& fault) {
        auto path = target_relative(fault.path, target_prefix);
        // No value means the fault lies outside the target, so it is kept.
        if (!path) return false;
        return std::any_of(ignores.begin(), ignores.end(),
                           [&](const configuration::RuleIgnore& ignore) { return covers(ignore, fault, *path); });
    });
    return faults;
}

}  // namespace quorv::analysis
