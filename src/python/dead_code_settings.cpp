/*
 * Checks the parsed `dead_code` table and turns it into a config, returning the first error it
 * meets. Control runs from the table to each root entry and on to that entry's two pattern lists.
 * Patterns are compiled only to prove that they are valid; the config keeps their text.
 */
#include "python/dead_code_settings.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/glob.hpp"
#include "support/unicode.hpp"

namespace quorv::python {

namespace {

using support::fail;
using support::json::Value;

bool is_blank(std::string_view text) { return support::unicode::trim_white_space(text).empty(); }

// Lets callers reject unknown keys, so a misspelled setting is an error instead of being silently
// ignored.
bool only_keys(const support::json::Object& object, std::initializer_list<std::string_view> allowed) {
    for (const auto& member : object.members()) {
        if (std::find(allowed.begin(), allowed.end(), member.key) == allowed.end()) return false;
    }
    return true;
}

support::Result<DeadCodeRoot> parse_dead_code_root(const Value& entry) {
    if (!entry.is_object()) return fail("Each dead_code.roots entry must be a table.");
    const auto& object = entry.as_object();
    // Checked before the values, so writing "symbol" for "symbols" is reported as an unknown key
    // and not as a missing list.
    if (!only_keys(object, {"modules", "symbols", "reason"})) {
        return fail("Unknown dead_code.roots key; expected modules, symbols and reason.");
    }
    DeadCodeRoot root;
    // The key is required: a missing one arrives as null and fails the array check in the callee.
    auto modules = parse_dead_code_patterns(object.find("modules"), "dead_code.roots.modules");
    if (!modules) return std::unexpected(modules.error());
    root.modules = std::move(*modules);
    auto symbols = parse_dead_code_patterns(object.find("symbols"), "dead_code.roots.symbols");
    if (!symbols) return std::unexpected(symbols.error());
    root.symbols = std::move(*symbols);
    const Value* reason = object.find("reason");
    if (reason == nullptr || !reason->is_string() || is_blank(reason->as_string())) {
        return fail("dead_code.roots.reason must be a non-empty string.");
    }
    root.reason = reason->as_string();
    return root;
}

}  // namespace

// The compiled glob is dropped; only success or the error text reaches the caller.
support::Status compile_dead_code_pattern(std::string_view pattern) {
    auto glob = support::Glob::compile(pattern, support::GlobOptions{.literal_separator = false});
    if (!glob) return fail(glob.error());
    return {};
}

support::Result<std::vector<std::string>> parse_dead_code_patterns(const Value* value, std::string_view name) {
    if (value == nullptr || !value->is_array()) return fail(fmt::format("{} must be an array of patterns.", name));
    const auto& items = value->as_array();
    // Types are checked in a pass of their own, so a list holding both "a/b" and the number 3 is
    // reported for the number, whichever comes first.
    for (const auto& item : items) {
        if (!item.is_string()) return fail(fmt::format("{} must contain string patterns.", name));
    }
    if (items.empty()) return fail(fmt::format("{} must be a non-empty array of patterns.", name));
    std::vector<std::string> patterns;
    patterns.reserve(items.size());
    for (const auto& item : items) {
        const std::string& pattern = item.as_string();
        // "src/app.py" is refused here although it could be a valid glob, while "src.app.*" goes
        // on to be compiled.
        if (is_blank(pattern) || pattern.find_first_of("/\\") != std::string::npos) {
            return fail(fmt::format("{} must contain dotted module or symbol patterns, not file paths.", name));
        }
        if (auto compiled = compile_dead_code_pattern(pattern); !compiled) {
            return fail(fmt::format("Invalid {} pattern: {}", name, compiled.error()));
        }
        patterns.push_back(pattern);
    }
    return patterns;
}

support::Result<DeadCodeConfig> parse_dead_code_config(const Value* value) {
    DeadCodeConfig config;
    // A missing table and an explicit null both give the defaults: disabled, with no roots.
    if (value == nullptr || value->is_null()) return config;
    if (!value->is_object()) return fail("Config key dead_code must be a table.");
    const auto& object = value->as_object();
    if (!only_keys(object, {"roots", "enabled"})) {
        return fail("Unknown dead_code config key; expected enabled or roots.");
    }
    // Listing roots does not switch the analysis on; without this key `enabled` stays false.
    if (const Value* enabled = object.find("enabled")) {
        if (!enabled->is_bool()) return fail("dead_code.enabled must be a boolean.");
        config.enabled = enabled->as_bool();
    }
    if (const Value* roots = object.find("roots")) {
        if (!roots->is_array()) return fail("dead_code.roots must be an array of tables.");
        // Roots keep their written order and an empty array is accepted, but one bad entry
        // discards the whole config.
        for (const auto& entry : roots->as_array()) {
            auto root = parse_dead_code_root(entry);
            if (!root) return std::unexpected(root.error());
            config.roots.push_back(std::move(*root));
        }
    }
    return config;
}

}  // namespace quorv::python
