#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "check/preparation/prepared_check.hpp"
#include "skills/skill_context.hpp"
#include "support/parallel.hpp"

namespace quorv::check {

// The note that installed agent skill files are out of date, or empty. A
// failing status check gives no note.
std::string append_skills_staleness_note(const PreparedCheck& check);

// Whether a check of targets with these configurations shows the note: only
// an unrestricted one, and not while a web or Rust target's custom rules
// would need their host to build its skill.
bool shows_skills_note(bool unrestricted, std::span<const configuration::Configuration* const> configurations);

// The status check behind the note, run on a worker (a thread of its own
// while the pool is held back) from when the task is made: it reads only
// the configuration and the installed skills, and on a small repository
// takes longer than the whole analysis.
class SkillsNoteTask {
public:
    SkillsNoteTask(std::filesystem::path working_directory, std::optional<std::string> target);
    // Over the configuration the check has loaded: no file is read again.
    SkillsNoteTask(std::filesystem::path working_directory, std::optional<std::string> target,
                   skills::LoadedSkillTargets loaded);
    SkillsNoteTask(const SkillsNoteTask&) = delete;
    SkillsNoteTask& operator=(const SkillsNoteTask&) = delete;
    ~SkillsNoteTask();

    // The note, once the status check is done.
    std::string take();

private:
    std::filesystem::path working_directory_;
    std::optional<std::string> target_;
    std::optional<skills::LoadedSkillTargets> loaded_;
    std::string note_;
    support::BesideWork group_;
};

// The check's note: the task's, or worked out here for a check prepared
// without one.
std::string take_skills_note(const PreparedCheck& check);

}  // namespace quorv::check
