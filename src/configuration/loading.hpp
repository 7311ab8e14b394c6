#pragma once

// Finding, reading and loading the configuration file: `quorv.toml`, or
// the `[tool.quorv]` table of a `pyproject.toml`, searched from a start
// directory upward.
//
// Every loader taking a start directory reads the file once. The overloads
// taking a `ConfigurationDocument` work on a file already read, so that a
// run that needs several answers reads it only once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "configuration/configuration.hpp"
#include "configuration/rule_settings.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

struct ConfigurationSource {
    std::filesystem::path path;
    ConfigurationKind kind = ConfigurationKind::QuorvToml;
};

// A configuration file as read and parsed.
struct ConfigurationDocument {
    ConfigurationSource source;
    std::string text;
    toml::table document;
};

// The configuration file path and the value of one key of its
// configuration table, of any TOML type.
struct DupesConfigurationValue {
    std::filesystem::path path;
    std::shared_ptr<const toml::node> value;  // nullptr when absent
};

support::Result<ConfigurationSource> find_configuration_file(const std::filesystem::path& start);

// Finds, reads and parses the configuration file.
support::Result<ConfigurationDocument> read_configuration_document(const std::filesystem::path& start);

// The configuration table of a document: the whole document, or its
// `[tool.quorv]` table.
support::Result<const toml::table*> configuration_table(const ConfigurationDocument& document);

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

// Nothing is checked; the `dupes` command checks the value itself.
support::Result<DupesConfigurationValue> load_dupes_configuration(const std::filesystem::path& start,
                                                                  std::string_view key);

// The check of a whole configuration table in either form.
support::Status validate_configuration_shape(const toml::table& table);

// "Configuration has no parent directory."
std::string no_parent_directory_error();

// "Could not find quorv.toml or [tool.quorv] in pyproject.toml."
std::string_view configuration_not_found_error();

}  // namespace quorv::configuration
