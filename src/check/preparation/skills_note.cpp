/*
 * Works out a check's note on stale installed skills, either on a worker or on the spot. A
 * SkillsNoteTask starts the status check in its constructor and hands the note over in take().
 * Without a task, take_skills_note runs the check on the calling thread, once shows_skills_note
 * has allowed it. A status check that returns a failure ends as an empty note either way.
 */
#include "check/preparation/skills_note.hpp"

#include <algorithm>
#include <vector>

#include "configuration/custom_rule_selection.hpp"
#include "model/analyzer.hpp"
#include "skills/skills_run.hpp"

namespace quorv::check {

namespace {

// A web or Rust target with custom rule sources but no custom code left
// selected: its skill cannot be built without the rule host.
bool lacks_custom_selection(const configuration::Configuration& config) {
    if (model::analyzer_descriptor(config.analyzer).engine_custom_rules) return false;
    return configuration::has_custom_rule_sources(config) &&
           !configuration::selects_uncovered_custom_code(config.select, config.ignore);
}

std::string status_note(const std::filesystem::path& working_directory, const std::optional<std::string>& target) {
    auto note = skills::check_skills_status(working_directory, target);
    return note ? std::move(*note) : std::string();
}

}  // namespace

// With no configurations nothing can object, so the answer is `unrestricted` itself.
bool shows_skills_note(bool unrestricted, std::span<const configuration::Configuration* const> configurations) {
    return unrestricted &&
           std::none_of(configurations.begin(), configurations.end(),
                        [](const configuration::Configuration* config) { return lacks_custom_selection(*config); });
}

std::string append_skills_staleness_note(const PreparedCheck& check) {
    std::vector<const configuration::Configuration*> configurations;
    for (const analysis::PreparedTarget& target : check.targets) configurations.push_back(&target.configuration);
    if (!shows_skills_note(check.unrestricted, configurations)) return {};
    return status_note(check.working_directory, check.target);
}

SkillsNoteTask::SkillsNoteTask(std::filesystem::path working_directory, std::optional<std::string> target)
    : working_directory_(std::move(working_directory)), target_(std::move(target)) {
    // The worker uses this object's fields; group_ is declared last, so they are all constructed
    // before it starts.
    group_.run([this] { note_ = status_note(working_directory_, target_); });
}

SkillsNoteTask::SkillsNoteTask(std::filesystem::path working_directory, std::optional<std::string> target,
                               skills::LoadedSkillTargets loaded)
    : working_directory_(std::move(working_directory)), target_(std::move(target)), loaded_(std::move(loaded)) {
    group_.run([this] {
        auto note = skills::check_skills_status(working_directory_, target_, std::move(*loaded_));
        note_ = note ? std::move(*note) : std::string();
    });
}

SkillsNoteTask::~SkillsNoteTask() {
    try {
        // The worker may still be using the fields, so they must outlive it; an exception leaving
        // the destructor would end the process.
        group_.wait();
    } catch (...) {
        // A note nobody took: its failure has nowhere to go.
    }
}

std::string SkillsNoteTask::take() {
    // The worker writes note_ without a lock, so it is read only after the wait; it is then moved
    // out, so take it once.
    group_.wait();
    return std::move(note_);
}

std::string take_skills_note(const PreparedCheck& check) {
    return check.skills_note ? check.skills_note->take() : append_skills_staleness_note(check);
}

}  // namespace quorv::check
