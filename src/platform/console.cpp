/*
 * Asks isatty about each standard descriptor; a redirected or closed one counts as no console.
 */
#include "platform/console.hpp"

#include <unistd.h>

namespace quorv::platform {

bool stdout_is_console() { return ::isatty(STDOUT_FILENO) == 1; }
bool stderr_is_console() { return ::isatty(STDERR_FILENO) == 1; }
bool stdin_is_console() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace quorv::platform
