#pragma once

// The analyzers a target can use, one descriptor row each: what the rest of
// the program needs to know of an analyzer without branching on it.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quorv::model {

enum class Analyzer { Python, Rust, Typescript, Svelte };

// The analyzer of a target that names none, and of the legacy single-target form.
inline constexpr Analyzer default_analyzer = Analyzer::Python;

// Where a target that declares no ownership roots owns its code.
enum class OwnershipDefault {
    ConfiguredRoots,  // each configured root
    LibBeneathRoots,  // the `lib` directory of each configured root
    CrateRoots,       // the source roots of the workspace's crates
};

struct AnalyzerDescriptor {
    Analyzer analyzer;
    // The lower-case name the configuration and the reports use.
    std::string_view name;
    // A file is a source when its extension (the text after the last ".",
    // none for a name whose only "." leads) is one of these...
    std::span<const std::string_view> source_extensions = {};
    // ...or its whole name ends in one of these.
    std::span<const std::string_view> source_name_suffixes = {};
    // A file name that is not valid UTF-8 is never a source.
    bool utf8_names_only = false;
    // Directory names the source walk never enters.
    std::span<const std::string_view> ignored_directories = {};
    // A source whose valid UTF-8 name ends in one of these only supports the
    // others (declarations): it is never evaluated.
    std::span<const std::string_view> declaration_name_suffixes = {};
    // When set, only a source with one of these extensions is evaluated
    // directly; the others support it, and are evaluated when they are no
    // declarations. A name that is not valid UTF-8 has no such extension.
    std::span<const std::string_view> direct_extensions = {};
    // Whether a source outside the evaluation scope is dropped from the
    // target rather than kept as an excluded one.
    bool drops_unevaluated_sources = false;
    // `select` and `rule_packs` of a target that sets none.
    std::string_view default_selector;
    std::span<const std::string_view> default_rule_packs = {};
    // The parser backend identity every source file of the analyzer carries.
    std::string_view parser_contract;
    // What a target's cache identity digests of the analyzer, in order; the
    // first also keys the analyzer's records in the map cache.
    std::span<const std::string_view> contract_identifiers = {};
    // The schema of the facts document custom rules receive, when the
    // analyzer writes one.
    std::string_view facts_schema_version = {};
    // The parser provenance and cache contract an agent skill names.
    std::string_view skill_parser_provenance;
    std::string_view skill_cache_contract;
    // What the shared components (configuration, skills, mapping, dupes, the
    // report, the check's preparation) ask instead of naming the analyzer.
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
    // Whether its import resolution asks the file system below the sources,
    // so that the source walk keeps its listings for it.
    bool resolves_imports_on_disk = false;
    // Whether its project inputs are found by a walk of the directories the
    // sources lie in, so that the source walk keeps its listings for it too.
    bool walks_inputs_beside_sources = false;
    // Whether every default naming contract applies, or only those marked for all.
    bool every_default_naming_contract = true;
};

namespace analyzer_rows {

inline constexpr std::array<std::string_view, 1> python_extensions{"py"};
inline constexpr std::array<std::string_view, 1> python_ignored{"__pycache__"};
inline constexpr std::array<std::string_view, 2> python_contracts{"quorv-python-3.12-v2", "quorv-python-3.12-v1"};

inline constexpr std::array<std::string_view, 1> rust_extensions{"rs"};
inline constexpr std::array<std::string_view, 2> rust_ignored{"target", ".git"};
inline constexpr std::array<std::string_view, 1> rust_packs{"rust"};
inline constexpr std::array<std::string_view, 1> rust_manifests{"Cargo.toml"};
inline constexpr std::array<std::string_view, 3> rust_contracts{"rust-rules-v6", "quorv-rust-ws-mode-v1",
                                                                "rust-facts-v1"};

inline constexpr std::array<std::string_view, 8> web_extensions{"ts", "tsx", "mts", "cts", "js", "jsx", "mjs", "cjs"};
inline constexpr std::array<std::string_view, 1> svelte_suffixes{".svelte"};
inline constexpr std::array<std::string_view, 1> svelte_direct{"svelte"};
inline constexpr std::array<std::string_view, 3> web_declarations{".d.ts", ".d.mts", ".d.cts"};
inline constexpr std::array<std::string_view, 6> web_ignored{"dist",        "build",       "coverage",
                                                             ".svelte-kit", "__pycache__", "node_modules"};
inline constexpr std::array<std::string_view, 3> typescript_contracts{"typescript-policy-v5", "typescript-backend-v11",
                                                                      "web-facts-v1"};
inline constexpr std::array<std::string_view, 3> svelte_contracts{"svelte-policy-v5", "svelte-backend-v12",
                                                                  "web-facts-v1"};

}  // namespace analyzer_rows

// One row per analyzer, in the order of the enumeration.
inline constexpr std::array<AnalyzerDescriptor, 4> analyzer_descriptors{{
    {.analyzer = Analyzer::Python,
     .name = "python",
     .source_extensions = analyzer_rows::python_extensions,
     .ignored_directories = analyzer_rows::python_ignored,
     .drops_unevaluated_sources = true,
     .default_selector = "QF",
     .parser_contract = analyzer_rows::python_contracts[1],
     .contract_identifiers = analyzer_rows::python_contracts,
     .skill_parser_provenance = "python-quorv-py312-v1",
     .skill_cache_contract = "python-quorv-py312-v2",
     .display_name = "Python",
     .init_rule_code = "QFA001",
     .excluded_files_noun = "Python files",
     .dead_code = true,
     .call_map = true,
     .import_roots = true,
     .engine_custom_rules = true,
     .every_default_naming_contract = false},
    {.analyzer = Analyzer::Rust,
     .name = "rust",
     .source_extensions = analyzer_rows::rust_extensions,
     .ignored_directories = analyzer_rows::rust_ignored,
     .default_selector = "QP",
     .default_rule_packs = analyzer_rows::rust_packs,
     .parser_contract = analyzer_rows::rust_contracts[1],
     .contract_identifiers = analyzer_rows::rust_contracts,
     .facts_schema_version = analyzer_rows::rust_contracts[2],
     .skill_parser_provenance = "rust-quorv-syntax-workspace-v1",
     .skill_cache_contract = analyzer_rows::rust_contracts[0],
     .display_name = "Rust",
     .init_rule_code = "QPRSH001",
     .default_ownership = OwnershipDefault::CrateRoots,
     .has_test_layout = true,
     .pack_rule_options = true,
     .exception_file_names = analyzer_rows::rust_manifests,
     .file_level_exceptions_only = true,
     .positional_paths = false,
     .walks_inputs_beside_sources = true},
    {.analyzer = Analyzer::Typescript,
     .name = "typescript",
     .source_extensions = analyzer_rows::web_extensions,
     .utf8_names_only = true,
     .ignored_directories = analyzer_rows::web_ignored,
     .declaration_name_suffixes = analyzer_rows::web_declarations,
     .default_selector = "QP",
     .parser_contract = analyzer_rows::typescript_contracts[1],
     .contract_identifiers = analyzer_rows::typescript_contracts,
     .facts_schema_version = analyzer_rows::typescript_contracts[2],
     .skill_parser_provenance = analyzer_rows::typescript_contracts[1],
     .skill_cache_contract = analyzer_rows::typescript_contracts[0],
     .display_name = "TypeScript",
     .init_rule_code = "QPTSP001",
     .default_ownership = OwnershipDefault::LibBeneathRoots,
     .has_test_layout = true,
     .chooses_test_layout = true,
     .resolves_imports_on_disk = true},
    {.analyzer = Analyzer::Svelte,
     .name = "svelte",
     .source_extensions = analyzer_rows::web_extensions,
     .source_name_suffixes = analyzer_rows::svelte_suffixes,
     .utf8_names_only = true,
     .ignored_directories = analyzer_rows::web_ignored,
     .declaration_name_suffixes = analyzer_rows::web_declarations,
     .direct_extensions = analyzer_rows::svelte_direct,
     .default_selector = "QP",
     .parser_contract = analyzer_rows::svelte_contracts[1],
     .contract_identifiers = analyzer_rows::svelte_contracts,
     .facts_schema_version = analyzer_rows::svelte_contracts[2],
     .skill_parser_provenance = analyzer_rows::svelte_contracts[1],
     .skill_cache_contract = analyzer_rows::svelte_contracts[0],
     .display_name = "Svelte",
     .init_rule_code = "QPSKP001",
     .default_ownership = OwnershipDefault::LibBeneathRoots,
     .has_test_layout = true,
     .chooses_test_layout = true,
     .components = true,
     .resolves_imports_on_disk = true},
}};

static_assert(
    [] {
        for (std::size_t index = 0; index < analyzer_descriptors.size(); ++index)
            if (static_cast<std::size_t>(analyzer_descriptors[index].analyzer) != index) return false;
        return true;
    }(),
    "analyzer rows follow the enumeration");

constexpr const AnalyzerDescriptor& analyzer_descriptor(Analyzer analyzer) {
    return analyzer_descriptors[static_cast<std::size_t>(analyzer)];
}

// "python", "rust", "typescript" or "svelte".
constexpr std::string_view analyzer_name(Analyzer analyzer) { return analyzer_descriptor(analyzer).name; }

// Exact, case-sensitive match of the lower-case name.
constexpr std::optional<Analyzer> parse_analyzer(std::string_view name) {
    for (const AnalyzerDescriptor& row : analyzer_descriptors) {
        if (row.name == name) return row.analyzer;
    }
    return std::nullopt;
}

}  // namespace quorv::model
