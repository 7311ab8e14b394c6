#pragma once

#include <string>

#include "check/preparation/prepared_check.hpp"

namespace quorv::check {

// The note that installed agent skill files are out of date, or empty. A
// failing status check gives no note.
std::string append_skills_staleness_note(const PreparedCheck& check);

}  // namespace quorv::check
