/*
 * Checks that TOML values become SettingValue objects without losing their kind, first by
 * converting single nodes and then by loading a configuration and looking at its rule_options.
 */
#include "configuration/toml_values.hpp"

#include <gtest/gtest.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using Value = model::SettingValue;
using Table = model::SettingValue::Table;
using List = model::SettingValue::Array;
using testing_support::load_one;

TEST(SettingValues, EveryTomlFormKeepsItsKindAndValue) {
    struct Case {
        const char* toml;
        Value expected;
    };
    // The kinds must stay apart: the float 1.5 and the string "1.5" are different settings. Dates,
    // times and date-times all become a DateTime that holds their text, and nested arrays and
    // tables are converted at every level shown.
    const std::vector<Case> cases{
        {"v = true", {true}},
        {"v = -3", {-3}},
        {"v = 1.5", {1.5}},
        {"v = \"1.5\"", {"1.5"}},
        {"v = 1979-05-27", {Value::DateTime{"1979-05-27"}}},
        {"v = 07:32:00", {Value::DateTime{"07:32:00"}}},
        {"v = 1979-05-27T07:32:00Z", {Value::DateTime{"1979-05-27T07:32:00Z"}}},
        {"v = [\"a\", 1, [2]]", {List{{"a"}, {1}, {List{{2}}}}}},
        {"v = []", {List{}}},
        {"v = { b = 1, a = { c = \"x\" } }", {Table{{"a", {Table{{"c", {"x"}}}}}, {"b", {1}}}}},
    };
    for (const Case& c : cases) {
        auto document = parse_toml_document(c.toml);
        ASSERT_TRUE(document) << c.toml;
        EXPECT_EQ(setting_value_of(*document->get("v")), c.expected) << c.toml;
    }
}

TEST(SettingValues, TheTargetCarriesItsRuleOptionsAsSettings) {
    const Configuration c = load_one(
        "roots = [\"src\"]\nrule_packs = [\"dagster\"]\nselect = [\"QF\", \"QPDG\"]\n"
        "[rule_options.QPDG022]\napproved_loader_boundaries = [\"app.load\"]\n");
    // The outer key is the rule code and its value is a table of options, so the list sits two
    // levels down.
    const model::RuleOptionSettings expected{
        {"QPDG022", {Table{{"approved_loader_boundaries", {List{{"app.load"}}}}}}}};
    EXPECT_EQ(c.rule_options, expected);
}

}  // namespace
}  // namespace quorv::configuration
