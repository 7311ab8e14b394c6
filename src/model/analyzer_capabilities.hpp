#pragma once

// What the shared components (configuration, skills, mapping, dupes, the
// report, the check's preparation) ask of an analyzer beyond its sources and
// contracts (analyzer.hpp), one row each, so none of them names an analyzer.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "model/analyzer.hpp"

namespace quorv::model {

// The analyzer of a target that names none, and of the legacy single-target form.
inline constexpr Analyzer default_analyzer = Analyzer::Python;

// Where a target that declares no ownership roots owns its code.
enum class OwnershipDefault {
    ConfiguredRoots,  // each configured root
    LibBeneathRoots,  // the `lib` directory of each configured root
    CrateRoots,       // the source roots of the workspace's crates
};

struct AnalyzerCapabilities {
    Analyzer analyzer;
    // The name messages spell ("TypeScript").
    std::string_view display_name;
    // The code `init` suggests `quorv rule` on: the analyzer's first rule, or
    // the first of the pack init turns on for it.
    std::string_view init_rule_code;
    OwnershipDefault default_ownership = OwnershipDefault::ConfiguredRoots;
    // What the report calls the files it counts as excluded.
    std::string_view excluded_files_noun = "source files";
    // Whether a target has a test layout (mirrored unless it may choose)...
    bool has_test_layout = false;
    // ...and whether it chooses one (`test_layout`; colocated tests are told
    // apart by name) and may spell thresholds by their aliases.
    bool chooses_test_layout = false;
    // Whether its targets hold components (`.svelte`) beside scripts.
    bool components = false;
    // Whether a target may enable dead-code analysis.
    bool dead_code = false;
    // Whether `quorv map` indexes its modules.
    bool call_map = false;
    // Whether the configured roots are import roots, resolved on disk, whose
    // parents module names count from.
    bool import_roots = false;
    // Whether custom rules run inside the analyzer's own engine on its module
    // facts, rather than through the rule host after the analyzer.
    bool engine_custom_rules = false;
    // Whether `rule_options` belong to the analyzer's rule pack policy (codes of
    // its pack only) rather than to the catalogue's option metadata.
    bool pack_rule_options = false;
    // Files beside the sources that a rule exception may name (manifests).
    std::span<const std::string_view> exception_file_names = {};
    // Whether its rule exceptions are file-level only (no symbols).
    bool file_level_exceptions_only = false;
    // Whether `check` narrows a target to positional paths.
    bool positional_paths = true;
    // Whether every default naming contract applies, or only those marked for all.
    bool every_default_naming_contract = true;
};

namespace capability_rows {

inline constexpr std::array<std::string_view, 1> rust_manifests{"Cargo.toml"};

}  // namespace capability_rows

// One row per analyzer, in the order of the enumeration.
inline constexpr std::array<AnalyzerCapabilities, 4> analyzer_capability_rows{{
    {.analyzer = Analyzer::Python,
     .display_name = "Python",
     .init_rule_code = "QFA001",
     .excluded_files_noun = "Python files",
     .dead_code = true,
     .call_map = true,
     .import_roots = true,
     .engine_custom_rules = true,
     .every_default_naming_contract = false},
    {.analyzer = Analyzer::Rust,
     .display_name = "Rust",
     .init_rule_code = "QPRSH001",
     .default_ownership = OwnershipDefault::CrateRoots,
     .has_test_layout = true,
     .pack_rule_options = true,
     .exception_file_names = capability_rows::rust_manifests,
     .file_level_exceptions_only = true,
     .positional_paths = false},
    {.analyzer = Analyzer::Typescript,
     .display_name = "TypeScript",
     .init_rule_code = "QPTSP001",
     .default_ownership = OwnershipDefault::LibBeneathRoots,
     .has_test_layout = true,
     .chooses_test_layout = true},
    {.analyzer = Analyzer::Svelte,
     .display_name = "Svelte",
     .init_rule_code = "QPSKP001",
     .default_ownership = OwnershipDefault::LibBeneathRoots,
     .has_test_layout = true,
     .chooses_test_layout = true,
     .components = true},
}};

static_assert(
    [] {
        if (analyzer_capability_rows.size() != analyzer_descriptors.size()) return false;
        for (std::size_t index = 0; index < analyzer_capability_rows.size(); ++index)
            if (static_cast<std::size_t>(analyzer_capability_rows[index].analyzer) != index) return false;
        return true;
    }(),
    "capability rows follow the enumeration");

constexpr const AnalyzerCapabilities& analyzer_capabilities(Analyzer analyzer) {
    return analyzer_capability_rows[static_cast<std::size_t>(analyzer)];
}

}  // namespace quorv::model
