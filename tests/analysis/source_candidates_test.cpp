#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "analysis/source_candidates.hpp"

namespace quorv::analysis {
namespace {

using model::Analyzer;

// The purposes every analyzer reads off its descriptor row.
TEST(SourcePurposes, DirectAndDeclarationSourcesByAnalyzer) {
    struct Case {
        const char* path;
        Analyzer analyzer;
        bool direct;
        bool declaration;
    };
    const Case cases[] = {
        {"a/mod.py", Analyzer::Python, true, false},          {"a/types.d.ts", Analyzer::Python, true, false},
        {"src/lib.rs", Analyzer::Rust, true, false},          {"src/app.ts", Analyzer::Typescript, true, false},
        {"src/app.d.ts", Analyzer::Typescript, false, true},  {"src/app.d.mts", Analyzer::Typescript, false, true},
        {"src/app.d.cts", Analyzer::Typescript, false, true}, {"src/\xFF.d.ts", Analyzer::Typescript, true, false},
        {"src/Page.svelte", Analyzer::Svelte, true, false},   {"src/store.ts", Analyzer::Svelte, false, false},
        {"src/ambient.d.ts", Analyzer::Svelte, false, true},  {"src/\xFF.svelte", Analyzer::Svelte, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_direct_source(c.path, c.analyzer), c.direct);
        EXPECT_EQ(is_declaration_source(c.path, c.analyzer), c.declaration);
    }
}

// A walk asks by the listed name, a single root by its path: both answer
// alike, by extension or name suffix, never for a leading dot alone or a
// name a UTF-8-only analyzer cannot read.
TEST(SourceCandidates, ByNameAndByPathAlike) {
    struct Case {
        const char* name;
        Analyzer analyzer;
        bool candidate;
    };
    const Case cases[] = {
        {"mod.py", Analyzer::Python, true},
        {".py", Analyzer::Python, false},
        {"mod.pyi", Analyzer::Python, false},
        {"\xFF.py", Analyzer::Python, true},
        {"lib.rs", Analyzer::Rust, true},
        {"README", Analyzer::Rust, false},
        {"app.ts", Analyzer::Typescript, true},
        {"app.d.ts", Analyzer::Typescript, true},
        {"app.ts.bak", Analyzer::Typescript, false},
        {"\xFF.ts", Analyzer::Typescript, false},
        {"app.\xFF", Analyzer::Typescript, false},
        {"Page.svelte", Analyzer::Svelte, true},
        {"store.mjs", Analyzer::Svelte, true},
        {".svelte", Analyzer::Svelte, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_source_candidate_name(c.name, c.analyzer), c.candidate);
        EXPECT_EQ(is_source_candidate(std::filesystem::path("src") / c.name, c.analyzer), c.candidate);
    }
}

// The text after the file name's last dot; a long name (held on the heap)
// answers as a short one.
TEST(SourceCandidates, FileExtensionOfTheFileName) {
    struct Case {
        const char* path;
        std::optional<std::string> extension;
    };
    const Case cases[] = {
        {"src/app.ts", "ts"},
        {"src/app.d.ts", "ts"},
        {"src/a-file-name-longer-than-any-short-string.svelte", "svelte"},
        {"src/.gitignore", std::nullopt},
        {"src/README", std::nullopt},
        {"src.d/README", std::nullopt},
        {"src/app.\xFF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_extension(c.path), c.extension);
    }
}

}  // namespace
}  // namespace quorv::analysis
