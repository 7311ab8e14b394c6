#pragma once

// Which `init` option combinations are accepted for what was detected.

#include "configuration/init_detection.hpp"
#include "reporting/init_options.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// Roots, tests, tooling, excluded targets, a name or a preset were given;
// `yes`, `help` and the skills switch do not count.
bool has_explicit_init_options(const reporting::InitOptions& options);

// `input_is_console` tells whether standard input is a console. There is
// no interactive dialogue: without `yes` init always fails here.
support::Status validate_init_options(const reporting::InitOptions& options, const InitDetection& detection,
                                      bool input_is_console);

}  // namespace quorv::configuration
