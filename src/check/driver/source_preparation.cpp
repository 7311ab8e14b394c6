/*
 * Hands a target's sources to the driver registered for its analyzer, and apart from that decodes
 * source bytes to valid UTF-8 text.
 */
#include "check/driver/source_preparation.hpp"

#include "check/driver/analyzer_driver.hpp"
#include "support/parallel.hpp"
#include "support/unicode.hpp"

namespace quorv::check {

// Checked on the workers: every source of a target passes here. Well-formed
// text is shared with the source, not copied.
std::vector<support::SharedText> decode_source_texts(std::span<const analysis::SourceFile> sources) {
    // The answer keeps the order of the sources, so text i belongs to source i. Only a source with
    // invalid bytes costs a new text.
    return support::ordered_parallel_map(sources, [](const analysis::SourceFile& source) {
        return support::unicode::is_valid_utf8(source.contents)
                   ? source.contents
                   : support::SharedText(support::unicode::to_valid_utf8(source.contents));
    });
}

support::Result<std::vector<analysis::SourceFile>> prepare_target_sources(
    const configuration::Configuration& configuration, const std::filesystem::path& target_root,
    std::vector<analysis::SourceFile> sources, std::span<const analysis::ProjectInput> project_inputs,
    std::span<const analysis::ListedDirectory> directory_listings) {
    const SourcePreparation preparation{configuration, target_root, project_inputs, directory_listings};
    // The sources are moved in, so the driver's answer, or its error, is all the caller gets back.
    return analyzer_driver(configuration.analyzer).prepare_sources(preparation, std::move(sources));
}

}  // namespace quorv::check
