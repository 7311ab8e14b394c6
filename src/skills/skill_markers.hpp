#pragma once

// Stamping skill texts with their markers, and reading and verifying the
// markers of files found on disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skills/ownership_marker.hpp"
#include "skills/project_skills.hpp"
#include "skills/skill_context.hpp"
#include "support/result.hpp"

namespace quorv::skills {

inline constexpr std::string_view kGeneratedMarker = "<!-- generated-by: quorv skills -->";
inline constexpr std::string_view kLegacyGeneratedMarker = "<!-- generated-by: quorv skills update -->";
inline constexpr std::string_view kProjectSkillMarker = "<!-- synchronized-project-skill-by: quorv skills -->";

// The content cut at each LF, one CR dropped from the end of each piece; a
// final LF starts no further line.
std::vector<std::string_view> content_lines(std::string_view content);

// The single ownership-marker line of a content, read back; nothing when
// there is none, several, or one that does not parse.
std::optional<Ownership> read_ownership_marker(std::string_view content);

bool has_generated_marker_line(std::string_view content);
bool has_project_skill_marker(std::string_view content);
// The file is unchanged since this marker was written into it.
bool content_fingerprint_matches(std::string_view content, const Ownership& ownership);
bool legacy_ownership_matches(std::string_view content, const Ownership& ownership, std::string_view identity);

// Digest of the schema, the identity, the project prefix and the canonical
// configuration path: two projects with the same identity and prefix still
// own their skills apart.
std::string fingerprint_skill_owner(const SkillContext& context);

// The rendered SKILL.md with its ownership line after the generated marker.
support::Result<std::string> check_generated_marker(const SkillContext& context, std::string_view rendered);

// The bytes installed as a project skill's SKILL.md.
support::Result<std::string> publish_project_skill_marker(const SkillContext& context, const ProjectSkill& skill);
support::Result<std::string> fingerprint_project_skill_inputs(const SkillContext& context, const ProjectSkill& skill);

std::optional<std::string> replace_first_occurrence(std::string_view haystack, std::string_view needle,
                                                    std::string_view replacement);

}  // namespace quorv::skills
