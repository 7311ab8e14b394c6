#pragma once

// Resolution of one import specifier of a web source to the source file of
// the same target it names: relative paths, `$lib`, the TypeScript path
// aliases and kit aliases, `baseUrl`, TypeScript's extension substitution
// and directory index files. Nothing leaves the target: a candidate outside
// it, or an import that depends on a kit alias that cannot be read
// statically, is an error instead of a guess.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/result.hpp"
#include "web_rules/project/import_probes.hpp"
#include "web_rules/project/typescript_config_paths.hpp"

namespace quorv::web_rules {

struct WebImportContext {
    const std::filesystem::path& target_root;
    // Canonical source path text to its target-relative path.
    const std::unordered_map<std::string, std::string>& module_paths;
    const WebResolutionConfig& resolution;
    // Canonical, in configuration order.
    const std::vector<std::filesystem::path>& source_roots;
    const ImportProbes& probes;
};

// The target-relative path of the named source, or nothing for a package
// import or a file that is no source of the target.
support::Result<std::optional<std::string>> resolve_web_imports(std::string_view specifier,
                                                                const std::filesystem::path& importer,
                                                                const WebImportContext& context);

}  // namespace quorv::web_rules
