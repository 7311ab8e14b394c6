/*
 * Holds shape checks for configuration tables: which keys may appear, whether a value is a list of
 * strings, and the types of the flags inside `cache`. check_sub_table_keys and the
 * initializer-list overload both end in the span form of check_allowed_keys, which words the error
 * for unknown keys.
 */
#include "configuration/value_checks.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quorv::configuration {

support::Status check_allowed_keys(const toml::table& table, std::span<const std::string_view> allowed,
                                   std::string_view label) {
    // Unknown keys are collected before failing, so one message names them together. A stray `ttl`
    // in a table labelled `cache` gives "Unknown cache config key(s): ttl."
    std::vector<std::string_view> unknown;
    // The table is already in byte-wise key order.
    for (const auto& [key, value] : table) {
        if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) unknown.push_back(key.str());
    }
    if (unknown.empty()) return {};
    const std::string keys = fmt::format("{}", fmt::join(unknown, ", "));
    if (label.empty()) return support::fail(fmt::format("Unknown config key(s): {}.", keys));
    return support::fail(fmt::format("Unknown {} config key(s): {}.", label, keys));
}

support::Status check_allowed_keys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                                   std::string_view label) {
    // The list's backing array outlives this call, so the span over it stays valid.
    return check_allowed_keys(table, std::span<const std::string_view>(allowed.begin(), allowed.size()), label);
}

support::Result<std::vector<std::string>> parse_string_list(const toml::node* value, std::string_view name) {
    // An absent value is an error here, so a caller with an optional key must test for it first.
    const auto* array = value != nullptr ? value->as_array() : nullptr;
    if (array == nullptr) return support::fail(fmt::format("Config key {} must be a list of strings.", name));
    std::vector<std::string> strings;
    strings.reserve(array->size());
    for (const auto& item : *array) {
        const auto* text = item.as_string();
        if (text == nullptr || text->get().empty()) {
            return support::fail(fmt::format("Config key {} must contain non-empty strings.", name));
        }
        strings.push_back(text->get());
    }
    return strings;
}

support::Status parse_cache_settings(const toml::table& table) {
    // A `cache` that is absent or not a table passes; only the two flags inside are judged.
    const auto* cache = table.get_as<toml::table>("cache");
    if (cache == nullptr) return {};
    for (std::string_view key : {"enabled", "require_cacheable"}) {
        const auto* value = cache->get(key);
        if (value != nullptr && !value->is_boolean()) {
            return support::fail(fmt::format("Config key {}.{} must be a boolean.", "cache", key));
        }
    }
    return {};
}

support::Status check_sub_table_keys(const toml::table& table, std::string_view name,
                                     std::initializer_list<std::string_view> allowed) {
    const auto* value = table.get(name);
    if (value == nullptr) return {};
    const auto* sub_table = value->as_table();
    if (sub_table == nullptr) return support::fail(fmt::format("Config key {} must be a table.", name));
    // `name` serves both as the key looked up and as the label in the message.
    return check_allowed_keys(*sub_table, allowed, name);
}

}  // namespace quorv::configuration
