/*
 * Classifies file names for an analyzer by comparing their endings with the lists in that
 * analyzer's descriptor row. The functions that take a path reduce it to its last component first,
 * so directories have no effect on the answer. Extension checks share one helper, which treats a
 * name without a usable extension as matching no extension list.
 */
#include "analysis/source_candidates.hpp"

#include <algorithm>
#include <string_view>

#include "support/unicode.hpp"

namespace quorv::analysis {

namespace {

// The result is a view into `name`, so it lives no longer than the caller's text. "a.test.ts"
// gives "ts", and ".env" gives none.
std::optional<std::string_view> name_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (!support::unicode::is_valid_utf8(extension)) return std::nullopt;
    return extension;
}

}  // namespace

std::optional<std::string> file_extension(const std::filesystem::path& path) {
    // the extension views the name: it must outlive the look-up
    const std::filesystem::path name = path.filename();
    const auto extension = name_extension(name.native());
    if (!extension) return std::nullopt;
    return std::string(*extension);
}

bool is_source_candidate(const std::filesystem::path& path, model::Analyzer analyzer) {
    return is_source_candidate_name(path.filename().native(), analyzer);
}

bool is_source_candidate_name(std::string_view name, model::Analyzer analyzer) {
    const model::AnalyzerDescriptor& row = model::analyzer_descriptor(analyzer);
    // Checks the whole name before the suffixes, since a suffix match alone would accept a name
    // whose earlier bytes are not UTF-8.
    if (row.utf8_names_only && !support::unicode::is_valid_utf8(name)) return false;
    for (std::string_view suffix : row.source_name_suffixes)
        if (name.ends_with(suffix)) return true;
    const auto extension = name_extension(name);
    return extension && std::find(row.source_extensions.begin(), row.source_extensions.end(), *extension) !=
                            row.source_extensions.end();
}

namespace {

bool is_readable_name(const std::string& name) { return !name.empty() && support::unicode::is_valid_utf8(name); }

}  // namespace

bool is_declaration_source(const std::filesystem::path& path, model::Analyzer analyzer) {
    const std::string name = path.filename().string();
    if (!is_readable_name(name)) return false;
    const auto& suffixes = model::analyzer_descriptor(analyzer).declaration_name_suffixes;
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return name.ends_with(suffix); });
}

// Where the row lists no direct extensions, an empty or non-UTF-8 name counts as direct, because
// is_declaration_source answers false for it; where it lists some, such a name is refused.
bool is_direct_source(const std::filesystem::path& path, model::Analyzer analyzer) {
    const auto& direct = model::analyzer_descriptor(analyzer).direct_extensions;
    if (direct.empty()) return !is_declaration_source(path, analyzer);
    if (!is_readable_name(path.filename().string())) return false;
    auto extension = file_extension(path);
    return extension && std::find(direct.begin(), direct.end(), *extension) != direct.end();
}

}  // namespace quorv::analysis
