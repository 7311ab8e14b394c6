// The TOML library's implementation, compiled into the program once; every
// other source includes only its declarations.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
