#include "check/driver/source_preparation.hpp"

#include <fmt/format.h>

#include "facts/parse_modules_parallel.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace {

support::Result<std::vector<SourceFile>> prepare_python_sources(std::vector<SourceFile> sources) {
    std::vector<facts::PythonModuleFactsHandle> parsed =
        facts::parse_modules_parallel(decode_source_texts(sources), facts::PythonVersion{3, 12});
    for (std::size_t index = 0; index < sources.size(); ++index) {
        if (index >= parsed.size() || !parsed[index])
            return support::fail(fmt::format("Could not parse Python source: {}", sources[index].repository_path));
        sources[index].analysis = PythonFacts{std::move(parsed[index])};
    }
    return sources;
}

}  // namespace

std::vector<std::string> decode_source_texts(std::span<const SourceFile> sources) {
    std::vector<std::string> texts;
    texts.reserve(sources.size());
    for (const SourceFile& source : sources) {
        texts.push_back(support::unicode::is_valid_utf8(source.contents) ? source.contents
                                                                : support::unicode::to_valid_utf8(source.contents));
    }
    return texts;
}

support::Result<std::vector<SourceFile>> prepare_target_sources(const configuration::Configuration& configuration,
                                                                const std::filesystem::path& /*target_root*/,
                                                                std::vector<SourceFile> sources,
                                                                std::span<const ProjectInput> /*project_inputs*/) {
    switch (configuration.analyzer) {
        case model::Analyzer::Python: return prepare_python_sources(std::move(sources));
        // Web preparation joins here; until then the driver refuses web targets.
        case model::Analyzer::Rust:
        case model::Analyzer::Typescript:
        case model::Analyzer::Svelte: return sources;
    }
    return sources;
}

}  // namespace quorv::check
