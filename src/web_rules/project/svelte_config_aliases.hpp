#pragma once

// The `kit.alias` entries of a SvelteKit configuration, read lexically: the
// configuration is a module, and it is never run. Entries whose value is not
// a string literal are noted so that imports relying on them fail instead of
// being guessed.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"
#include "web_rules/project/typescript_config_paths.hpp"

namespace quorv::web_rules {

struct ConfigToken {
    // A quoted literal's decoded content, without quotes.
    std::string text;
    // A quoted literal without a `${` substitution.
    bool static_string = false;
};

struct SvelteAliasScan {
    std::vector<std::pair<std::string, std::string>> aliases;
    std::vector<std::string> dynamic_names;
    // A spread or shorthand entry, or `alias` not given as an object literal.
    bool has_dynamic = false;
    friend bool operator==(const SvelteAliasScan&, const SvelteAliasScan&) = default;
};

// Whether the file name is one of the four Svelte configuration names.
bool is_svelte_config_name(const std::filesystem::path& path);

support::Result<std::vector<ConfigToken>> tokenize_svelte_config(std::string_view contents,
                                                                 std::string_view display_path);

support::Result<SvelteAliasScan> read_svelte_config_aliases(std::string_view contents, std::string_view display_path);

// From the "{" at `open` that starts the alias object.
support::Result<SvelteAliasScan> scan_svelte_config_literal(const std::vector<ConfigToken>& tokens, std::size_t open);

// Literal aliases become a pattern and a "/*" pattern below the target root,
// replacing any alias of those patterns; the dynamic notes are recorded.
void apply_svelte_aliases(WebResolutionConfig& config, const SvelteAliasScan& scan,
                          const std::filesystem::path& target_root, std::string_view config_path);

}  // namespace quorv::web_rules
