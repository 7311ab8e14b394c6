/*
 * Checks how selected rule codes map to the implementations that run them, and how configured
 * options become the text those rules read. An alias is resolved to its core rule, and the
 * identity map leads back from the implementation to the code that was selected. Options are
 * collected for the selected codes from TOML settings, stored as JSON text and then read back
 * through a rule context.
 */
#include "python_rules/engine/native_identities.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configuration/toml_values.hpp"
#include "python_rules/engine/native_options.hpp"

namespace quorv::python_rules {
namespace {

using namespace std::string_literals;

// Rule options as the configuration hands them over.
model::RuleOptionSettings rule_options(std::string_view toml_text) {
    return configuration::setting_table_of(*configuration::parse_toml_document(toml_text));
}

TEST(NativeIdentities, PackAliasRunsAsTheCoreRuleItAliases) {
    const std::vector<std::string> selected{"QPDGA001", "QFH004"};
    auto codes = implementation_codes(selected);
    ASSERT_TRUE(codes.has_value()) << codes.error();
    // The result keeps the order of the selection, and a core code such as QFH004 maps to itself.
    EXPECT_EQ(*codes, (std::vector{"QFA001"s, "QFH004"s}));
    auto identities = select_native_identities(selected);
    ASSERT_TRUE(identities.has_value()) << identities.error();
    // The map is keyed by implementation, with the selected code as its value.
    EXPECT_EQ(identities->at("QFA001"), "QPDGA001");
}

TEST(NativeIdentities, TwoIdentitiesOfOneImplementationFail) {
    struct Case {
        std::vector<std::string> selected;
        std::string error;
    };
    // Selecting one code twice fails just like selecting an alias next to its core rule. The
    // message names the pair in selection order.
    const std::vector<Case> cases{
        {{"QFA001", "QPDGA001"},
         "Rules QFA001 and QPDGA001 select the same native implementation QFA001; select only one identity."},
        {{"QFH004", "QFH004"},
         "Rules QFH004 and QFH004 select the same native implementation QFH004; select only one identity."},
        {{"QFA001", "QFZ999"}, "Unknown native rule code: QFZ999"},
    };
    for (const Case& test : cases) {
        auto identities = select_native_identities(test.selected);
        ASSERT_FALSE(identities.has_value());
        EXPECT_EQ(identities.error(), test.error);
    }
    EXPECT_EQ(implementation_codes(std::vector{"QFZ999"s}).error(), "Unknown native rule code: QFZ999");
}

TEST(NativeOptions, DeclaredDefaultsAndConfiguredValues) {
    const std::vector<std::string> selected{"QFA001", "QPDG022"};
    auto defaults = collect_native_options(selected, model::RuleOptionSettings{});
    ASSERT_TRUE(defaults.has_value()) << defaults.error();
    // QFA001 has no entry at all, while QPDG022 gets its declared default without being
    // configured.
    EXPECT_EQ(*defaults, (NativeOptions{{"QPDG022", {{"approved_loader_boundaries", "[]"}}}}));

    auto configured_table = rule_options(R"(
QPDG022 = { approved_loader_boundaries = ["app.load", "app.\"x\""] }
QFA001 = { approved_loader_boundaries = ["ignored"] }
)");
    auto configured = collect_native_options(selected, configured_table);
    ASSERT_TRUE(configured.has_value()) << configured.error();
    // The TOML array comes back as compact JSON without spaces, and the quotes inside the second
    // string are escaped again.
    EXPECT_EQ(configured->at("QPDG022").at("approved_loader_boundaries"), R"(["app.load","app.\"x\""])");
    // An option the rule does not declare is dropped here without an error.
    EXPECT_FALSE(configured->contains("QFA001"));

    NativeRuleContext context;
    context.native_options = *configured;
    EXPECT_EQ(native_option_value(context, "QPDG022", "approved_loader_boundaries"),
              std::optional<std::string_view>(R"(["app.load","app.\"x\""])"));
    // An unknown option and a rule without options both read as an empty optional.
    EXPECT_FALSE(native_option_value(context, "QPDG022", "other").has_value());
    EXPECT_FALSE(native_option_value(context, "QFA001", "approved_loader_boundaries").has_value());
}

TEST(NativeOptions, AnUnreadableConfiguredValueFails) {
    // An array holding a table is no accepted value. The whole collection fails instead of falling
    // back to the default "[]".
    auto table = rule_options("QPDG022 = { approved_loader_boundaries = [{ a = 1 }] }");
    auto options = collect_native_options(std::vector{"QPDG022"s}, table);
    ASSERT_FALSE(options.has_value());
    EXPECT_EQ(options.error(), "data did not match any variant of untagged enum RuleOptionValue");
}

}  // namespace
}  // namespace quorv::python_rules
