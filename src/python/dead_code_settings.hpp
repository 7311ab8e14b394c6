#pragma once

// The `[dead_code]` settings of a Python target: whether the analysis runs
// and which declarations count as reachable roots.

#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::python {

// Declarations whose module matches one of `modules` and whose name matches
// one of `symbols` are reachable whatever references them.
struct DeadCodeRoot {
    std::vector<std::string> modules;
    std::vector<std::string> symbols;
    std::string reason;  // as written, untrimmed

    friend bool operator==(const DeadCodeRoot&, const DeadCodeRoot&) = default;
};

struct DeadCodeConfig {
    bool enabled = false;
    std::vector<DeadCodeRoot> roots;

    friend bool operator==(const DeadCodeConfig&, const DeadCodeConfig&) = default;
};

// An entry point the project declares outside its sources.
struct DeclaredEntryPoint {
    std::string kind;       // "script" or "plugin"
    std::string reference;  // "module.path" or "module.path:attribute.path"

    friend bool operator==(const DeclaredEntryPoint&, const DeclaredEntryPoint&) = default;
};

// The per-target form the dead-code rule reads. `config_path` is the loaded
// configuration file: the repository root joined with "quorv.toml" or
// "pyproject.toml".
struct DeadCodeSettings {
    std::vector<DeadCodeRoot> roots;
    std::vector<DeclaredEntryPoint> entry_points;
    std::string config_path;
    bool enabled = false;

    friend bool operator==(const DeadCodeSettings&, const DeadCodeSettings&) = default;
};

// Validates the `dead_code` value (nullptr or JSON null when the key is
// absent) and returns its settings or the first configuration error.
support::Result<DeadCodeConfig> parse_dead_code_config(const support::json::Value* value);

// One pattern list of a root entry, named `name` in messages.
support::Result<std::vector<std::string>> parse_dead_code_patterns(const support::json::Value* value,
                                                                   std::string_view name);

// The glob of one dotted-name pattern: whole-text, case-sensitive, "*"
// crossing dots. Failures are the glob compiler's text.
support::Status compile_dead_code_pattern(std::string_view pattern);

}  // namespace quorv::python
