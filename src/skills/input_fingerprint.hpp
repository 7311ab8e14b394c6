#pragma once

// The input fingerprint of a skill: the digest of one canonical JSON
// document of everything the generated guidance is rendered from.

#include <map>
#include <string>
#include <vector>

#include "catalogue/rule_list.hpp"
#include "configuration/configuration.hpp"
#include "model/rule_metadata.hpp"
#include "skills/skill_context.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::skills {

// 64 lower-case hexadecimal digits, or the read error of a web input file.
support::Result<std::string> fingerprint_skill_inputs(const SkillContext& context);

// The canonical texts of the rule lists fingerprinted so far, each written
// once: the targets of alike rule settings hold the same lists. Only lists
// without a custom rule, whose source is shown from its own context; valid
// while the contexts it saw live.
class RuleListTexts {
public:
    const std::string& text(const SkillContext& context, const catalogue::RuleList& rules);

private:
    std::map<const catalogue::RuleList*, std::string> written_;
};

// The reads of fingerprint_skill_inputs alone, failing as it fails: what a
// plan checks at once while the digest waits until a skill file asks for it.
support::Status read_skill_input_files(const SkillContext& context);

// The same digest, with the rule-list texts of earlier fingerprints of the run.
support::Result<std::string> fingerprint_skill_inputs(const SkillContext& context, RuleListTexts& rule_lists);

support::json::Object fingerprint_configuration_view(const configuration::Configuration& config);
// The digests of the configured shadcn and OpenAPI files, keyed as configured.
support::Result<support::json::Object> fingerprint_target_dependency(const SkillContext& context);

// Rule documents ordered by code, then slug.
support::json::Array fingerprint_rule_list(const SkillContext& context, const catalogue::RuleList& rules);
support::json::Object rule_fingerprint_document(const SkillContext& context, const model::RuleMetadata& rule);
std::string display_rule_source(const SkillContext& context, const std::string& source);

}  // namespace quorv::skills
