/*
 * Reads alias entries out of a Svelte configuration by cutting its text into tokens and matching
 * short token patterns. read_svelte_config_aliases checks the encoding, tokenizes, looks for a
 * `kit: {` that holds `alias:` and passes the index of the alias object's brace to
 * scan_svelte_config_literal, which sorts the entries into literal and dynamic ones.
 * apply_svelte_aliases then writes that result into a WebResolutionConfig. Indexes handed between
 * the steps point into one token vector, so it must stay unchanged until the scan is done.
 */
#include "web_rules/project/svelte_config_aliases.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "support/unicode.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view unterminated_object = "Svelte config contains an unterminated object literal.";

// Bytes from 0x80 up are not word bytes, so a non-ASCII letter outside a literal ends the word and
// reaches byte_token one byte at a time.
bool is_word_byte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '$';
}

bool is_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f'; }

// A byte outside a literal stands for the code point of its value.
std::string byte_token(unsigned char byte) {
    std::string text;
    if (byte < 0x80) {
        text.push_back(static_cast<char>(byte));
    } else {
        // Values from 0x80 to 0xFF take two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 |
        // 0x29 = 0xA9.
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return text;
}

// The index of the "}" closing the "{" at `open`; only braces count.
std::optional<std::size_t> closing_brace(const std::vector<ConfigToken>& tokens, std::size_t open) {
    // The brace at `open` is already counted, so the loop starts behind it. For `{ a { } }` the
    // depth runs 1, 2, 1, 0 and the last index is returned.
    std::size_t depth = 1;
    for (std::size_t at = open + 1; at < tokens.size(); ++at) {
        if (tokens[at].text == "{") {
            ++depth;
        } else if (tokens[at].text == "}" && --depth == 0) {
            return at;
        }
    }
    return std::nullopt;
}

// The first "," at depth 0 in [from, end), brackets of every kind counted.
std::optional<std::size_t> next_top_level_comma(const std::vector<ConfigToken>& tokens, std::size_t from,
                                                std::size_t end) {
    std::size_t depth = 0;
    for (std::size_t at = from; at < end; ++at) {
        const std::string& text = tokens[at].text;
        if (text == "(" || text == "[" || text == "{") {
            ++depth;
        } else if (text == ")" || text == "]" || text == "}") {
            // A closer may come without its opener: a computed key `[name]: 'x'` is skipped from
            // behind its "[". Without the guard the unsigned depth would wrap and hide the comma
            // that ends the entry.
            if (depth > 0) --depth;
        } else if (text == "," && depth == 0) {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_svelte_config_name(const fs::path& path) {
    const std::string name = path.filename().string();
    return name == "svelte.config.cjs" || name == "svelte.config.mjs" || name == "svelte.config.js" ||
           name == "svelte.config.ts";
}

support::Result<std::vector<ConfigToken>> tokenize_svelte_config(std::string_view text, std::string_view display_path) {
    std::vector<ConfigToken> tokens;
    // Each branch moves `at` forward, which ends the loop. The longer forms are tried before the
    // single-byte branch, which would otherwise split `//` or `...` into separate tokens.
    for (std::size_t at = 0; at < text.size();) {
        const char byte = text[at];
        if (is_space(byte)) {
            ++at;
        } else if (text.substr(at, 2) == "//") {
            const std::size_t end = text.find('\n', at);
            // Stops on the line break, which the next round skips as space; a comment on the last
            // line runs to the end of the text.
            at = end == std::string_view::npos ? text.size() : end;
        } else if (text.substr(at, 2) == "/*") {
            const std::size_t close = text.find("*/", at + 2);
            if (close == std::string_view::npos)
                return support::fail(
                    fmt::format("Could not parse Svelte config {}: unterminated block comment.", display_path));
            at = close + 2;
        } else if (byte == '\'' || byte == '"' || byte == '`') {
            ConfigToken token{"", true};
            std::size_t scan = at + 1;
            bool closed = false;
            for (; scan < text.size(); ++scan) {
                if (text[scan] == '\\') {
                    // The byte after a backslash is taken as content, so `\'` adds a quote instead
                    // of ending the literal. A backslash as the last byte carries `scan` past the
                    // end, and the literal is reported as unterminated.
                    if (scan + 1 < text.size()) token.text.push_back(text[scan + 1]);
                    ++scan;
                } else if (text[scan] == byte) {
                    closed = true;
                    break;
                } else {
                    // Only backtick literals substitute, so `${` in plain quotes stays static. An
                    // escaped `\${` does too, as the branch above has already taken its dollar
                    // sign.
                    if (byte == '`' && text.substr(scan, 2) == "${") token.static_string = false;
                    token.text.push_back(text[scan]);
                }
            }
            if (!closed)
                return support::fail(
                    fmt::format("Could not parse Svelte config {}: unterminated string literal.", display_path));
            tokens.push_back(std::move(token));
            at = scan + 1;
        } else if (text.substr(at, 3) == "...") {
            tokens.push_back({"...", false});
            at += 3;
        } else if (is_word_byte(static_cast<unsigned char>(byte))) {
            std::size_t end = at;
            while (end < text.size() && is_word_byte(static_cast<unsigned char>(text[end]))) ++end;
            tokens.push_back({std::string(text.substr(at, end - at)), false});
            at = end;
        } else {
            tokens.push_back({byte_token(static_cast<unsigned char>(byte)), false});
            ++at;
        }
    }
    return tokens;
}

support::Result<SvelteAliasScan> read_svelte_config_aliases(std::string_view contents, std::string_view display_path) {
    if (!support::unicode::is_valid_utf8(contents))
        return support::fail(fmt::format("Could not parse Svelte config {}: source is not valid UTF-8.", display_path));
    auto tokens = tokenize_svelte_config(contents, display_path);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    const std::vector<ConfigToken>& list = *tokens;
    // The size test comes first because `list.size() - 2` would wrap for a list of fewer than two
    // tokens.
    for (std::size_t at = 0; list.size() >= 3 && at < list.size() - 2; ++at) {
        if (list[at].text != "kit" || list[at + 1].text != ":" || list[at + 2].text != "{") continue;
        const auto close = closing_brace(list, at + 2);
        if (!close) return support::fail(std::string(unterminated_object));
        // Counts the tokens strictly between the braces. With "{" at 10 and "}" at 12 that is 1,
        // too few for `alias` and ":", so the search goes on to a later `kit`.
        if (*close - (at + 2) - 1 < 2) continue;
        std::optional<std::size_t> alias;
        for (std::size_t key = at + 3; key + 1 < *close; ++key) {
            if (list[key].text == "alias" && list[key + 1].text == ":") {
                alias = key;
                break;
            }
        }
        if (!alias) continue;
        const std::size_t value = *alias + 2;
        // `value` may be the closing brace itself, as in `alias: }`; like a variable or a call,
        // that is reported as dynamic below.
        if (value < list.size() && list[value].text == "{") return scan_svelte_config_literal(list, value);
        SvelteAliasScan scan;
        scan.has_dynamic = true;
        return scan;
    }
    // A configuration without such an entry is no error: the empty scan changes nothing when
    // applied.
    return SvelteAliasScan{};
}

support::Result<SvelteAliasScan> scan_svelte_config_literal(const std::vector<ConfigToken>& tokens, std::size_t open) {
    const auto close = closing_brace(tokens, open);
    if (!close) return support::fail(std::string(unterminated_object));
    SvelteAliasScan scan;
    std::size_t at = open + 1;
    // Moves to the next entry, or to the closing brace after the last one. In `a: f(1, 2), b: 'x'`
    // the comma inside the call is passed over and `at` lands on `b`.
    auto continue_after_comma = [&](std::size_t from) {
        const auto comma = next_top_level_comma(tokens, from, *close);
        at = comma ? *comma + 1 : *close;
    };
    while (at < *close) {
        const ConfigToken& token = tokens[at];
        if (token.text == ",") {
            ++at;
        } else if (token.text == "...") {
            scan.has_dynamic = true;
            continue_after_comma(at + 1);
        } else if (at + 1 < *close && tokens[at + 1].text == ":") {
            const std::size_t value = at + 2;
            // For `{ a: }` the value index is the closing brace, which is not a static string, so
            // `a` is noted as dynamic.
            if (value < tokens.size() && tokens[value].static_string)
                scan.aliases.emplace_back(token.text, tokens[value].text);
            else
                scan.dynamic_names.push_back(token.text);
            continue_after_comma(value);
        } else {
            // No name followed by ":" is found here, so the doubt is held against the whole object
            // rather than one alias.
            scan.has_dynamic = true;
            continue_after_comma(at + 1);
        }
    }
    return scan;
}

void apply_svelte_aliases(WebResolutionConfig& config, const SvelteAliasScan& scan, const fs::path& target_root,
                          std::string_view config_path) {
    for (const auto& [name, value] : scan.aliases) {
        const fs::path location = normalize_path_lexically(target_root / value);
        const std::string wildcard = name + "/*";
        std::erase_if(config.path_aliases,
                      [&](const PathAlias& alias) { return alias.pattern == name || alias.pattern == wildcard; });
        config.path_aliases.push_back({name, {location}});
        config.path_aliases.push_back({wildcard, {location / "*"}});
    }
    for (const std::string& name : scan.dynamic_names)
        config.dynamic_aliases.push_back({name, std::string(config_path)});
    // Set only when needed, so a path noted earlier is kept.
    if (scan.has_dynamic) config.dynamic_alias_config = std::string(config_path);
}

}  // namespace quorv::web_rules
