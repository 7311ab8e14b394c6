#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorv::analysis
