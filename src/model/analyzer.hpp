#pragma once

// The four analyzers a target can use, with their lower-case names.

#include <array>
#include <optional>
#include <string_view>

namespace quorv::model {

enum class Analyzer { Python, Rust, Typescript, Svelte };

inline constexpr std::array<Analyzer, 4> all_analyzers{
    Analyzer::Python, Analyzer::Rust, Analyzer::Typescript, Analyzer::Svelte};

// "python", "rust", "typescript" or "svelte".
constexpr std::string_view analyzer_name(Analyzer analyzer) {
    switch (analyzer) {
        case Analyzer::Python: return "python";
        case Analyzer::Rust: return "rust";
        case Analyzer::Typescript: return "typescript";
        case Analyzer::Svelte: return "svelte";
    }
    return "python";
}

// Exact, case-sensitive match of the lower-case name.
constexpr std::optional<Analyzer> parse_analyzer(std::string_view name) {
    for (Analyzer analyzer : all_analyzers) {
        if (analyzer_name(analyzer) == name) return analyzer;
    }
    return std::nullopt;
}

}  // namespace quorv::model
