/*
 * Checks the rule_exceptions and test_scopes settings and reports only success or the first fault;
 * no parsed value is handed back. An absent setting, passed as null, is accepted. Each exception
 * entry goes through shape, text, rule code, path and symbol checks in turn, with the mode
 * deciding which source files may be named. The record of earlier entries lasts for one parse
 * call, so repeats are found only within the same array.
 */
#include "configuration/rule_exceptions.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "configuration/toml_values.hpp"
#include "configuration/value_checks.hpp"
#include "model/analyzer.hpp"
#include "policy/policy_error.hpp"
#include "policy/rule_codes.hpp"

namespace quorv::configuration {

namespace {

using support::fail;

bool names_source_of(std::string_view path, model::Analyzer analyzer) {
    const model::AnalyzerDescriptor& sources = model::analyzer_descriptor(analyzer);
    // Extensions are matched without their dot, so the character before the match must be one: for
    // py, a.py passes and copy does not. The strict size comparison keeps that index from wrapping
    // below zero.
    const auto has_extension = [path](std::string_view extension) {
        return path.size() > extension.size() && path.ends_with(extension) &&
               path[path.size() - extension.size() - 1] == '.';
    };
    const auto ends_with = [path](std::string_view ending) { return path.ends_with(ending); };
    return std::ranges::any_of(sources.source_extensions, has_extension) ||
           std::ranges::any_of(sources.source_name_suffixes, ends_with) ||
           std::ranges::any_of(model::analyzer_descriptor(analyzer).exception_file_names, ends_with);
}

bool has_mode_ending(std::string_view path, ExceptionMode mode) {
    if (mode.analyzer) return names_source_of(path, *mode.analyzer);
    return std::ranges::any_of(model::analyzer_descriptors, [path](const model::AnalyzerDescriptor& row) {
        return names_source_of(path, row.analyzer);
    });
}

bool has_clean_segments(std::string_view path) {
    if (path.starts_with('/') || path.find('\\') != std::string_view::npos) return false;
    if (path.find_first_of("*?[]") != std::string_view::npos) return false;
    // The piece after the last slash is tested as well, so an empty path, a//b and src/ are all
    // refused. For a//b the second round starts at 2, finds a slash right there and gets an empty
    // segment.
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const auto segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Two rules ignore the mode: QFL107 accepts just the two configuration file names at the top
// level, and QFR707 takes Python files whatever the analyzer. Other rules need an ending that fits
// the mode.
bool is_exception_path(std::string_view rule, std::string_view path, ExceptionMode mode) {
    if (rule == "QFL107") return path == "quorv.toml" || path == "pyproject.toml";
    const bool ending = rule == "QFR707" ? path.ends_with(".py") : has_mode_ending(path, mode);
    return ending && has_clean_segments(path);
}

// Fixed character ranges keep the answer independent of the locale and refuse bytes outside ASCII.
// A digit may follow but not lead: _a1 passes, 1a does not.
bool is_ascii_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return false;
    }
    return true;
}

// Remembers what earlier entries declared, to refuse repeats.
struct SeenExceptions {
    // File-level and symbol entries are recorded apart, so one rule may have both for the same
    // path; only a repeat of the same form is refused.
    std::set<std::pair<std::string, std::string>> files;
    std::set<std::tuple<std::string, std::string, std::string>> symbols;
};

// A null result means that status now holds the failure, so the caller must return it at once. On
// success status is left untouched.
const std::string* required_text(const toml::table& entry, std::string_view key, support::Status& status) {
    const std::string* text = string_value(entry.get(key));
    if (text == nullptr || text->empty()) {
        status = fail(fmt::format("Rule exception {} must be a non-empty string.", key));
        return nullptr;
    }
    return text;
}

// An empty result means symbols are allowed; otherwise the text becomes the subject of the refusal
// message. The QFR707 test comes first, so that rule gets its own label in every mode.
std::string_view file_level_only_label(std::string_view rule, ExceptionMode mode) {
    if (rule == "QFR707") return "Custom-rule coverage";
    if (!mode.analyzer) return "Repository";
    const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(*mode.analyzer);
    return analyzer.file_level_exceptions_only ? analyzer.display_name : std::string_view();
}

support::Status check_exception_entry(const toml::node& node, ExceptionMode mode, SeenExceptions& seen) {
    const auto* entry = node.as_table();
    if (entry == nullptr) return fail("Each rule_exceptions entry must be a table.");
    const bool complete = entry->contains("rule") && entry->contains("path") && entry->contains("reason");
    if (!complete || !check_allowed_keys(*entry, {"rule", "path", "reason", "symbols"}, "")) {
        return fail("Each rule_exceptions entry must define rule, path, and reason, with optional symbols.");
    }
    support::Status status;
    const std::string* rule = required_text(*entry, "rule", status);
    if (rule == nullptr) return status;
    const std::string* path = required_text(*entry, "path", status);
    if (path == nullptr) return status;
    const std::string* reason = required_text(*entry, "reason", status);
    if (reason == nullptr) return status;
    // The earlier check refuses only a missing, non-string or empty value, so blank text needs
    // this separate test.
    if (is_blank(*reason)) return fail("Rule exception reason must be non-empty.");
    if (!policy::is_exact_rule_code(*rule)) {
        return fail(fmt::format("Rule exception must use one exact rule code: {}.", *rule));
    }
    if (!is_exception_path(*rule, *path, mode)) {
        return fail(fmt::format("Rule exception path must be one exact repository-relative POSIX {} source file: {}.",
                                exception_mode_label(mode), *path));
    }
    const toml::node* symbols_value = entry->get("symbols");
    const std::string_view file_level_only = file_level_only_label(*rule, mode);
    // Presence alone is refused here, before the list is read, so even an empty symbols array
    // fails where only file-level exceptions are supported.
    if (symbols_value != nullptr && !file_level_only.empty()) {
        return fail(fmt::format("{} rule exceptions support file-level exceptions only.", file_level_only));
    }
    if (symbols_value == nullptr) {
        if (!seen.files.emplace(*rule, *path).second) {
            return fail(fmt::format("Duplicate file-level rule exception for {} at {}.", *rule, *path));
        }
        return {};
    }
    auto symbols = parse_string_list(symbols_value, "rule_exceptions.symbols");
    if (!symbols) return std::unexpected(symbols.error());
    // An empty list is not treated as an omitted one, which would silently widen the exception to
    // the whole file.
    if (symbols->empty())
        return fail("Rule exception symbols must not be empty; omit symbols for a file-level exception.");
    for (const auto& symbol : *symbols) {
        if (!is_qualified_exception_symbol(symbol)) {
            return fail(fmt::format("Malformed qualified rule exception symbol: {}.", symbol));
        }
        // Each symbol is recorded as it is read, so a repeat is caught both inside one list and
        // across entries with the same rule and path.
        if (!seen.symbols.emplace(*rule, *path, symbol).second) {
            return fail(fmt::format("Duplicate rule exception for {} at {}: {}.", *rule, *path, symbol));
        }
    }
    return {};
}

}  // namespace

std::string_view exception_mode_label(ExceptionMode mode) {
    return mode.analyzer ? model::analyzer_descriptor(*mode.analyzer).display_name : "repository";
}

bool is_qualified_exception_symbol(std::string_view symbol) {
    // Splitting at the first dot is enough to limit the depth: A.b.c gives A and b.c, and the
    // second part fails because a dot is no identifier character.
    const std::size_t dot = symbol.find('.');
    if (dot == std::string_view::npos) return is_ascii_identifier(symbol);
    return is_ascii_identifier(symbol.substr(0, dot)) && is_ascii_identifier(symbol.substr(dot + 1));
}

support::Status parse_rule_exceptions(const toml::node* value, ExceptionMode mode) {
    if (value == nullptr) return {};
    const auto* entries = value->as_array();
    if (entries == nullptr) return fail("Config key rule_exceptions must be an array of tables.");
    SeenExceptions seen;
    for (const auto& entry : *entries) {
        if (auto ok = check_exception_entry(entry, mode, seen); !ok) return ok;
    }
    return {};
}

bool is_test_scope_name(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    // Remembering the last separator refuses doubled ones in the loop and a trailing one at the
    // end: e2e-smoke passes, while a--b, a-_b and a- do not. The first character is already known
    // to be a letter.
    bool previous_separator = false;
    for (char c : name) {
        const bool separator = c == '-' || c == '_';
        const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!separator && !word) return false;
        if (separator && previous_separator) return false;
        previous_separator = separator;
    }
    return !previous_separator;
}

support::Status parse_test_scopes(const toml::node* value) {
    if (value == nullptr) return {};
    auto scopes = parse_string_list(value, "test_scopes");
    if (!scopes) return std::unexpected(scopes.error());
    if (scopes->empty()) return fail("Config key test_scopes must not be empty.");
    // The set holds views into scopes, which must stay alive and unchanged while it is used.
    // Duplicates are looked for before names are checked, so a repeated bad name is reported as a
    // duplicate.
    std::set<std::string_view> seen;
    for (const auto& scope : *scopes) {
        if (!seen.insert(scope).second) return fail("Config key test_scopes must not contain duplicates.");
    }
    for (const auto& scope : *scopes) {
        if (!is_test_scope_name(scope)) {
            return fail(fmt::format("Config key test_scopes must contain single lowercase path segments: {}.",
                                    policy::debug_quoted(scope)));
        }
    }
    return {};
}

}  // namespace quorv::configuration
