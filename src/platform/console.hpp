/*
 * Declares three independent checks, one for each standard stream.
 */
#pragma once

namespace quorv::platform {

bool stdout_is_console();
bool stderr_is_console();
bool stdin_is_console();

}  // namespace quorv::platform
