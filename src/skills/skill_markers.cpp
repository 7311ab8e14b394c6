/*
 * Builds the marker lines that tie an installed skill text to its owner and inputs, and checks
 * them later. A marker's digest covers the text the marker itself stands in, so both directions
 * use a form with the fingerprint left blank: stamp hashes that form and fills the digest in, and
 * content_fingerprint_matches blanks the digest and hashes again. Both must render the blank
 * marker identically, or installed files would stop matching.
 */
#include "skills/skill_markers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "skills/input_fingerprint.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace {

bool has_line(std::string_view content, std::string_view wanted) {
    const auto lines = content_lines(content);
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

std::size_t count_lines(std::string_view content, std::string_view wanted) {
    const auto lines = content_lines(content);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), wanted));
}

Ownership blank(Ownership ownership) {
    ownership.content_fingerprint.clear();
    return ownership;
}

std::string escape_name(std::string_view name) {
    std::string out;
    support::json::append_string_literal(out, name);
    return out;
}

// Replaces the blank marker of `text` by the marker carrying the digest of
// `text` itself.
support::Result<std::string> stamp(std::string text, const Ownership& ownership, std::string_view missing_error) {
    // This blank line must already be in the text exactly as rendered here. The digest is taken
    // before the replacement, so it covers the blank marker and not itself.
    const std::string blank_line = render_ownership_marker(blank(ownership));
    Ownership final_ownership = ownership;
    final_ownership.content_fingerprint = sha256_hex_digest(text);
    auto stamped = replace_first_occurrence(text, blank_line, render_ownership_marker(final_ownership));
    if (!stamped) return support::fail(std::string(missing_error));
    return std::move(*stamped);
}

}  // namespace

// The views point into content, which must outlive them. Empty content gives no lines, while an
// empty line between two others is kept as an empty view.
std::vector<std::string_view> content_lines(std::string_view content) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = content.size();
        std::string_view line = content.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> replace_first_occurrence(std::string_view haystack, std::string_view needle,
                                                    std::string_view replacement) {
    const std::size_t at = haystack.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(haystack.size() - needle.size() + replacement.size());
    out.append(haystack.substr(0, at));
    out.append(replacement);
    out.append(haystack.substr(at + needle.size()));
    return out;
}

std::optional<Ownership> read_ownership_marker(std::string_view content) {
    std::optional<std::string_view> marker;
    for (std::string_view line : content_lines(content)) {
        if (!line.starts_with(kOwnerMarkerPrefix)) continue;
        // A second owner line makes the ownership ambiguous, so neither is used.
        if (marker) return std::nullopt;
        marker = line;
    }
    if (!marker) return std::nullopt;
    const std::size_t framing = kOwnerMarkerPrefix.size() + kOwnerMarkerSuffix.size();
    // Without the length check, a line whose prefix and suffix overlap could pass, and the
    // subtraction below would wrap to a huge length.
    if (marker->size() < framing || !marker->ends_with(kOwnerMarkerSuffix)) return std::nullopt;
    return read_ownership_json(marker->substr(kOwnerMarkerPrefix.size(), marker->size() - framing));
}

bool has_generated_marker_line(std::string_view content) {
    for (std::string_view line : content_lines(content)) {
        if (line == kGeneratedMarker || line == kLegacyGeneratedMarker) return true;
    }
    return false;
}

bool has_project_skill_marker(std::string_view content) { return has_line(content, kProjectSkillMarker); }

bool content_fingerprint_matches(std::string_view content, const Ownership& ownership) {
    const std::string rendered = render_ownership_marker(ownership);
    // The count ignores a CR at the line end but the digest does not, so a file converted from LF
    // to CRLF can pass here and still fail the comparison.
    if (count_lines(content, rendered) != 1) return false;
    auto blanked = replace_first_occurrence(content, rendered, render_ownership_marker(blank(ownership)));
    return blanked && sha256_hex_digest(*blanked) == ownership.content_fingerprint;
}

// Accepts only schema 1 records; the markers stamped in this file carry schema 2 and are turned
// away.
bool legacy_ownership_matches(std::string_view content, const Ownership& ownership, std::string_view identity) {
    return ownership.schema == 1 && ownership.identity == identity && content_fingerprint_matches(content, ownership);
}

// The NUL between fields keeps their boundaries: without it, identity "ab" with prefix "c" would
// hash like identity "a" with prefix "bc".
std::string fingerprint_skill_owner(const SkillContext& context) {
    std::string text = "2";
    text += '\0';
    text += context.identity;
    text += '\0';
    text += context.project_prefix;
    text += '\0';
    text += context.config_source.string();
    return sha256_hex_digest(text);
}

support::Result<std::string> check_generated_marker(const SkillContext& context, std::string_view rendered) {
    if (auto invalid = support::unicode::first_invalid_utf8(rendered)) {
        std::size_t offset = *invalid;
        // Moves offset past the bad bytes, so its distance from *invalid is their length; reaching
        // the end of the text is reported as a sequence cut short.
        support::unicode::next_code_point(rendered, offset);
        if (offset >= rendered.size())
            return support::fail(fmt::format("incomplete utf-8 byte sequence from index {}", *invalid));
        return support::fail(
            fmt::format("invalid utf-8 sequence of {} bytes from index {}", offset - *invalid, *invalid));
    }
    // Occurrences are counted anywhere, even inside a line, because the replacement below works on
    // substrings and takes the first. A count of exactly one also guarantees that text holds a
    // value.
    std::size_t count = 0;
    for (std::size_t at = rendered.find(kGeneratedMarker); at != std::string_view::npos;
         at = rendered.find(kGeneratedMarker, at + kGeneratedMarker.size()))
        ++count;
    if (count != 1) return support::fail("Generated skill content contains an invalid generated marker.");
    auto input = fingerprint_skill_inputs(context);
    if (!input) return std::unexpected(std::move(input.error()));
    // The content fingerprint, the last field, starts empty so that the inserted line is the blank
    // one stamp looks for.
    const Ownership ownership{2, context.identity, fingerprint_skill_owner(context), std::move(*input), ""};
    std::string inserted(kGeneratedMarker);
    inserted += '\n';
    inserted += render_ownership_marker(ownership);
    auto text = replace_first_occurrence(rendered, kGeneratedMarker, inserted);
    return stamp(std::move(*text), ownership, "Generated skill content contains an invalid generated marker.");
}

// Starts from the context's input fingerprint, so a change there changes this digest too. Files
// enter in the order of skill.files, so reordering them also changes the result.
support::Result<std::string> fingerprint_project_skill_inputs(const SkillContext& context, const ProjectSkill& skill) {
    auto inputs = fingerprint_skill_inputs(context);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    std::string stream = std::move(*inputs);
    stream += '\0';
    stream += skill.name;
    for (const ProjectSkillFile& file : skill.files) {
        stream += '\0';
        stream += path_to_posix_text(file.path);
        stream += '\0';
        // Written in decimal: a mode of octal 0644 enters as 420.
        stream += std::to_string(file.mode);
        stream += '\0';
        stream += file.content;
    }
    return sha256_hex_digest(stream);
}

support::Result<std::string> publish_project_skill_marker(const SkillContext& context, const ProjectSkill& skill) {
    auto source = std::find_if(skill.files.begin(), skill.files.end(),
                               [](const ProjectSkillFile& file) { return is_top_level_skill_file(file.path); });
    if (source == skill.files.end())
        return support::fail(fmt::format("project skill {} has no SKILL.md", escape_name(skill.name)));
    auto input = fingerprint_project_skill_inputs(context, skill);
    if (!input) return std::unexpected(std::move(input.error()));
    const Ownership ownership{2, skill.name, fingerprint_skill_owner(context), std::move(*input), ""};
    std::string text = source->content;
    // The markers are recognised only as whole lines, so the source text must end its last line
    // first. An empty source therefore begins with a blank line.
    if (text.empty() || !text.ends_with('\n')) text += '\n';
    text += kProjectSkillMarker;
    text += '\n';
    text += render_ownership_marker(ownership);
    text += '\n';
    return stamp(std::move(text), ownership, "Could not publish project skill ownership marker.");
}

}  // namespace quorv::skills
