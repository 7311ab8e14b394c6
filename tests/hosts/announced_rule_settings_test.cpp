// The settings a web or Rust host is told on its command line, and where
// it is told none and reads the configuration file itself.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hosts/announced_rule_settings.hpp"
#include "support/temp_dir.hpp"

namespace quorv::hosts {
namespace {

// Starting point for the settings in the next test. It holds a non-ASCII rule path, spelled as
// UTF-8 bytes, and an option for a built-in rule, which must not stop the target from being
// announced.
configuration::Configuration rust_target() {
    configuration::Configuration target;
    target.analyzer = model::Analyzer::Rust;
    target.target_name = "core";
    target.root = "crates/core";
    target.rule_paths = {"rules", "more/r\xc3\xa9gles.py"};
    target.rule_modules = {"acme.rules"};
    target.select = {"QPRS", "XCORE"};
    target.warn = {"XNOTE"};
    target.ignore = {"XCORE9"};
    // Options of built-in rules are no business of the host.
    target.rule_options["QPRS101"] = model::SettingValue{model::SettingValue::Table{}};
    return target;
}

// Keys come in a fixed order, the quote in the directory is escaped and the non-ASCII letter stays
// as raw UTF-8. The QPRS101 option leaves no trace in the text.
TEST(AnnouncedRuleSettingsTest, NamedTargetsAreAnnouncedUnlessTheFileAloneCanTell) {
    EXPECT_EQ(announced_rule_settings(rust_target(), "/repo \"x\""),
              R"({"name":"core","analyzer":"rust","directory":"/repo \"x\"","root":"crates/core",)"
              R"("rule_paths":["rules","more/r)"
              "\xc3\xa9"
              R"(gles.py"],"rule_modules":["acme.rules"],"select":["QPRS","XCORE"],"warn":["XNOTE"],)"
              R"("ignore":["XCORE9"]})");

    configuration::Configuration legacy = rust_target();
    legacy.target_name.reset();
    configuration::Configuration custom_options = rust_target();
    custom_options.rule_options["XCORE001"] = model::SettingValue{model::SettingValue::Table{}};
    configuration::Configuration huge = rust_target();
    // Each path is 23 characters, so 10000 of them make 230000 bytes before quotes and commas,
    // well past the 128 KiB that Linux allows for one argument.
    huge.rule_paths.assign(10000, "rules/some_rule_file.py");
    struct Case {
        const char* what;
        configuration::Configuration target;
        std::filesystem::path directory;
    };
    // Each case changes one thing about a target that is otherwise announced, so a refusal can be
    // pinned on that change.
    const Case unannounced[] = {
        {"legacy target", legacy, "/repo"},
        {"custom rule options", custom_options, "/repo"},
        {"no directory", rust_target(), ""},
        {"directory that is not UTF-8", rust_target(), "/repo/\xff"},
        {"more than an argument holds", huge, "/repo"},
    };
    for (const Case& c : unannounced) EXPECT_EQ(announced_rule_settings(c.target, c.directory), std::nullopt) << c.what;
}

TEST(AnnouncedRuleSettingsTest, TheCustomCheckHostIsToldTheNamedTargetsThatCanBeAnnounced) {
    test_support::TempDir repo;
    repo.write("quorv.toml", "");
    // Resolved first because the same path is given to the targets and supplies the directory in
    // the expected text.
    const std::filesystem::path file = std::filesystem::canonical(repo.path()) / "quorv.toml";
    const auto loaded = [&](std::optional<std::string> name, bool custom_options = false) {
        configuration::LoadedConfiguration target{file, {}};
        target.configuration.target_name = std::move(name);
        target.configuration.rule_paths = {"rules"};
        if (custom_options) target.configuration.rule_options["XAPP001"] = model::SettingValue{std::string("on")};
        return target;
    };
    // The last target copies ordinary settings but names a file in a folder that was not created.
    const std::vector<configuration::LoadedConfiguration> targets = {
        loaded("app"), loaded("other"), loaded(std::nullopt), loaded("options", true),
        configuration::LoadedConfiguration{repo.path() / "gone/quorv.toml", loaded("gone").configuration}};
    const std::string directory = file.parent_path().string();
    // Three names are asked for and one comes back: "options" has custom rule options and the file
    // of "gone" does not exist. "other" could be announced but is not asked for.
    EXPECT_EQ(announced_custom_check_rules(targets, {"app", "options", "gone"}),
              R"({"app":{"name":"app","analyzer":"python","directory":")" + directory +
                  R"(","root":".","rule_paths":["rules"],"rule_modules":[],"select":[],"warn":[],"ignore":[]}})");
    EXPECT_EQ(announced_custom_check_rules(targets, {}), "{}");
}

}  // namespace
}  // namespace quorv::hosts
