#pragma once

// `cargo metadata` as a child process: the program from CARGO or "cargo"
// on PATH, an argument vector, both streams captured, a deadline of our own.

#include <chrono>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::rust {

inline constexpr std::chrono::seconds cargo_metadata_deadline{60};

// The metadata document, or a text saying why there is none (the trimmed
// standard error of a failing run among them).
support::Result<support::json::Value> run_cargo_metadata(const std::vector<std::string>& arguments);

// The program that runs: CARGO when set and not empty, else "cargo".
std::string cargo_program();

}  // namespace quorv::rust
