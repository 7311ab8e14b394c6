/*
 * Checks the rule settings of a configuration against the rule catalogue, the selector syntax and
 * the Rust policy builder. The parse functions return only a status, treat a null node as an
 * absent setting and stop at the first fault. The two read functions return values instead:
 * dead-code settings go through JSON to the Python parser, while the repository check settings are
 * picked from a table that has to be checked beforehand, because wrong types there go unreported.
 */
#include "configuration/rule_settings.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/rule_option_values.hpp"
#include "configuration/path_patterns.hpp"
#include "configuration/toml_values.hpp"
#include "configuration/value_checks.hpp"
#include "policy/rule_codes.hpp"
#include "rust/rule_policy.hpp"

namespace quorv::configuration {

namespace {

using support::fail;

bool is_known_pack(std::string_view name) {
    return std::find(known_rule_packs.begin(), known_rule_packs.end(), name) != known_rule_packs.end();
}

// An option value of the kind the catalogue declares for it.
support::Status check_option_value(std::string_view code, const model::RuleOptionMetadata& option,
                                   const toml::node& value) {
    const std::string key = fmt::format("rule_options.{}.{}", code, option.name);
    // String lists take their own route, so their errors come from the shared list parser. Values
    // of other kinds must both deserialise and fit the declared kind; failing either gives the
    // same message below.
    if (option.kind == "string_list") {
        auto list = parse_string_list(&value, key);
        if (!list) return std::unexpected(list.error());
        return {};
    }
    auto read = catalogue::deserialize_rule_option_value(setting_value_of(value));
    if (read && catalogue::option_value_fits_kind(*read, option.kind)) return {};
    // Works on a copy because the underscores are replaced only for the message: a kind spelled
    // a_b is shown as a b.
    std::string kind = option.kind;
    std::replace(kind.begin(), kind.end(), '_', ' ');
    return fail(fmt::format("Config key {} must be a {}.", key, kind));
}

// Every configured option is one the rule declares, with a value of its kind.
support::Status check_declared_options(const model::RuleMetadata& rule, const toml::table& options) {
    for (const auto& [key, value] : options) {
        const auto declared = std::ranges::find(rule.options, key.str(), &model::RuleOptionMetadata::name);
        if (declared == rule.options.end()) {
            return fail(fmt::format("Rule {} does not declare option {}.", rule.code, key.str()));
        }
        if (auto ok = check_option_value(rule.code, *declared, value); !ok) return ok;
    }
    return {};
}

// A catalogue failure stays an error, while a code the catalogue lacks or lists under another pack
// gives false, so the caller can tell the two apart.
support::Result<bool> is_rust_pack_rule(std::string_view code) {
    auto rule = catalogue::find_catalogue_rule(code);
    if (!rule) return std::unexpected(rule.error());
    return *rule != nullptr && (*rule)->pack == "rust";
}

support::Status check_rule_options_code(std::string_view code, const toml::table& options, bool is_rust) {
    if (code.empty()) {
        return fail(is_rust ? fmt::format("Rule options for {} are not supported by the Rust analyzer.", code)
                            : fmt::format("Unknown native rule options code: {}.", code));
    }
    // This test precedes the split by analyzer, so codes starting with X pass for both kinds of
    // target, and their options are not examined here.
    if (code.starts_with('X')) return {};
    const bool rust_code = code.starts_with("QPRS");
    if (is_rust) {
        if (!rust_code) return fail(fmt::format("Rule options for {} are not supported by the Rust analyzer.", code));
        // The prefix alone is not enough: the code must also be in the catalogue's rust pack. Only
        // the code is checked on this branch; the option values have already gone to the policy
        // builder in parse_rule_options.
        auto known = is_rust_pack_rule(code);
        if (!known) return std::unexpected(known.error());
        if (!*known) return fail(fmt::format("Unknown native rule options code: {}.", code));
        return {};
    }
    if (rust_code) return fail(fmt::format("Rule options for {} are supported only by the Rust analyzer.", code));
    auto rule = catalogue::find_catalogue_rule(code);
    if (!rule) return std::unexpected(rule.error());
    // A rule that declares no options gets the same message as an unknown code, since there is
    // nothing that could be set for it.
    if (*rule == nullptr || (*rule)->options.empty()) {
        return fail(fmt::format("Unknown native rule options code: {}.", code));
    }
    return check_declared_options(**rule, options);
}

support::Status check_rule_ignore_entry(const toml::node& node) {
    const auto* entry = node.as_table();
    // Three entries together with the three named keys leave no room for a fourth, so extra keys
    // need no search. The null test must come first because the rest dereferences entry.
    const bool exact_keys = entry != nullptr && entry->size() == 3 && entry->contains("rules") &&
                            entry->contains("paths") && entry->contains("reason");
    if (!exact_keys) return fail("Each rule_ignores entry must define only rules, paths, and reason.");
    auto rules = parse_string_list(entry->get("rules"), "rule_ignores.rules");
    if (!rules) return std::unexpected(rules.error());
    if (rules->empty()) return fail("Rule ignore selectors must not be empty.");
    for (const auto& selector : *rules) {
        if (!policy::rule_selector_is_valid(selector)) {
            return fail(fmt::format("Config key rule_ignores.rules contains invalid selector {}.", selector));
        }
    }
    auto paths = parse_string_list(entry->get("paths"), "rule_ignores.paths");
    if (!paths) return std::unexpected(paths.error());
    if (paths->empty()) return fail("Rule ignore paths must not be empty.");
    for (const auto& path : *paths) {
        if (auto ok = validate_path_glob(path, "Rule ignore path"); !ok) return ok;
    }
    const auto* reason = string_value(entry->get("reason"));
    if (reason == nullptr || is_blank(*reason)) return fail("Rule ignore reason must be non-empty.");
    return {};
}

}  // namespace

support::Status parse_rule_packs(const toml::node* value) {
    if (value == nullptr) return {};
    auto packs = parse_string_list(value, "rule_packs");
    if (!packs) return std::unexpected(packs.error());
    // Views into packs avoid copying the names; the list must outlive this set and stay unchanged.
    std::set<std::string_view> seen;
    for (const auto& pack : *packs) {
        if (!is_known_pack(pack)) return fail(fmt::format("Unknown native rule pack: {}.", pack));
        if (!seen.insert(pack).second) return fail("Config key rule_packs must not contain duplicates.");
    }
    return {};
}

support::Status parse_rule_options(const toml::node* value, bool is_rust) {
    if (value == nullptr) return {};
    const auto* table = value->as_table();
    if (table == nullptr) return fail("Config key rule_options must be a table.");
    // Every value is shown to be a table before anything else is done, because the last loop
    // dereferences as_table() without testing it.
    for (const auto& [code, options] : *table) {
        if (!options.is_table()) return fail("Config key rule_options must contain rule-code tables.");
    }
    const model::RuleOptionSettings settings = setting_table_of(*table);
    // The whole table is tried against the Rust policy builder whatever is_rust says, and only its
    // error is used; the policy itself is dropped. This comes before the code checks, so a fault
    // found there is reported ahead of an unknown or misplaced code.
    if (auto policy = rust::build_rust_rule_policy(&settings); !policy) return std::unexpected(policy.error());
    for (const auto& [code, options] : *table) {
        if (auto ok = check_rule_options_code(code.str(), *options.as_table(), is_rust); !ok) return ok;
    }
    return {};
}

support::Status parse_rule_selectors(const toml::node* value, std::string_view name) {
    if (value == nullptr) return {};
    auto selectors = parse_string_list(value, name);
    if (!selectors) return std::unexpected(selectors.error());
    // Repeated selectors are not looked for here, unlike repeated names in rule_packs.
    for (const auto& selector : *selectors) {
        if (!policy::rule_selector_is_valid(selector)) {
            return fail(fmt::format("Config key {} contains invalid selector {}.", name, selector));
        }
    }
    return {};
}

support::Status parse_rule_ignores(const toml::node* value) {
    if (value == nullptr) return {};
    const auto* entries = value->as_array();
    if (entries == nullptr) return fail("Config key rule_ignores must be an array of tables.");
    for (const auto& entry : *entries) {
        if (auto ok = check_rule_ignore_entry(entry); !ok) return ok;
    }
    return {};
}

support::Result<DeadCodeConfig> read_dead_code_settings(const toml::node* value) {
    // An absent setting still goes to the parser, as null, so what it means is settled there and
    // not here.
    if (value == nullptr) return python::parse_dead_code_config(nullptr);
    auto json = toml_to_json(*value);
    // A failed conversion is reported under the key name, since the converter's own message is
    // only the tail of the text.
    if (!json) return fail(fmt::format("Config key dead_code: {}", json.error()));
    return python::parse_dead_code_config(&*json);
}

std::optional<RepositoryCheckSettings> read_repository_check_settings(const toml::table& top_level) {
    const auto* rules = top_level.get_as<toml::table>("repository_rules");
    if (rules == nullptr) return std::nullopt;
    RepositoryCheckSettings settings;
    settings.rule_paths = strings_of_array(rules->get("rule_paths"));
    settings.rule_modules = strings_of_array(rules->get("rule_modules"));
    settings.select = strings_of_array(rules->get("select"));
    settings.warn = strings_of_array(rules->get("warn"));
    settings.ignore = strings_of_array(rules->get("ignore"));
    if (const auto* cache = rules->get_as<toml::table>("cache")) {
        // The default of cache_enabled survives unless a real boolean is found; a missing or
        // wrongly typed cache table or flag is passed over alike.
        if (const auto* enabled = cache->get_as<bool>("enabled")) settings.cache_enabled = enabled->get();
    }
    if (const auto* options = rules->get_as<toml::table>("rule_options")) {
        for (const auto& [code, value] : *options) {
            // One code starting with X settles the flag, so the search can stop. The option values
            // themselves are not copied into the settings.
            if (code.str().starts_with('X')) {
                settings.has_custom_rule_options = true;
                break;
            }
        }
    }
    return settings;
}

}  // namespace quorv::configuration
