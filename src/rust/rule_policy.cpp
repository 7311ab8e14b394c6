/*
 * Turns the rule options of a configuration into one validated RustRulePolicy. The policy starts
 * from the defaults, is moved through read_rust_rule_options once per configured option, and is
 * validated only at the end, so checks that relate two fields see the final values of both. The
 * table rust_rule_options pairs a code and an option with a member pointer, and the type of that
 * pointer picks the reader for the value. Failures are returned as error values, and the first one
 * ends the work.
 */
#include "rust/rule_policy.hpp"

#include <array>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::rust {

namespace {

using support::fail;
using support::Status;

using ListField = std::vector<std::string> RustRulePolicy::*;
using TextField = std::string RustRulePolicy::*;
using CountField = std::uint64_t RustRulePolicy::*;

struct RustRuleOption {
    std::string_view code;
    // Not unique on its own: max_statements sets max_global_statements under QPRSS011 but
    // max_entry_statements under QPRSS001, so a lookup has to compare the code as well.
    std::string_view option;
    // The alternative held also decides what the setting must be: a positive integer for a count,
    // a string list for a list, one non-blank string for a text.
    std::variant<CountField, ListField, TextField> field;
};

// The options the Rust pack declares and the field each one replaces.
const auto rust_rule_options = std::to_array<RustRuleOption>({
    {"QPRSR601", "max_file_lines", &RustRulePolicy::max_file_lines},
    {"QPRSS010", "max_arguments", &RustRulePolicy::max_arguments},
    {"QPRSS011", "max_statements", &RustRulePolicy::max_global_statements},
    {"QPRSS001", "max_statements", &RustRulePolicy::max_entry_statements},
    {"QPRSS002", "max_distinct_calls", &RustRulePolicy::max_distinct_calls},
    {"QPRSS003", "max_locals", &RustRulePolicy::max_locals},
    {"QPRSR301", "max_modules", &RustRulePolicy::max_direct_modules},
    {"QPRSR302", "max_modules", &RustRulePolicy::max_bucket_modules},
    {"QPRSL102", "packages", &RustRulePolicy::raw_parser_packages},
    {"QPRSL102", "remediation", &RustRulePolicy::raw_parser_remediation},
    {"QPRSL102", "restricted_paths", &RustRulePolicy::raw_parser_restricted_paths},
    {"QPRSL301", "forbidden_packages", &RustRulePolicy::forbidden_tooling_packages},
    {"QPRSL304", "crate_names", &RustRulePolicy::repository_crate_names},
    {"QPRSL305", "domain_paths", &RustRulePolicy::domain_paths},
    {"QPRSL305", "role_paths", &RustRulePolicy::role_paths},
    {"QPRSL305", "intentional_layout_paths", &RustRulePolicy::intentional_layout_paths},
});

const auto default_raw_parser_paths = std::to_array<std::string_view>({"rules"});

// Text made only of white space counts as blank, just like empty text. The trimmed form is used
// for this test alone, so entries keep their outer white space and " a" and "a" count as
// different.
bool is_blank(std::string_view text) { return support::unicode::trim_white_space(text).empty(); }

bool any_blank(const std::vector<std::string>& list) {
    for (const auto& entry : list) {
        if (is_blank(entry)) return true;
    }
    return false;
}

// The set holds views into the strings of the list, which works because the list is not changed
// during the scan. For {"a", "b", "a"} the third insert finds its text present and the result is
// true.
bool has_repeats(const std::vector<std::string>& list) {
    std::set<std::string_view> seen;
    for (const auto& entry : list) {
        if (!seen.insert(entry).second) return true;
    }
    return false;
}

Status check_relative_paths(const std::vector<std::string>& paths, std::string_view name) {
    for (const auto& path : paths) {
        if (!is_repository_relative_posix_path(path)) {
            return fail(fmt::format("Rust rule policy {} must be repository-relative POSIX paths: {}", name, path));
        }
    }
    return {};
}

// The order matters for the message, since an empty entry is then reported as empty and not as a
// malformed path. An entry of spaces would even pass the path test, so only the first check
// refuses it.
Status check_structural_list(const std::vector<std::string>& paths, std::string_view name) {
    if (auto ok = validate_policy_list(paths, name); !ok) return ok;
    return check_relative_paths(paths, name);
}

// Needs paths that already passed check_structural_list, because posix_paths_overlap compares
// plain text. A layout path "src" clashes with a domain path "src/core", and also the other way
// round. Domain and role paths are not compared with each other here.
Status check_intentional_layout_overlaps(const RustRulePolicy& policy) {
    const auto& layout = policy.intentional_layout_paths;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // Starting at i + 1 visits each pair once and keeps an entry from being compared with
        // itself, which would count as an overlap.
        for (std::size_t j = i + 1; j < layout.size(); ++j) {
            if (posix_paths_overlap(layout[i], layout[j])) {
                return fail(fmt::format("Rust rule policy intentional layout paths must not overlap: {}", layout[i]));
            }
        }
        for (const auto* structural : {&policy.domain_paths, &policy.role_paths}) {
            for (const auto& path : *structural) {
                if (posix_paths_overlap(layout[i], path)) {
                    return fail(fmt::format(
                        "Rust rule policy intentional layout path overlaps a declared structural path: {}", layout[i]));
                }
            }
        }
    }
    return {};
}

// The option reader already refuses zero, so this catches a policy whose counts were never set:
// the struct starts them at 0.
bool thresholds_positive(const RustRulePolicy& policy) {
    for (std::uint64_t value :
         {policy.max_file_lines, policy.max_arguments, policy.max_global_statements, policy.max_entry_statements,
          policy.max_distinct_calls, policy.max_locals, policy.max_direct_modules, policy.max_bucket_modules}) {
        if (value == 0) return false;
    }
    return true;
}

}  // namespace

// Each count has to be set here, because validation refuses the struct's initial 0. Lists that are
// not assigned stay empty, which validation accepts.
RustRulePolicy default_rust_rule_policy() {
    RustRulePolicy policy;
    policy.raw_parser_remediation = "consume shared fact models instead of parser or AST types";
    policy.raw_parser_restricted_paths.assign(default_raw_parser_paths.begin(), default_raw_parser_paths.end());
    policy.max_file_lines = 2000;
    policy.max_arguments = 10;
    policy.max_global_statements = 70;
    policy.max_entry_statements = 40;
    policy.max_distinct_calls = 20;
    policy.max_locals = 20;
    policy.max_direct_modules = 10;
    policy.max_bucket_modules = 20;
    return policy;
}

support::Result<std::string> read_string_option(const model::SettingValue& value, std::string_view key) {
    const auto* text = value.as_string();
    if (text == nullptr || is_blank(*text)) {
        return fail(fmt::format("Config key {} must be a non-empty string.", key));
    }
    return *text;
}

// Elements go through read_string_option, so one that is blank or no string fails under the key of
// the whole list. An empty array is accepted and gives an empty list, which is how a configuration
// can clear the default restricted path "rules".
support::Result<std::vector<std::string>> read_string_list_option(const model::SettingValue& value,
                                                                  std::string_view key) {
    const auto* array = value.as_array();
    if (array == nullptr) return fail(fmt::format("Config key {} must be a string list.", key));
    std::vector<std::string> items;
    items.reserve(array->size());
    for (const auto& item : *array) {
        auto text = read_string_option(item, key);
        if (!text) return std::unexpected(text.error());
        items.push_back(std::move(*text));
    }
    // Blank elements were refused in the loop, so what this can still find is a repeated entry.
    if (auto ok = validate_policy_list(items, key); !ok) return std::unexpected(ok.error());
    return items;
}

support::Result<std::uint64_t> read_positive_integer_option(const model::SettingValue& value, std::string_view key) {
    const auto* integer = value.as_integer();
    // The sign is tested before the cast below, since -1 cast to std::uint64_t would become
    // 18446744073709551615.
    if (integer == nullptr || *integer <= 0) {
        return fail(fmt::format("Config key {} must be a positive integer.", key));
    }
    return static_cast<std::uint64_t>(*integer);
}

// Works on its own copy of the policy and hands it back only on success. The new value replaces
// the old one entirely, so a configured list is not added to the default list. Rules that span
// several fields are left to validate_rust_rule_policy.
support::Result<RustRulePolicy> read_rust_rule_options(RustRulePolicy policy, std::string_view code,
                                                       std::string_view option, const model::SettingValue& value) {
    const std::string key = fmt::format("rule_options.{}.{}", code, option);
    for (const auto& row : rust_rule_options) {
        if (row.code != code || row.option != option) continue;
        if (const auto* field = std::get_if<CountField>(&row.field)) {
            auto read = read_positive_integer_option(value, key);
            if (!read) return std::unexpected(read.error());
            policy.*(*field) = *read;
        } else if (const auto* field = std::get_if<ListField>(&row.field)) {
            auto read = read_string_list_option(value, key);
            if (!read) return std::unexpected(read.error());
            policy.*(*field) = std::move(*read);
        } else {
            // TextField is the one alternative left, so std::get cannot throw here. A fourth
            // alternative in the variant would need its own branch before this one.
            auto read = read_string_option(value, key);
            if (!read) return std::unexpected(read.error());
            policy.*std::get<TextField>(row.field) = std::move(*read);
        }
        return policy;
    }
    return fail(fmt::format("Rule {} does not declare option {}.", code, option));
}

support::Result<RustRulePolicy> build_rust_rule_policy(const model::RuleOptionSettings* rule_options) {
    RustRulePolicy policy = default_rust_rule_policy();
    if (rule_options != nullptr) {
        // The settings keep keys in byte-wise order, which is the order required.
        for (const auto& [code, value] : *rule_options) {
            if (code.size() < 4 || !code.starts_with("QPRS")) continue;
            const auto* options = value.as_table();
            if (options == nullptr) return fail(fmt::format("Config key rule_options.{} must be a table.", code));
            for (const auto& [option, option_value] : *options) {
                // The policy is moved into the call and must not be read until the result is moved
                // back two lines below. On failure the function returns without touching it again.
                auto next = read_rust_rule_options(std::move(policy), code, option, option_value);
                if (!next) return std::unexpected(next.error());
                policy = std::move(*next);
            }
        }
    }
    // Runs for a null rule_options too, so the defaults have to satisfy the same checks as a
    // configured policy.
    if (auto ok = validate_rust_rule_policy(policy); !ok) return std::unexpected(ok.error());
    return policy;
}

Status validate_policy_list(const std::vector<std::string>& list, std::string_view name) {
    std::set<std::string_view> seen;
    for (const auto& entry : list) {
        if (is_blank(entry)) return fail(fmt::format("Rust rule policy {} must not be empty", name));
        if (!seen.insert(entry).second)
            return fail(fmt::format("Rust rule policy {} contain duplicate {}", name, entry));
    }
    return {};
}

// Accepts only a path already in plain form, as nothing is normalised here. "src/rust" passes,
// while "/src", "./src", "a/../b", "src//a" and "src/" are refused.
bool is_repository_relative_posix_path(std::string_view text) {
    if (text.empty() || text.front() == '/') return false;
    if (text.find('\\') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
    // Refuses a drive prefix, one ASCII letter and a colon, as in "C:" or "c:src". A colon further
    // on is allowed, so "ab:c" passes.
    if (text.size() >= 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
        text[1] == ':') {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        // For "src/" the first pass ends at 3 and sets start to 4, the size of the text. The next
        // search finds nothing, substr(4) is valid and empty, and the empty segment makes the
        // result false.
        const std::size_t end = text.find('/', start);
        const std::string_view segment = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Equal paths overlap, and so do a directory and anything below it. The slash is required right
// after the base, so "src/core" and "src/core/a" overlap but "src/core" and "src/core2" do not. A
// base ending in a slash would miss its children, hence the need for paths checked beforehand.
bool posix_paths_overlap(std::string_view a, std::string_view b) {
    auto beneath = [](std::string_view path, std::string_view base) {
        return path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/';
    };
    return a == b || beneath(a, b) || beneath(b, a);
}

Status validate_rust_rule_policy(const RustRulePolicy& policy) {
    if (any_blank(policy.ownership_roots)) return fail("ownership roots must not be empty");
    if (has_repeats(policy.ownership_roots)) return fail("ownership roots must not contain duplicates");
    if (any_blank(policy.forbidden_tooling_packages)) return fail("forbidden tooling package names must not be empty");
    if (any_blank(policy.raw_parser_packages)) return fail("raw parser package names must not be empty");
    // The remediation is required only when at least one package is named; without packages a
    // blank one is accepted.
    if (!policy.raw_parser_packages.empty() && is_blank(policy.raw_parser_remediation)) {
        return fail("raw parser remediation must not be empty");
    }
    if (auto ok = validate_policy_list(policy.raw_parser_restricted_paths, "raw parser restricted paths"); !ok)
        return ok;
    if (auto ok = check_relative_paths(policy.raw_parser_restricted_paths, "raw parser restricted paths"); !ok)
        return ok;
    return validate_repository_policy(policy);
}

// The shape of the three path lists is checked before their overlaps, because the overlap test
// relies on paths without trailing slashes or dot segments.
Status validate_repository_policy(const RustRulePolicy& policy) {
    if (auto ok = validate_policy_list(policy.repository_crate_names, "repository crate names"); !ok) return ok;
    if (auto ok = check_structural_list(policy.domain_paths, "domain paths"); !ok) return ok;
    if (auto ok = check_structural_list(policy.role_paths, "role paths"); !ok) return ok;
    if (auto ok = check_structural_list(policy.intentional_layout_paths, "intentional layout paths"); !ok) return ok;
    if (auto ok = check_intentional_layout_overlaps(policy); !ok) return ok;
    if (!thresholds_positive(policy)) return fail("Rust rule policy thresholds must be greater than zero");
    return {};
}

}  // namespace quorv::rust
