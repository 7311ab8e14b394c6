/*
 * Covers how configured settings are written into rule options, which setting values can become
 * option values, and which option metadata counts as consistent. The applying tests start from
 * copies of built-in rules and compare options before and after. The consistency tests build one
 * rule around a hand-made option and change one property at a time. A last test covers indexing
 * rules by code.
 */
#include <gtest/gtest.h>

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/rule_option_values.hpp"

using namespace quorv;
using model::RuleMetadata;
using model::RuleOptionMetadata;
using model::RuleOptionValue;

namespace {

using Value = model::SettingValue;
using Table = model::SettingValue::Table;
using List = model::SettingValue::Array;

// The rules come back in the order of the codes, which the tests rely on when they index. Both
// layers of the lookup result are dereferenced, so a code must exist in the built-in catalogue.
std::vector<RuleMetadata> catalogue_rules(std::initializer_list<std::string_view> codes) {
    std::vector<RuleMetadata> rules;
    for (std::string_view code : codes) rules.push_back(**catalogue::find_catalogue_rule(code));
    return rules;
}

TEST(ApplyRuleOptionValues, ConfiguredValuesReplaceCurrentValuesOfPackRules) {
    auto rules = catalogue_rules({"QFA001", "QPRSS001", "QPRSL102"});
    // The core rule QFA001 is given a value and stays as it was, and the name "unknown" is passed
    // over without an error. A configured value replaces current_value alone: the default stays 40
    // when the current value becomes 55.
    auto applied = catalogue::apply_configured_rule_options(
        rules,
        {{"QFA001", {Table{{"max_statements", {3}}}}},
         {"QPRSS001", {Table{{"max_statements", {55}}, {"unknown", {1}}}}},
         {"QPRSL102", {Table{{"packages", {List{{"syn"}, {2}}}}, {"remediation", {Value::DateTime{"1979-05-27"}}}}}}});
    ASSERT_TRUE(applied.has_value()) << applied.error();
    EXPECT_EQ((*applied)[0], rules[0]);
    EXPECT_EQ((*applied)[1].options[0].current_value, RuleOptionValue(std::int64_t{55}));
    EXPECT_EQ((*applied)[1].options[0].default_value, RuleOptionValue(std::int64_t{40}));
    EXPECT_EQ((*applied)[2].options[0].current_value,
              RuleOptionValue(model::RuleOptionList{std::string("syn"), std::int64_t{2}}));
    // A date-time setting has no alternative of its own among option values and arrives as its
    // text.
    EXPECT_EQ((*applied)[2].options[1].current_value, RuleOptionValue(std::string("1979-05-27")));
    EXPECT_EQ((*applied)[2].options[2], rules[2].options[2]);
}

TEST(ApplyRuleOptionValues, CoreOnlyEntriesAndNonTablesChangeNothing) {
    auto rules = catalogue_rules({"QFA001", "QPRSS001"});
    // The call edits its argument in place, so the untouched original serves as the reference. An
    // entry that is a plain 5 instead of a table is skipped and does not count as a failure.
    auto copy = rules;
    ASSERT_TRUE(catalogue::apply_rule_option_values(copy, {{"QFA001", {Table{{"x", {1}}}}}, {"QPRSS001", {5}}}));
    EXPECT_EQ(copy, rules);
}

TEST(ApplyRuleOptionValues, UnreadableValueStopsAndKeepsEarlierChanges) {
    auto rules = catalogue_rules({"QPRSS001", "QPRSS002", "QPRSS003"});
    // Changes are not rolled back. The first rule already holds 41 when 2.5 fails on the second,
    // and the third is never reached, so it keeps 20. A caller that needs all or nothing has to
    // work on a copy.
    auto status = catalogue::apply_rule_option_values(rules, {{"QPRSS001", {Table{{"max_statements", {41}}}}},
                                                              {"QPRSS002", {Table{{"max_distinct_calls", {2.5}}}}},
                                                              {"QPRSS003", {Table{{"max_locals", {9}}}}}});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(),
              "Rule QPRSS002 option max_distinct_calls has an invalid value: data did not match any variant of "
              "untagged enum RuleOptionValue.");
    EXPECT_EQ(rules[0].options[0].current_value, RuleOptionValue(std::int64_t{41}));
    EXPECT_EQ(rules[2].options[0].current_value, RuleOptionValue(std::int64_t{20}));
}

TEST(RuleOptionSetting, ValueForms) {
    // The text "1.5" stays a string and is not parsed as a number, while the float 1.5 has no
    // option form and is refused.
    const Table table{{"flag", {true}},
                      {"text", {"1.5"}},
                      {"number", {-3}},
                      {"float", {1.5}},
                      {"inline", {Table{{"a", {1}}}}},
                      {"mixed", {List{{"a"}, {1}, {Value::DateTime{"07:32:00"}}}}},
                      {"nested", {List{{List{{1}}}}}}};
    auto read = [&](const std::string& key) { return catalogue::deserialize_rule_option_value(table.at(key)); };
    EXPECT_EQ(*read("flag"), RuleOptionValue(true));
    EXPECT_EQ(*read("text"), RuleOptionValue(std::string("1.5")));
    EXPECT_EQ(*read("number"), RuleOptionValue(std::int64_t{-3}));
    // Inside a list, a date-time also turns into its text, so the time ends up as a string item.
    EXPECT_EQ(*read("mixed"),
              RuleOptionValue(model::RuleOptionList{std::string("a"), std::int64_t{1}, std::string("07:32:00")}));
    for (const std::string key : {"float", "inline", "nested"}) {
        auto value = read(key);
        ASSERT_FALSE(value.has_value()) << key;
        EXPECT_EQ(value.error(), "data did not match any variant of untagged enum RuleOptionValue");
    }
}

// The fixed code XAPI1 reappears in the expected message of the test that checks error text.
RuleMetadata rule_with(RuleOptionMetadata option) {
    RuleMetadata rule;
    rule.code = "XAPI1";
    rule.options.push_back(std::move(option));
    return rule;
}

RuleOptionMetadata optional_option(std::string name, std::string kind, RuleOptionValue value) {
    RuleOptionMetadata option;
    option.name = std::move(name);
    option.kind = std::move(kind);
    // The value is copied into the default before it is moved into current_value; in the other
    // order the default would take a moved-from value.
    option.default_value = value;
    option.current_value = std::move(value);
    return option;
}

// This reduces the check to yes or no, which hides the reason for a refusal. Keep each refused
// option one property away from an accepted one, or a case may fail for something it does not mean
// to test.
bool consistent(const RuleOptionMetadata& option) {
    return catalogue::check_catalogue_option_metadata(rule_with(option)).has_value();
}

TEST(CheckCatalogueOptionMetadata, NamesMustBeSnakeCaseWords) {
    // Digits are allowed within a word, as in v2, but a word must start with a letter, so max_2nd
    // is refused below. Empty words from doubled, leading or trailing underscores are refused too.
    for (std::string name : {"max_v2", "a", "max_modules"}) {
        EXPECT_TRUE(consistent(optional_option(name, "integer", std::int64_t{1}))) << name;
    }
    for (std::string name : {"", "max__modules", "_max", "max_", "Max", "max_2nd", "max-modules"}) {
        EXPECT_FALSE(consistent(optional_option(name, "integer", std::int64_t{1}))) << name;
    }
}

TEST(CheckCatalogueOptionMetadata, ReportsTheFirstInconsistentOption) {
    RuleMetadata rule = rule_with(optional_option("depth", "integer", std::int64_t{1}));
    // The second option is valid by itself and fails for repeating a name. The third has a bad
    // name, yet the message speaks of depth, so checking stops at the first fault in list order.
    rule.options.push_back(optional_option("depth", "integer", std::int64_t{1}));
    rule.options.push_back(optional_option("Bad", "integer", std::int64_t{1}));
    auto status = catalogue::check_catalogue_option_metadata(rule);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "Catalogue rule XAPI1 option depth contains incompatible metadata.");
}

TEST(CheckCatalogueOptionMetadata, RequiredExactlyWithoutDefault) {
    // Being required and having a default exclude each other, and an option must have exactly one
    // of the two.
    auto required_with_default = optional_option("n", "boolean", true);
    required_with_default.required = true;
    EXPECT_FALSE(consistent(required_with_default));
    auto optional_without_default = optional_option("n", "boolean", true);
    optional_without_default.default_value.reset();
    EXPECT_FALSE(consistent(optional_without_default));
    // An unknown kind is refused, and so is a value whose type does not fit its kind.
    EXPECT_FALSE(consistent(optional_option("n", "float", true)));
    EXPECT_FALSE(consistent(optional_option("n", "boolean", std::int64_t{1})));
    auto blank_description = optional_option("n", "boolean", true);
    // A description may be absent, but one made of spaces alone is refused.
    blank_description.description = "  ";
    EXPECT_FALSE(consistent(blank_description));
}

TEST(CheckCatalogueOptionMetadata, StringChoices) {
    auto with_choices = [](std::vector<std::string> choices, std::string current) {
        RuleOptionMetadata option;
        option.name = "mode";
        option.kind = "string";
        // Being required with no default keeps the default rule satisfied, so the outcomes below
        // depend on the choices. These must be non-empty and distinct, and must contain the
        // current value.
        option.required = true;
        option.current_value = std::move(current);
        option.choices = std::move(choices);
        return option;
    };
    EXPECT_TRUE(consistent(with_choices({"a", "b"}, "a")));
    EXPECT_FALSE(consistent(with_choices({}, "a")));
    EXPECT_FALSE(consistent(with_choices({"a", "a"}, "a")));
    EXPECT_FALSE(consistent(with_choices({"a", "b"}, "c")));
    auto with_minimum = optional_option("mode", "string", std::string("a"));
    // A numeric bound does not belong on a string option, even when everything else fits.
    with_minimum.minimum = 1;
    EXPECT_FALSE(consistent(with_minimum));
}

TEST(CheckCatalogueOptionMetadata, IntegerBoundsAndListSizes) {
    auto bounded = [](std::int64_t minimum, std::int64_t maximum, std::int64_t fallback, std::int64_t current) {
        RuleOptionMetadata option = optional_option("limit", "integer", current);
        // The helper sets the default and the current value to the same number; overriding the
        // default here lets each be pushed out of range separately.
        option.default_value = fallback;
        option.minimum = minimum;
        option.maximum = maximum;
        return option;
    };
    EXPECT_TRUE(consistent(bounded(1, 5, 2, 3)));
    // The three refusals are an inverted range (5 to 3), a default of 0 below the minimum of 1,
    // and a current value of 6 above the maximum of 5.
    EXPECT_FALSE(consistent(bounded(5, 3, 4, 4)));
    EXPECT_FALSE(consistent(bounded(1, 5, 0, 3)));
    EXPECT_FALSE(consistent(bounded(1, 5, 3, 6)));

    auto empty_list = optional_option("names", "string_list", model::RuleOptionList{});
    EXPECT_TRUE(consistent(empty_list));
    EXPECT_TRUE(consistent(optional_option("numbers", "integer_list", model::RuleOptionList{})));
    // An empty list is fine until a minimum size applies: zero items is fewer than one.
    empty_list.minimum_items = 1;
    EXPECT_FALSE(consistent(empty_list));
    EXPECT_FALSE(consistent(optional_option("names", "string_list", model::RuleOptionList{std::int64_t{1}})));
}

TEST(IndexCatalogueRules, LaterRuleReplacesEarlier) {
    RuleMetadata first, second;
    first.code = second.code = "X1";
    first.slug = "first";
    second.slug = "second";
    // A repeated code causes no error. The later record takes the place of the earlier one, so
    // list order decides which survives.
    auto index = catalogue::index_catalogue_rules({first, second});
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at("X1").slug, "second");
}

}  // namespace
