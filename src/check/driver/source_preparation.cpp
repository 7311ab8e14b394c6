#include "check/driver/source_preparation.hpp"

#include "check/driver/analyzer_driver.hpp"
#include "support/unicode.hpp"

namespace quorv::check {

std::vector<std::string> decode_source_texts(std::span<const SourceFile> sources) {
    std::vector<std::string> texts;
    texts.reserve(sources.size());
    for (const SourceFile& source : sources) {
        texts.push_back(support::unicode::is_valid_utf8(source.contents)
                            ? source.contents
                            : support::unicode::to_valid_utf8(source.contents));
    }
    return texts;
}

support::Result<std::vector<SourceFile>> prepare_target_sources(const configuration::Configuration& configuration,
                                                                const std::filesystem::path& target_root,
                                                                std::vector<SourceFile> sources,
                                                                std::span<const ProjectInput> project_inputs) {
    const SourcePreparation preparation{configuration, target_root, project_inputs};
    return analyzer_driver(configuration.analyzer).prepare_sources(preparation, std::move(sources));
}

}  // namespace quorv::check
