// The settings a web or Rust host is told on its command line, and where
// it is told none and reads the configuration file itself.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hosts/announced_rule_settings.hpp"

namespace quorv::hosts {
namespace {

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
    huge.rule_paths.assign(10000, "rules/some_rule_file.py");
    struct Case {
        const char* what;
        configuration::Configuration target;
        std::filesystem::path directory;
    };
    const Case unannounced[] = {
        {"legacy target", legacy, "/repo"},
        {"custom rule options", custom_options, "/repo"},
        {"no directory", rust_target(), ""},
        {"directory that is not UTF-8", rust_target(), "/repo/\xff"},
        {"more than an argument holds", huge, "/repo"},
    };
    for (const Case& c : unannounced) EXPECT_EQ(announced_rule_settings(c.target, c.directory), std::nullopt) << c.what;
}

}  // namespace
}  // namespace quorv::hosts
