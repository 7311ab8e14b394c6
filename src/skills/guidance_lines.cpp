/*
 * Builds and shapes the texts of Markdown documents: lists of lines are extended, quoted, wrapped
 * in backticks and joined, and a context's configuration path and project name are made ready for
 * display. The helpers keep no state and return new texts, except append_lines, which extends the
 * caller's list. join_document belongs at the end of the work, since it trims and closes the whole
 * text.
 */
#include "skills/guidance_lines.hpp"

#include "repository_io/relative_path.hpp"
#include "skills/ownership_marker.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;

void append_lines(GuidanceLines& lines, const GuidanceLines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

std::string join_document(const GuidanceLines& lines) {
    std::string text = join_texts(lines, "\n");
    // Trailing Unicode white space goes, however many lines it spans.
    std::size_t end = text.size();
    while (end > 0) {
        // Continuation bytes have the form 10xxxxxx, so the inner loop walks back to the lead
        // byte. A final U+00A0, bytes C2 A0, is therefore decoded and removed as one character.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t offset = start;
        const char32_t c = support::unicode::next_code_point(text, offset);
        if (!support::unicode::is_white_space(c)) break;
        end = start;
    }
    text.resize(end);
    // A list that is empty or holds only blank lines ends up as a single LF.
    text += '\n';
    return text;
}

std::string quote_text(std::string_view text) {
    return write_spaced_canonical_json(support::json::Value(std::string(text)));
}

std::vector<std::string> quote_texts_as_json(const std::vector<std::string>& texts) {
    std::vector<std::string> quoted;
    quoted.reserve(texts.size());
    for (const std::string& text : texts) quoted.push_back(quote_text(text));
    return quoted;
}

std::string display_configuration_path(const SkillContext& context) {
    if (auto inside = repository_io::relative_path(context.config_source, context.install_root))
        return path_to_posix_text(*inside);
    if (auto inside = repository_io::relative_path(context.config_source, context.target_root))
        return path_to_posix_text(*inside);
    return path_to_posix_text(context.config_source);
}

std::vector<std::string> backtick_items(const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    items.reserve(texts.size());
    for (const std::string& text : texts) items.push_back("`" + text + "`");
    return items;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
    return support::join(texts, separator);
}

std::string project_name(const SkillContext& context) {
    constexpr std::string_view prefix = "quorv-";
    return context.identity.starts_with(prefix) ? context.identity.substr(prefix.size()) : context.identity;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty()) return text;
    // The search goes on after the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "ba" into "baa".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace quorv::skills
