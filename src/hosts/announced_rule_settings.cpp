#include "hosts/announced_rule_settings.hpp"

#include <algorithm>

#include "model/analyzer.hpp"
#include "support/json.hpp"
#include "support/unicode.hpp"

namespace quorv::hosts {

namespace {

namespace json = support::json;

// A command-line argument may hold 128 KiB; settings beyond this are left
// to the file.
constexpr std::size_t kLargestAnnouncement = 64 * 1024;

bool has_custom_rule_options(const model::RuleOptionSettings& options) {
    return std::any_of(options.begin(), options.end(), [](const auto& entry) { return entry.first.starts_with('X'); });
}

}  // namespace

std::optional<std::string> announced_rule_settings(const configuration::Configuration& configuration,
                                                   const std::filesystem::path& configuration_directory) {
    if (!configuration.target_name || configuration_directory.empty() ||
        has_custom_rule_options(configuration.rule_options))
        return std::nullopt;
    // The host reads its arguments as UTF-8; a directory that is not stays
    // the host's to find.
    if (!support::unicode::is_valid_utf8(configuration_directory.native())) return std::nullopt;
    json::Object settings;
    settings.set("name", *configuration.target_name);
    settings.set("analyzer", model::analyzer_name(configuration.analyzer));
    settings.set("directory", configuration_directory.string());
    settings.set("root", configuration.root);
    settings.set("rule_paths", json::text_array_value(configuration.rule_paths));
    settings.set("rule_modules", json::text_array_value(configuration.rule_modules));
    settings.set("select", json::text_array_value(configuration.select));
    settings.set("warn", json::text_array_value(configuration.warn));
    settings.set("ignore", json::text_array_value(configuration.ignore));
    std::string text = json::write_compact(json::Value(std::move(settings)));
    if (text.size() > kLargestAnnouncement) return std::nullopt;
    return text;
}

}  // namespace quorv::hosts
