#include "check/preparation/skills_note.hpp"

#include <algorithm>

#include "skills/skills_run.hpp"
#include "configuration/custom_rule_selection.hpp"

namespace quorv::check {

namespace {

// A web or Rust target with custom rule sources but no custom code left
// selected: its skill cannot be built without the rule host.
bool lacks_custom_selection(const configuration::Configuration& config) {
    if (config.analyzer == model::Analyzer::Python) return false;
    return configuration::has_custom_rule_sources(config) &&
           !configuration::selects_uncovered_custom_code(config.select, config.ignore);
}

}  // namespace

std::string append_skills_staleness_note(const PreparedCheck& check) {
    if (!check.unrestricted) return {};
    for (const PreparedTarget& target : check.targets) {
        if (lacks_custom_selection(target.configuration)) return {};
    }
    auto note = skills::check_skills_status(check.working_directory, check.target);
    return note ? std::move(*note) : std::string();
}

}  // namespace quorv::check
