#pragma once

// Shared pieces of the SKILL.md renderers: a document is an ordered list of
// Markdown lines without line ends, an empty text for a blank line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "skills/skill_context.hpp"

namespace quorv::skills {

using GuidanceLines = std::vector<std::string>;

void append_lines(GuidanceLines& lines, const GuidanceLines& more);

// The lines joined with LF, trailing white space removed, one LF appended.
std::string join_document(const GuidanceLines& lines);

// A text as a JSON string in the spaced canonical form.
std::string quote_text(std::string_view text);
// Every text quoted, in order.
std::vector<std::string> quote_texts_as_json(const std::vector<std::string>& texts);

// The configuration file shown relative to the install root, else to the
// target root, else whole; "/" separators, not quoted.
std::string display_configuration_path(const SkillContext& context);

// "`a`, `b`" style items.
std::vector<std::string> backtick_items(const std::vector<std::string>& texts);

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// The identity without its "quorv-" prefix.
std::string project_name(const SkillContext& context);

// Replaces every occurrence of `from` in `text`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace quorv::skills
