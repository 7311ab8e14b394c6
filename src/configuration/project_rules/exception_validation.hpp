#pragma once

// The check, before any analysis, that every rule exception of a target
// points at something: its file exists and each of its symbols is declared
// exactly once in that file.

#include <filesystem>

#include "configuration/configuration.hpp"
#include "configuration/project_rules/exception_symbols.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// Exception paths are relative to `repository_root` (canonical, absolute).
// Reads files and changes nothing. Without `web_declarations`, exceptions
// with symbols on TypeScript, JavaScript and Svelte files are refused.
support::Status validate_rule_exceptions(const Configuration& configuration,
                                         const std::filesystem::path& repository_root,
                                         const WebDeclarationReader& web_declarations = {});

}  // namespace quorv::configuration
