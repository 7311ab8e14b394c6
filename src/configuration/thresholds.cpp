/*
 * Checks threshold tables and reads their numbers in two separate ways. The parse functions report
 * the first bad entry and store nothing, while read_threshold_values collects the numbers and
 * reports nothing. An override entry goes through the same parse_threshold_table as a plain table,
 * so one rule governs names and ranges in both. Known names come from threshold_defaults alone, so
 * an alias passes the name check only after merge_threshold_values has folded it.
 */
#include "configuration/thresholds.hpp"

#include <limits>

#include <fmt/format.h>

#include "configuration/path_patterns.hpp"
#include "configuration/toml_values.hpp"
#include "configuration/value_checks.hpp"

namespace quorv::configuration {

namespace {

// Held as a signed 64-bit value because TOML integers have that type, so the comparisons below
// never mix signs. The limit is 4294967295; 4294967296 is refused.
constexpr std::int64_t max_threshold = std::numeric_limits<std::uint32_t>::max();

bool is_known_threshold(std::string_view name) {
    for (const auto& row : threshold_defaults) {
        if (row.name == name) return true;
    }
    return false;
}

support::Status check_threshold_entry(std::string_view key, const toml::node& value, std::string_view key_name) {
    if (!is_known_threshold(key)) return support::fail(fmt::format("Unknown threshold key in {}: {}.", key_name, key));
    const auto* integer = value.as_integer();
    if (integer == nullptr) return support::fail(fmt::format("Threshold {} in {} must be an integer.", key, key_name));
    if (integer->get() < 0)
        return support::fail(fmt::format("Threshold {} in {} must be non-negative.", key, key_name));
    if (integer->get() > max_threshold)
        return support::fail(fmt::format("Threshold {} in {} is too large.", key, key_name));
    return {};
}

support::Status check_override_entry(const toml::node& entry) {
    const auto* table = entry.as_table();
    // The key check's own message is dropped: an entry that is no table and one with a stray key
    // both give the sentence below. Missing keys pass here and are caught by the later steps.
    if (table == nullptr || !check_allowed_keys(*table, {"paths", "thresholds", "reason"}, "")) {
        return support::fail("Each threshold_overrides entry must define only paths, thresholds, and reason.");
    }
    auto paths = parse_string_list(table->get("paths"), "threshold_overrides.paths");
    if (!paths) return std::unexpected(paths.error());
    if (paths->empty()) return support::fail("Threshold override paths must not be empty.");
    for (const auto& path : *paths) {
        if (auto ok = validate_path_glob(path, "Threshold override path"); !ok) return ok;
    }
    const auto* reason = string_value(table->get("reason"));
    if (reason == nullptr || is_blank(*reason)) return support::fail("Threshold override reason must be non-empty.");
    // Passing true makes a missing `thresholds` an error too, though with the message about a
    // table of integer thresholds, not the one about an empty table.
    return parse_threshold_table(table->get("thresholds"), "threshold_overrides.thresholds", true);
}

}  // namespace

ThresholdMap default_thresholds() {
    ThresholdMap thresholds;
    for (const auto& row : threshold_defaults) thresholds.emplace(row.name, row.value);
    return thresholds;
}

support::Result<toml::table> merge_threshold_values(toml::table table, std::string_view context) {
    for (const auto& [alias, canonical] : threshold_aliases) {
        const toml::node* alias_value = table.get(alias);
        if (alias_value == nullptr) continue;
        const toml::node* canonical_value = table.get(canonical);
        // Equal values under both names are accepted. With `max_entry_locals = 30`, a `max_locals`
        // of 30 or none at all ends as `max_locals = 30`, while a `max_locals` of 25 fails.
        if (canonical_value != nullptr && !toml_values_equal(*alias_value, *canonical_value)) {
            return support::fail(
                fmt::format("Conflicting threshold values in {}: {} and {}.", context, alias, canonical));
        }
        // The copy has to come before the erase, since `alias_value` points into this same table.
        table.insert_or_assign(canonical, *alias_value);
        table.erase(alias);
    }
    return table;
}

support::Status parse_threshold_table(const toml::node* value, std::string_view key_name, bool require_non_empty) {
    if (value == nullptr && !require_non_empty) return {};
    const auto* table = value != nullptr ? value->as_table() : nullptr;
    if (table == nullptr) {
        return support::fail(fmt::format("Config key {} must be a table of integer thresholds.", key_name));
    }
    if (require_non_empty && table->empty()) {
        return support::fail("Threshold override thresholds must be a non-empty inline table.");
    }
    for (const auto& [key, entry] : *table) {
        if (auto ok = check_threshold_entry(key.str(), entry, key_name); !ok) return ok;
    }
    return {};
}

support::Status parse_threshold_overrides(const toml::node* value) {
    if (value == nullptr) return {};
    const auto* entries = value->as_array();
    if (entries == nullptr) return support::fail("Config key threshold_overrides must be an array of tables.");
    for (const auto& entry : *entries) {
        if (auto ok = check_override_entry(entry); !ok) return ok;
    }
    return {};
}

ThresholdMap read_threshold_values(const toml::node* value) {
    ThresholdMap values;
    const auto* table = value != nullptr ? value->as_table() : nullptr;
    if (table == nullptr) return values;
    for (const auto& [key, entry] : *table) {
        const auto* integer = entry.as_integer();
        // The range test keeps the cast below from wrapping: 4294967296 would otherwise become 0.
        // Names are not compared with the known thresholds here.
        if (integer == nullptr || integer->get() < 0 || integer->get() > max_threshold) continue;
        values.emplace(std::string(key.str()), static_cast<std::uint32_t>(integer->get()));
    }
    return values;
}

}  // namespace quorv::configuration
