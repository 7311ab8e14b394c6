// Entries of commands that are not built yet. Each moves to its own file
// when its command lands.
#include "commands/entries.hpp"

namespace quorv::commands {

namespace {

model::CommandResult not_available(const char* word) {
    return support::fail(std::string("quorv ") + word + ": this command is not available in this build.");
}

}  // namespace

model::CommandResult run_map_entry(const Arguments&) { return not_available("map"); }
model::CommandResult run_skills_command(const Arguments&) { return not_available("skills"); }

}  // namespace quorv::commands
