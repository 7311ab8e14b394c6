#pragma once

// The TOML side of a read configuration file, for the configuration
// component's own readers and checks.

#include <filesystem>
#include <memory>
#include <string_view>

#include <toml++/toml.h>

#include "configuration/loading.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

struct ParsedDocument {
    toml::table table;
};

// The configuration table of a document: the whole document, or its
// `[tool.quorv]` table.
support::Result<const toml::table*> configuration_table(const ConfigurationDocument& document);

// The check of a whole configuration table in either form.
support::Status validate_configuration_shape(const toml::table& table);

// The configuration file path and the value of one key of its
// configuration table, of any TOML type.
struct DupesConfigurationValue {
    std::filesystem::path path;
    std::shared_ptr<const toml::node> value;  // nullptr when absent
};

// Nothing is checked; the `dupes` command checks the value itself.
support::Result<DupesConfigurationValue> load_dupes_configuration(const std::filesystem::path& start,
                                                                  std::string_view key);
DupesConfigurationValue load_dupes_configuration(const ConfigurationDocument& document, std::string_view key);

}  // namespace quorv::configuration
