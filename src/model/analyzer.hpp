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
    // `select` and `rule_packs` of a target that sets none.
    std::string_view default_selector;
    std::span<const std::string_view> default_rule_packs = {};
    // The parser backend identity every source file of the analyzer carries.
    std::string_view parser_contract;
    // What a target's cache identity digests of the analyzer, in order.
    std::span<const std::string_view> contract_identifiers = {};
};

namespace analyzer_rows {

inline constexpr std::array<std::string_view, 1> python_extensions{"py"};
inline constexpr std::array<std::string_view, 1> python_ignored{"__pycache__"};
inline constexpr std::array<std::string_view, 2> python_contracts{"quorv-python-3.12-v2", "quorv-python-3.12-v1"};

inline constexpr std::array<std::string_view, 1> rust_extensions{"rs"};
inline constexpr std::array<std::string_view, 2> rust_ignored{"target", ".git"};
inline constexpr std::array<std::string_view, 1> rust_packs{"rust"};
inline constexpr std::array<std::string_view, 3> rust_contracts{"rust-rules-v6", "quorv-rust-ws-mode-v1",
                                                                "rust-facts-v1"};

inline constexpr std::array<std::string_view, 8> web_extensions{"ts", "tsx", "mts", "cts", "js", "jsx", "mjs", "cjs"};
inline constexpr std::array<std::string_view, 1> svelte_suffixes{".svelte"};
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
     .default_selector = "QF",
     .parser_contract = "quorv-python-3.12-v1",
     .contract_identifiers = analyzer_rows::python_contracts},
    {.analyzer = Analyzer::Rust,
     .name = "rust",
     .source_extensions = analyzer_rows::rust_extensions,
     .ignored_directories = analyzer_rows::rust_ignored,
     .default_selector = "QP",
     .default_rule_packs = analyzer_rows::rust_packs,
     .parser_contract = "quorv-rust-ws-mode-v1",
     .contract_identifiers = analyzer_rows::rust_contracts},
    {.analyzer = Analyzer::Typescript,
     .name = "typescript",
     .source_extensions = analyzer_rows::web_extensions,
     .utf8_names_only = true,
     .ignored_directories = analyzer_rows::web_ignored,
     .default_selector = "QP",
     .parser_contract = "typescript-backend-v11",
     .contract_identifiers = analyzer_rows::typescript_contracts},
    {.analyzer = Analyzer::Svelte,
     .name = "svelte",
     .source_extensions = analyzer_rows::web_extensions,
     .source_name_suffixes = analyzer_rows::svelte_suffixes,
     .utf8_names_only = true,
     .ignored_directories = analyzer_rows::web_ignored,
     .default_selector = "QP",
     .parser_contract = "svelte-backend-v12",
     .contract_identifiers = analyzer_rows::svelte_contracts},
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
