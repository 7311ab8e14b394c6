/*
 * Turns the TOML `dupes` table into settings, stopping at the first problem with a message that
 * names the offending key. Unknown keys are refused first, then `exclude`, `allowlist` and
 * `contract_exemptions` are read in that order. For the last two, the shape of the whole array is
 * checked before any entry is interpreted, which lets the readers treat entries as tables without
 * testing again. Path globs share one parser and contract classes another. An entry's reason is
 * required but is not kept in the settings.
 */
#include "configuration/dupes_settings_reading.hpp"

#include <fmt/format.h>

#include "configuration/toml_values.hpp"
#include "configuration/value_checks.hpp"
#include "support/path_pattern.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace {

using support::fail;

constexpr std::string_view contract_class_form = "'relative/path.py:ClassName'";

// ASCII is decided by explicit ranges; only code points from 0x80 up are looked up as Unicode
// letters.
bool is_identifier_start(char32_t c) {
    if (c < 0x80) return c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return support::unicode::is_alphabetic(c);
}

bool is_identifier_continue(char32_t c) {
    if (c < 0x80) return is_identifier_start(c) || (c >= U'0' && c <= U'9');
    return support::unicode::is_alphabetic(c) || support::unicode::is_numeric(c);
}

bool is_class_identifier(std::string_view name) {
    if (name.empty()) return false;
    std::size_t offset = 0;
    // `next_code_point` advances `offset`, so the first character meets the narrower start set and
    // the loop resumes after it: `_Base2` passes, `2Base` does not.
    if (!is_identifier_start(support::unicode::next_code_point(name, offset))) return false;
    while (offset < name.size()) {
        if (!is_identifier_continue(support::unicode::next_code_point(name, offset))) return false;
    }
    return true;
}

bool is_contract_path(std::string_view path) {
    if (path.starts_with('/') || path.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        // The last piece is tested before the loop ends, so `a//b.py`, `./a.py`, `../a.py` and
        // `a/` are all refused.
        const std::size_t slash = path.find('/', start);
        const auto piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return path.size() > 2 && path.ends_with(".py");
}

// Counts from 1 for the reader: index 0 of `allowlist` becomes `dupes.allowlist entry 1`.
std::string entry_name(std::string_view key, std::size_t index) {
    return fmt::format("dupes.{} entry {}", key, index + 1);
}

// Every entry must be a table holding only `allowed` keys, before any value
// is read.
support::Result<const toml::array*> check_entry_shapes(const toml::table& dupes, std::string_view key,
                                                       std::initializer_list<std::string_view> allowed) {
    // The looked-up node is dereferenced unchecked, so the key must exist; `parse_dupes_settings`
    // ensures it with `contains` before calling a reader.
    const auto* entries = dupes.get(key)->as_array();
    if (entries == nullptr) return fail(fmt::format("Config key {}.{} must be an array of tables.", "dupes", key));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto* entry = (*entries)[i].as_table();
        if (entry == nullptr) return fail(fmt::format("Config key {} must be a table.", entry_name(key, i)));
        if (auto ok = check_allowed_keys(*entry, allowed, entry_name(key, i)); !ok) return std::unexpected(ok.error());
    }
    // The returned pointer refers into `dupes` and is valid only as long as that table lives.
    return entries;
}

support::Status read_allowlist(const toml::table& dupes, DupesSettings& settings) {
    auto entries = check_entry_shapes(dupes, "allowlist", {"paths", "reason"});
    if (!entries) return std::unexpected(entries.error());
    for (std::size_t i = 0; i < (*entries)->size(); ++i) {
        const auto& entry = *(**entries)[i].as_table();
        const std::string name = entry_name("allowlist", i);
        // The reason is checked before the paths here but last in `parse_contract_entry`, so an
        // entry lacking both gets a different message in each list.
        if (auto ok = require_non_empty_entry_string(entry, name); !ok) return ok;
        auto paths = parse_glob_list_entry(entry, name);
        if (!paths) return std::unexpected(paths.error());
        settings.allowlist.push_back(std::move(*paths));
    }
    return {};
}

support::Status read_contract_exemptions(const toml::table& dupes, DupesSettings& settings) {
    auto entries =
        check_entry_shapes(dupes, "contract_exemptions", {"contract", "forbidden_owners", "paths", "reason"});
    if (!entries) return std::unexpected(entries.error());
    for (std::size_t i = 0; i < (*entries)->size(); ++i) {
        auto exemption = parse_contract_entry(*(**entries)[i].as_table(), entry_name("contract_exemptions", i));
        if (!exemption) return std::unexpected(exemption.error());
        settings.contract_exemptions.push_back(std::move(*exemption));
    }
    return {};
}

}  // namespace

support::Result<std::vector<std::string>> parse_glob_list(const toml::node& value, std::string_view key_name) {
    // A value that is no array, an item that is no string and a blank item all share this message.
    const auto invalid = [&] {
        return fail(fmt::format("Config key {} must be a list of non-empty path glob strings.", key_name));
    };
    const auto* array = value.as_array();
    if (array == nullptr) return invalid();
    std::vector<std::string> globs;
    globs.reserve(array->size());
    for (const auto& item : *array) {
        const std::string* text = string_value(&item);
        if (text == nullptr) return invalid();
        const auto trimmed = support::unicode::trim_white_space(*text);
        if (trimmed.empty()) return invalid();
        globs.emplace_back(trimmed);
    }
    // Compiling serves only to reject bad patterns early; the compiled form is dropped and the
    // trimmed strings are returned.
    if (auto compiled = support::compile_path_globs(globs); !compiled) {
        return fail(fmt::format("Config key {}: {}", key_name, compiled.error()));
    }
    return globs;
}

support::Result<std::vector<std::string>> parse_glob_list_entry(const toml::table& entry, std::string_view entry_name) {
    std::vector<std::string> globs;
    if (const auto* paths = entry.get("paths")) {
        auto parsed = parse_glob_list(*paths, fmt::format("{} paths", entry_name));
        if (!parsed) return parsed;
        globs = std::move(*parsed);
    }
    // A missing `paths` key leaves the list empty and fails here, unlike `dupes.exclude`, which
    // may be left out.
    if (globs.empty()) {
        return fail(fmt::format("Config key {} needs a non-empty {} list of path globs.", entry_name, "paths"));
    }
    return globs;
}

support::Status require_non_empty_entry_string(const toml::table& entry, std::string_view entry_name) {
    const std::string* reason = string_value(entry.get("reason"));
    if (reason == nullptr || is_blank(*reason)) {
        return fail(fmt::format("Config key {} needs a non-empty {}.", entry_name, "reason"));
    }
    return {};
}

support::Result<ContractClass> parse_contract_class(const toml::node* value, std::string_view key_name) {
    const std::string* text = string_value(value);
    // Splits at the first colon, so a further colon lands in the class name and is refused there:
    // `a.py:B:C` yields class `B:C`, which is no identifier.
    const std::size_t colon = text != nullptr ? text->find(':') : std::string::npos;
    // A value that is no string and a string without a colon both arrive as npos, and every
    // failure falls through to the one message below.
    if (colon != std::string::npos) {
        ContractClass contract{text->substr(0, colon), text->substr(colon + 1)};
        if (is_class_identifier(contract.class_name) && is_contract_path(contract.path)) return contract;
    }
    return fail(fmt::format("Config key {} must be {}.", key_name, contract_class_form));
}

support::Result<ContractExemption> parse_contract_entry(const toml::table& entry, std::string_view entry_name) {
    ContractExemption exemption;
    auto contract = parse_contract_class(entry.get("contract"), fmt::format("{} contract", entry_name));
    if (!contract) return std::unexpected(contract.error());
    exemption.contract = std::move(*contract);
    // Optional: without the key the list stays empty. When it is present, one bad owner rejects
    // the whole entry, and the message names the list rather than the owner's position.
    if (const auto* owners = entry.get("forbidden_owners")) {
        const std::string key_name = fmt::format("{} forbidden_owners", entry_name);
        const auto* array = owners->as_array();
        if (array == nullptr) {
            return fail(fmt::format("Config key {} must be a list of {} strings.", key_name, contract_class_form));
        }
        for (const auto& owner : *array) {
            auto parsed = parse_contract_class(&owner, key_name);
            if (!parsed) return std::unexpected(parsed.error());
            exemption.forbidden_owners.push_back(std::move(*parsed));
        }
    }
    auto paths = parse_glob_list_entry(entry, entry_name);
    if (!paths) return std::unexpected(paths.error());
    exemption.paths = std::move(*paths);
    if (auto ok = require_non_empty_entry_string(entry, entry_name); !ok) return std::unexpected(ok.error());
    return exemption;
}

support::Result<DupesSettings> parse_dupes_settings(const toml::node* value) {
    DupesSettings settings;
    if (value == nullptr) return settings;
    const auto* dupes = value->as_table();
    if (dupes == nullptr) return fail(fmt::format("Config key {} must be a table.", "dupes"));
    // Refusing unknown keys makes a misspelling such as `excludes` an error instead of a setting
    // that quietly has no effect.
    if (auto ok = check_allowed_keys(*dupes, {"exclude", "allowlist", "contract_exemptions"}, "dupes"); !ok) {
        return std::unexpected(ok.error());
    }
    if (const auto* exclude = dupes->get("exclude")) {
        auto globs = parse_glob_list(*exclude, "dupes.exclude");
        if (!globs) return std::unexpected(globs.error());
        settings.exclude = std::move(*globs);
    }
    if (dupes->contains("allowlist")) {
        if (auto ok = read_allowlist(*dupes, settings); !ok) return std::unexpected(ok.error());
    }
    if (dupes->contains("contract_exemptions")) {
        if (auto ok = read_contract_exemptions(*dupes, settings); !ok) return std::unexpected(ok.error());
    }
    return settings;
}

}  // namespace quorv::configuration
