/*
 * Checks the shared `repository_rules` table and lists the top-level keys that stand beside the
 * target tables. The check runs one group of settings after another and returns the first failure,
 * so later problems stay unreported until earlier ones are gone. Only the status leaves this code;
 * the parsed values are not kept.
 */
#include "configuration/repository_rules.hpp"

#include <array>

#include <fmt/format.h>

#include "configuration/rule_exceptions.hpp"
#include "configuration/rule_settings.hpp"
#include "configuration/value_checks.hpp"

namespace quorv::configuration {

namespace {

// The keys accepted in `repository_rules`. A new setting needs an entry here as well as its own
// check below, since the key check runs first.
constexpr std::array<std::string_view, 10> repository_rules_keys{
    "cache",        "ignore",     "rule_exceptions", "rule_ignores", "rule_modules",
    "rule_options", "rule_paths", "select",          "skills",       "warn"};

}  // namespace

std::vector<std::string> top_level_keys_beside_targets(const toml::table& top_level) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : top_level) {
        if (key.str() != "targets" && key.str() != "repository_rules" && key.str() != "dupes") {
            keys.emplace_back(key.str());
        }
    }
    return keys;
}

support::Status parse_repository_rules(const toml::node* value) {
    if (value == nullptr) return {};
    const auto* table = value->as_table();
    if (table == nullptr) return support::fail("Config key repository_rules must be a table.");
    if (auto ok = check_allowed_keys(*table, repository_rules_keys, "repository_rules"); !ok) return ok;
    if (auto ok = check_sub_table_keys(*table, "cache", {"enabled", "require_cacheable"}); !ok) return ok;
    if (auto ok = check_sub_table_keys(*table, "skills", {"name"}); !ok) return ok;
    if (auto ok = parse_cache_settings(*table); !ok) return ok;
    if (auto ok = parse_rule_options(table->get("rule_options"), false); !ok) return ok;
    for (std::string_view name : {"select", "warn", "ignore"}) {
        if (auto ok = parse_rule_selectors(table->get(name), name); !ok) return ok;
    }
    for (std::string_view name : {"rule_paths", "rule_modules"}) {
        // These two lists are optional, so an absent one is skipped before parsing.
        if (const auto* list = table->get(name)) {
            // Only the error is passed on; the parsed list itself is dropped.
            if (auto ok = parse_string_list(list, name); !ok) return std::unexpected(ok.error());
        }
    }
    if (auto ok = parse_rule_exceptions(table->get("rule_exceptions"), repository_exception_mode); !ok) return ok;
    return parse_rule_ignores(table->get("rule_ignores"));
}

}  // namespace quorv::configuration
