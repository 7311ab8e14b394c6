#pragma once

// Where this build's checkout and binary lie. CMake writes their definitions
// into one unit per build, so no other test unit's compilation names the
// checkout's path and an unchanged unit compiles from a shared cache.
namespace quorv_test {
extern const char* const source_dir;
extern const char* const binary;
}  // namespace quorv_test
