#pragma once

#include <cstdint>
#include <string>

#include "support/piece_text.hpp"
#include "support/result.hpp"

namespace quorv::model {

// What every command hands back to the process entry; nothing is printed
// while a command runs.
struct CommandOutcome {
    // Pieces: a report may show one long source line many times over.
    support::PieceText stdout_text;
    std::string stderr_text;
    std::int32_t exit_code = 0;
};

// A command entry returns its outcome or an error message.
using CommandResult = support::Result<CommandOutcome>;

}  // namespace quorv::model
