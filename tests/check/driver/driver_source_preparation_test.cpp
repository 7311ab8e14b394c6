/*
 * Checks what prepare_target_sources does with source lists built in memory, and what the driver
 * for analyzers without a run answers. Python sources are parsed and either gain facts or fail
 * with the name of a file, while Rust sources pass through unparsed. No files are written, so "/"
 * serves as the root.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check/driver/analyzer_driver.hpp"
#include "check/driver/source_preparation.hpp"
#include "check/driver/unavailable_analyzer.hpp"

namespace quorv::check {
namespace {

analysis::SourceFile python_source(std::string repository_path, std::string contents) {
    analysis::SourceFile source;
    source.repository_path = std::move(repository_path);
    // Copies the member and not the parameter, which has been moved from by now.
    source.path = source.repository_path;
    source.contents = std::move(contents);
    return source;
}

configuration::Configuration configuration_for(model::Analyzer analyzer) {
    configuration::Configuration configuration;
    configuration.analyzer = analyzer;
    return configuration;
}

TEST(DriverSourcePreparation, NamesTheFirstUnparsableSourceInListOrder) {
    std::vector<analysis::SourceFile> sources;
    sources.push_back(python_source("src/a.py", "x = 1\n"));
    for (int index = 0; index < 40; ++index) sources.push_back(python_source("src/ok.py", "y = 2\n"));
    // The two broken sources sit at positions 41 and 42, counting from 0. b.py would come first by
    // path, so an error naming m.py shows that list order decides, whichever file is parsed first.
    sources.push_back(python_source("src/m.py", "def broken(:\n"));
    sources.push_back(python_source("src/b.py", "class :\n"));

    auto prepared = prepare_target_sources(configuration_for(model::Analyzer::Python), "/", std::move(sources), {});
    ASSERT_FALSE(prepared);
    EXPECT_TRUE(prepared.error().starts_with("Could not parse Python source: src/m.py: ")) << prepared.error();
}

TEST(DriverSourcePreparation, FillsEveryPythonSlotAndKeepsInvalidBytes) {
    std::vector<analysis::SourceFile> sources;
    sources.push_back(python_source("src/a.py", "x = 1\n"));
    sources.push_back(python_source("src/latin.py", "s = '\xff'\n"));

    auto prepared = prepare_target_sources(configuration_for(model::Analyzer::Python), "/", std::move(sources), {});
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_EQ(prepared->size(), 2u);
    for (const analysis::SourceFile& source : *prepared)
        EXPECT_NE(analysis::python_facts_of(source), nullptr) << source.path;
    // The raw byte 0xff stays in contents; decoding replaces it with U+FFFD, three bytes in UTF-8,
    // in the text it returns.
    EXPECT_EQ((*prepared)[1].contents, "s = '\xff'\n");
    EXPECT_EQ(decode_source_texts(*prepared)[1], "s = '\xEF\xBF\xBD'\n");
}

TEST(DriverSourcePreparation, EmptyPythonListAndRustListComeBackAsGiven) {
    auto empty = prepare_target_sources(configuration_for(model::Analyzer::Python), "/", {}, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    std::vector<analysis::SourceFile> rust;
    // The helper sets nothing specific to Python, so it serves here too. The unclosed parenthesis
    // is not valid Rust, yet the call succeeds and the source stays NotAnalysed.
    rust.push_back(python_source("src/lib.rs", "fn main( {"));
    auto prepared = prepare_target_sources(configuration_for(model::Analyzer::Rust), "/", std::move(rust), {});
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->size(), 1u);
    EXPECT_TRUE(std::holds_alternative<analysis::NotAnalysed>(prepared->front().analysis));
}

// An analyzer registered without a run keeps its sources as given and its
// run names it.
TEST(DriverSourcePreparation, AnalyzersWithoutARunSaySoByName) {
    for (model::Analyzer analyzer : {model::Analyzer::Typescript, model::Analyzer::Svelte}) {
        analysis::PreparedTarget target;
        target.configuration = configuration_for(analyzer);
        // One driver serves both analyzers and takes the name in its error from the target's
        // configuration.
        auto run = unavailable_analyzer_driver().run(target, {});
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(),
                  fmt::format("The {} analyzer is not available in this build.", model::analyzer_name(analyzer)));
    }
}

}  // namespace
}  // namespace quorv::check
