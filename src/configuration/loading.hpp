#pragma once

// Finding, reading and loading the configuration file: `quorv.toml`, or
// the `[tool.quorv]` table of a `pyproject.toml`, searched from a start
// directory upward.
//
// Every loader taking a start directory reads the file once. The overloads
// taking a `ConfigurationDocument` work on a file already read, so that a
// run that needs several answers reads it only once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/configuration.hpp"
#include "configuration/dupes_settings.hpp"
#include "support/result.hpp"
#include "support/shared_text.hpp"

namespace quorv::configuration {

struct ConfigurationSource {
    std::filesystem::path path;
    ConfigurationKind kind = ConfigurationKind::QuorvToml;
};

// The TOML tree of a configuration file; only configuration reads it.
struct ParsedDocument;

// The file a configuration was read from, by device and inode, so that a
// later step can confirm a directory holds it without opening it again.
struct ConfigurationFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const ConfigurationFileIdentity&, const ConfigurationFileIdentity&) = default;
};

// A configuration file as read and parsed.
struct ConfigurationDocument {
    ConfigurationSource source;
    support::SharedText text;
    std::shared_ptr<const ParsedDocument> document;
    ConfigurationFileIdentity file;
};

// The configuration file path and its checked `[dupes]` settings.
struct DupesConfiguration {
    std::filesystem::path path;
    DupesSettings settings;
};

support::Result<ConfigurationSource> find_configuration_file(const std::filesystem::path& start);

// Finds, reads and parses the configuration file.
support::Result<ConfigurationDocument> read_configuration_document(const std::filesystem::path& start);

support::Result<LoadedConfiguration> load_configuration(const std::filesystem::path& start,
                                                        const std::optional<std::string>& target_name);
support::Result<LoadedConfiguration> load_configuration(const ConfigurationDocument& document,
                                                        const std::optional<std::string>& target_name);

// The named target, or every target in name order.
support::Result<std::vector<LoadedConfiguration>> load_target_configurations(
    const std::filesystem::path& start, const std::optional<std::string>& target_name);
support::Result<std::vector<LoadedConfiguration>> load_target_configurations(
    const ConfigurationDocument& document, const std::optional<std::string>& target_name);

// Nothing when no configuration file exists.
support::Result<std::optional<LoadedConfiguration>> load_optional_configuration(
    const std::filesystem::path& start, const std::optional<std::string>& target_name);

// The `repository_rules` table as a one-target configuration rooted at ".".
support::Result<std::optional<LoadedConfiguration>> load_repository_rules_configuration(
    const std::filesystem::path& start);
support::Result<std::optional<LoadedConfiguration>> load_repository_rules_configuration(
    const ConfigurationDocument& document);

support::Result<std::optional<RepositoryCheckSettings>> load_repository_check_settings(
    const std::filesystem::path& start);
support::Result<std::optional<RepositoryCheckSettings>> load_repository_check_settings(
    const ConfigurationDocument& document);

// The `dupes` settings of the configuration; three empty lists when it has none.
support::Result<DupesConfiguration> load_dupes_settings(const ConfigurationDocument& document);

// "Configuration has no parent directory."
std::string no_parent_directory_error();

// "Could not find quorv.toml or [tool.quorv] in pyproject.toml."
std::string_view configuration_not_found_error();

}  // namespace quorv::configuration
