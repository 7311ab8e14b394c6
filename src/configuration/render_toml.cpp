/*
 * Turns target blocks into TOML text, appending block after block to one string in a fixed key
 * order. Single strings and lists are escaped by different rules: toml_quoted_string works on code
 * points and escapes invisible characters, while toml_string_array works on bytes and leaves
 * non-ASCII text as it is. A failure while writing threshold aliases ends the rendering, and the
 * text built so far is dropped.
 */
#include "configuration/render_toml.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "configuration/thresholds.hpp"
#include "model/analyzer.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace {

// Characters a reader could not see or that TOML refuses raw: controls,
// format characters, separators other than the space, private-use,
// surrogate and unassigned code points.
bool needs_unicode_escape(char32_t c) {
    if (c < 0x20 || c == 0x7f) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        case U_SPACE_SEPARATOR: return c != U' ';
        default: return false;
    }
}

void append_unicode_escape(std::string& out, char32_t c) {
    if (c <= 0xffff)
        out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
    else
        out += fmt::format("\\U{:08x}", static_cast<std::uint32_t>(c));
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        // char may be signed, and then a UTF-8 byte such as 0xC3 would be negative and pass the `<
        // 0x20` test. As unsigned it reaches the last branch and is copied unchanged.
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7f)
                    append_unicode_escape(out, byte);
                else
                    out += ch;
        }
    }
    out += '"';
}

// Writes each alias with the default value of its canonical threshold; the block supplies only its
// name. An alias whose canonical name has no default row is an error, not a skipped line.
support::Status append_threshold_aliases(std::string& out, const TargetBlock& block) {
    out += fmt::format("[targets.{}.thresholds]\n", block.name);
    for (const ThresholdAlias& alias : threshold_aliases) {
        auto row = std::find_if(threshold_defaults.begin(), threshold_defaults.end(),
                                [&](const ThresholdDefault& entry) { return entry.name == alias.canonical; });
        if (row == threshold_defaults.end())
            return support::fail(fmt::format("Missing default threshold {}.", alias.canonical));
        out += fmt::format("{} = {}\n", alias.alias, row->value);
    }
    return {};
}

support::Status append_block(std::string& out, const TargetBlock& block) {
    out += fmt::format("[targets.{}]\n", block.name);
    out += fmt::format("analyzer = {}\n", toml_quoted_string(model::analyzer_name(block.analyzer)));
    out += fmt::format("root = {}\n", toml_quoted_string(block.root));
    out += fmt::format("roots = {}\n", toml_string_array(block.roots));
    out += fmt::format("tests = {}\n", toml_string_array(block.tests));
    out += fmt::format("tooling = {}\n", toml_string_array(block.tooling));
    const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(block.analyzer);
    if (analyzer.chooses_test_layout)
        out += fmt::format("test_layout = {}\n", toml_quoted_string(test_layout_name(block.test_layout)));
    out += fmt::format("rule_packs = {}\n", toml_string_array(block.rule_packs));
    out += fmt::format("select = {}\n", toml_string_array(block.select));
    const bool sveltekit =
        std::find(block.rule_packs.begin(), block.rule_packs.end(), "sveltekit") != block.rule_packs.end();
    // The thresholds header must come after the block's own keys, because in TOML any key below it
    // would belong to the thresholds table.
    if (analyzer.components && sveltekit) return append_threshold_aliases(out, block);
    return {};
}

}  // namespace

std::string toml_quoted_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = support::unicode::next_code_point(text, offset);
        // The decoder moves `offset` past the bytes it read. U+FFFD can stand for invalid input or
        // be a real character in the text; only the real one has the bytes EF BF BD, so comparing
        // the bytes tells them apart.
        if (c == 0xfffd && text.substr(start, offset - start) != "\xef\xbf\xbd") {
            // Invalid bytes stay as they are, so the TOML check refuses them
            // instead of a silently different value being written.
            out += text.substr(start, offset - start);
            continue;
        }
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            default:
                if (needs_unicode_escape(c))
                    append_unicode_escape(out, c);
                else
                    support::unicode::append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string toml_string_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, items[i]);
    }
    out += ']';
    return out;
}

support::Result<std::string> render_configuration_toml(const std::vector<TargetBlock>& blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A block ends with a line feed, so one more makes the empty line.
        if (i > 0) out += '\n';
        if (auto appended = append_block(out, blocks[i]); !appended) return std::unexpected(appended.error());
    }
    return out;
}

}  // namespace quorv::configuration
