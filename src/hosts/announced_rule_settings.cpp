/*
 * Turns the rule settings of loaded configurations into compact JSON text that can be handed to a
 * host when it is started. One function makes the text for a single target, the other an object
 * keyed by target name, and both draw their settings from the same helper, which declines a target
 * whose settings cannot be passed this way. Both measure the finished text against the same limit.
 * When it is exceeded the first returns nothing, while the second returns an empty object.
 */
#include "hosts/announced_rule_settings.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "model/analyzer.hpp"
#include "support/json.hpp"
#include "support/unicode.hpp"

namespace quorv::hosts {

namespace {

namespace json = support::json;

// A command-line argument or environment entry may hold 128 KiB; settings
// beyond this are left to the file.
constexpr std::size_t kLargestAnnouncement = 64 * 1024;

// Only the first character of an option's key counts, and one match is enough to keep the whole
// target from being announced. Empty options give false.
bool has_custom_rule_options(const model::RuleOptionSettings& options) {
    return std::any_of(options.begin(), options.end(), [](const auto& entry) { return entry.first.starts_with('X'); });
}

std::optional<json::Value> announced_value(const configuration::Configuration& configuration,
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
    return json::Value(std::move(settings));
}

}  // namespace

std::optional<std::string> announced_rule_settings(const configuration::Configuration& configuration,
                                                   const std::filesystem::path& configuration_directory) {
    auto settings = announced_value(configuration, configuration_directory);
    if (!settings) return std::nullopt;
    std::string text = json::write_compact(*settings);
    // The limit counts bytes of the finished JSON, escapes and punctuation included: 65536 bytes
    // still pass, 65537 do not.
    if (text.size() > kLargestAnnouncement) return std::nullopt;
    return text;
}

std::string announced_custom_check_rules(const std::vector<configuration::LoadedConfiguration>& targets,
                                         const std::vector<std::string>& names) {
    const std::set<std::string> wanted(names.begin(), names.end());
    json::Object announced;
    for (const configuration::LoadedConfiguration& target : targets) {
        const auto& name = target.configuration.target_name;
        if (!name || !wanted.contains(*name)) continue;
        // As preparation names the target's repository root.
        std::error_code error;
        // The overload with an error code does not throw for a directory that is missing or cannot
        // be resolved; that target is left out and the others are still announced.
        const std::filesystem::path directory = std::filesystem::canonical(target.path.parent_path(), error);
        if (error) continue;
        if (auto settings = announced_value(target.configuration, directory))
            announced.set(*name, std::move(*settings));
    }
    std::string text = json::write_compact(json::Value(std::move(announced)));
    // The limit holds for the object as a whole, so exceeding it drops the settings of all
    // targets, not just of the one that went over.
    if (text.size() > kLargestAnnouncement) return "{}";
    return text;
}

}  // namespace quorv::hosts
