#include "check/preparation/target_sources.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "analysis/source_candidates.hpp"
#include "check/preparation/test_subjects.hpp"
#include "model/analyzer.hpp"
#include "platform/file_bytes.hpp"
#include "repository_io/relative_path.hpp"
#include "support/parallel.hpp"
#include "support/path_pattern.hpp"
#include "support/printable_text.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

struct ConfiguredEntry {
    const std::string* text;
    configuration::RootKind scope;
};

std::vector<ConfiguredEntry> configured_entries(const configuration::Configuration& configuration) {
    std::vector<ConfiguredEntry> entries;
    for (const std::string& entry : configuration.roots) entries.push_back({&entry, configuration::RootKind::Runtime});
    for (const std::string& entry : configuration.tests) entries.push_back({&entry, configuration::RootKind::Test});
    for (const std::string& entry : configuration.tooling)
        entries.push_back({&entry, configuration::RootKind::Tooling});
    return entries;
}

// The text after the last "."; a name whose only "." leads has none.
bool is_ignored_directory(const fs::path& path, model::Analyzer analyzer) {
    const std::string name = path.filename().string();
    const auto& ignored = model::analyzer_descriptor(analyzer).ignored_directories;
    return std::find(ignored.begin(), ignored.end(), name) != ignored.end();
}

std::string lossy_text(const fs::path& path) {
    std::string text = support::unicode::to_valid_utf8(path.generic_string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The system's text alone would not say which of thousands of files failed.
support::Result<std::string> read_whole_file(const fs::path& path, const fs::path& repository_root) {
    auto bytes = platform::read_file_bytes(path);
    if (bytes) return std::move(*bytes);
    const auto relative = repository_io::relative_path(path, repository_root);
    return support::fail(fmt::format("Could not read source file {}: {}",
                                     support::escape_control_characters(lossy_text(relative ? *relative : path)),
                                     platform::read_error_text(bytes.error())));
}

bool matches_any(std::string_view path, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& glob) { return support::path_matches_glob(path, glob); });
}

std::vector<std::string> remainder_segments(std::string_view path, std::string_view directory) {
    std::string_view rest;
    if (directory == ".") {
        rest = path;
    } else if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/') {
        rest = path.substr(directory.size() + 1);
    }
    std::vector<std::string> segments;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (!segment.empty()) segments.emplace_back(segment);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

struct SourceFrame {
    const fs::path& repository_root;
    const fs::path& target_root;
    const configuration::Configuration& configuration;
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots;
    SourceDigests digests;
};

// Colocated web tests live among the production files and are told apart by name.
bool is_colocated_web_test(const configuration::Configuration& configuration, const fs::path& file) {
    return model::analyzer_descriptor(configuration.analyzer).chooses_test_layout &&
           configuration.test_layout == configuration::TestLayout::Colocated && is_web_test_file(file);
}

support::Result<analysis::SourceFile> build_source_file(const SourceFrame& frame, const fs::path& file,
                                                        const fs::path& root, const ConfiguredEntry& entry) {
    analysis::SourceFile source;
    auto contents = read_whole_file(file, frame.repository_root);
    if (!contents) return std::unexpected(std::move(contents.error()));
    source.contents = std::move(*contents);
    auto repository_relative = repository_io::relative_path(file, frame.repository_root);
    auto target_relative = repository_io::relative_path(file, frame.target_root);
    auto root_relative = repository_io::relative_path(file, root);
    if (!repository_relative || !target_relative || !root_relative) return support::fail("prefix not found");
    source.absolute_path = file;
    source.repository_path = lossy_text(*repository_relative);
    source.path = lossy_text(*target_relative);
    for (const fs::path& component : *root_relative) {
        source.relative_parts.push_back(support::unicode::to_valid_utf8(component.string()));
    }
    const model::Analyzer analyzer = frame.configuration.analyzer;
    if (matches_any(source.path, frame.configuration.generated)) {
        source.purpose = analysis::SourcePurpose::Generated;
    } else if (!analysis::is_direct_source(file, analyzer)) {
        source.purpose = analysis::SourcePurpose::Support;
    }
    source.scope = entry.scope;
    if (is_colocated_web_test(frame.configuration, file)) source.scope = configuration::RootKind::Test;
    if (source.scope == configuration::RootKind::Runtime) {
        if (const analysis::ResolvedOwnershipRoot* owner = find_ownership_root(source.path, frame.ownership_roots)) {
            source.ownership_root = owner->ownership_root;
            source.ownership_root_declaration = owner->ownership_root_declaration;
            source.ownership_relative_parts = remainder_segments(source.path, owner->ownership_root);
        }
    }
    if (frame.digests == SourceDigests::Computed) source.digest = support::sha256_hex(source.contents);
    source.target_name = frame.configuration.target_name.value_or("");
    source.resolved_root = root;
    source.scope_root = *entry.text;
    source.backend_identity = std::string(model::analyzer_descriptor(analyzer).parser_contract);
    source.analyzer = analyzer;
    return source;
}

support::Status walk_configured_entry(const SourceFrame& frame, const ConfiguredEntry& entry,
                                      std::vector<analysis::SourceFile>& sources) {
    const fs::path joined = frame.target_root / *entry.text;
    std::error_code error;
    fs::path root = joined;
    const bool exists = fs::exists(joined, error);
    if (exists) {
        root = fs::canonical(joined, error);
        if (error)
            return support::fail(
                fmt::format("Could not resolve configured source root {}: {}", *entry.text, error.message()));
    }
    if (!repository_io::relative_path(root, frame.target_root))
        return support::fail(fmt::format("Configured source root must resolve inside the target: {}", *entry.text));
    if (!exists) return {};

    const model::Analyzer analyzer = frame.configuration.analyzer;
    auto walk_error = [&](const std::error_code& code) {
        return support::fail(fmt::format("Could not discover sources under {}: {}",
                                         support::escape_control_characters(*entry.text), code.message()));
    };
    // The walk only lists the files; reading and hashing them runs on the
    // workers. A file that fails to read lies before any walk error, so it
    // is reported first, as a walk that stopped at it would.
    std::vector<fs::path> files;
    auto take = [&](const fs::path& file) {
        if (analysis::is_source_candidate(file, analyzer)) files.push_back(file);
    };
    auto build_taken = [&](support::Status walked) -> support::Status {
        auto built = support::ordered_parallel_map(std::span<fs::path>(files), [&](const fs::path& file) {
            return build_source_file(frame, file, root, entry);
        });
        sources.reserve(sources.size() + built.size());
        for (auto& source : built) {
            if (!source) return std::unexpected(std::move(source.error()));
            sources.push_back(std::move(*source));
        }
        return walked;
    };
    fs::file_status root_status = fs::symlink_status(root, error);
    if (error) return walk_error(error);
    if (!fs::is_directory(root_status)) {
        // A FIFO, socket or device is no source: reading one could wait for ever.
        if (!fs::is_regular_file(root_status)) return {};
        take(root);
        return build_taken({});
    }
    // The root is the walk's first entry, so the prune rule applies to it too.
    if (is_ignored_directory(root, analyzer)) return {};
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    if (error) return walk_error(error);
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return build_taken(walk_error(error));
        const fs::directory_entry& item = *walk;
        const bool is_link = item.is_symlink(error);
        const bool is_directory = !is_link && item.is_directory(error);
        if (is_directory && is_ignored_directory(item.path(), analyzer)) {
            walk.disable_recursion_pending();
            continue;
        }
        if (is_link || is_directory || !item.is_regular_file(error)) continue;
        take(item.path());
    }
    if (error) return build_taken(walk_error(error));
    return build_taken({});
}

std::size_t component_count(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

void sort_and_deduplicate(std::vector<analysis::SourceFile>& sources) {
    std::stable_sort(sources.begin(), sources.end(),
                     [](const analysis::SourceFile& left, const analysis::SourceFile& right) {
                         if (left.repository_path != right.repository_path)
                             return left.repository_path < right.repository_path;
                         return component_count(left.resolved_root) > component_count(right.resolved_root);
                     });
    auto last = std::unique(sources.begin(), sources.end(),
                            [](const analysis::SourceFile& left, const analysis::SourceFile& right) {
                                return left.repository_path == right.repository_path;
                            });
    sources.erase(last, sources.end());
}

}  // namespace

support::Result<std::vector<analysis::SourceFile>> resolve_target_sources(
    const fs::path& repository_root, const fs::path& target_root, const configuration::Configuration& configuration,
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots, SourceDigests digests) {
    const SourceFrame frame{repository_root, target_root, configuration, ownership_roots, digests};
    std::vector<analysis::SourceFile> sources;
    for (const ConfiguredEntry& entry : configured_entries(configuration)) {
        if (auto walked = walk_configured_entry(frame, entry, sources); !walked)
            return std::unexpected(std::move(walked.error()));
    }
    sort_and_deduplicate(sources);
    assign_test_subjects(sources, configuration, ownership_roots);
    return sources;
}

EvaluatedSources partition_target_sources(std::vector<analysis::SourceFile> files,
                                          const configuration::Configuration& configuration) {
    const configuration::EvaluationScope& scope = configuration.evaluation;
    auto inside = [&](const analysis::SourceFile& file) {
        return (scope.include.empty() || matches_any(file.path, scope.include)) &&
               !matches_any(file.path, scope.exclude);
    };
    EvaluatedSources evaluated;
    evaluated.files.reserve(files.size());
    const model::Analyzer analyzer = configuration.analyzer;
    for (analysis::SourceFile& file : files) {
        if (model::analyzer_descriptor(analyzer).drops_unevaluated_sources) {
            if (inside(file)) {
                evaluated.files.push_back(std::move(file));
            } else {
                ++evaluated.excluded;
            }
            continue;
        }
        const bool tested = file.purpose == analysis::SourcePurpose::Direct ||
                            (file.purpose == analysis::SourcePurpose::Support &&
                             !analysis::is_declaration_source(file.absolute_path, analyzer));
        if (tested && !inside(file)) {
            file.purpose = analysis::SourcePurpose::Excluded;
            ++evaluated.excluded;
        }
        evaluated.files.push_back(std::move(file));
    }
    return evaluated;
}

}  // namespace quorv::check
