/*
 * Pins down how JSON values become rule, option, limit and constraint records and how records are
 * written back. Text first goes through the JSON parser and then to a deserializer, which accepts
 * an object with named keys or an array in field order. Error texts are compared in full, so field
 * order, type names and wording are all fixed by these tests. Numeric ranges are tested at their
 * edges, and a last test writes a record out and reads it back.
 */
#include <gtest/gtest.h>

#include "catalogue/rule_metadata_json.hpp"

using namespace quorv;
using model::RuleOptionValue;
using support::json::Value;

namespace {

// Malformed text throws here, so a mistake in a test's JSON cannot pass for an error from the
// deserializer under test.
Value json(std::string_view text) {
    auto value = support::json::parse(text);
    if (!value) throw std::runtime_error(value.error());
    return *value;
}

// The members come without braces so that tests can wrap them and append more; appended text must
// start with its own comma.
const std::string kRequiredKeys =
    R"("code":"QFA001","family":"annotations","slug":"parameter-annotation","message":"m","severity":"error",)"
    R"("enabled_by_default":true,"analyzers":["python","svelte"],"execution_owner":"file","kind":"core")";

// This leaves out "default", which tests add themselves. Adding it here would make the reader
// refuse those texts for a repeated key.
const std::string kOptionKeys = R"("name":"max_modules","kind":"integer","required":false,"current_value":3)";

// Success becomes "ok", so a case that wrongly succeeds shows up as a plain string mismatch.
std::string rule_error(std::string_view text) {
    auto rule = catalogue::deserialize_rule_metadata(json(text));
    return rule ? "ok" : rule.error();
}

std::string option_error(std::string_view text) {
    auto option = catalogue::deserialize_rule_option_metadata(json(text));
    return option ? "ok" : option.error();
}

TEST(RuleMetadataJson, RequiredKeysAloneGiveEmptyOptionalParts) {
    auto rule = catalogue::deserialize_rule_metadata(json("{" + kRequiredKeys + "}"));
    ASSERT_TRUE(rule.has_value()) << rule.error();
    EXPECT_EQ(rule->analyzers, (std::vector<model::Analyzer>{model::Analyzer::Python, model::Analyzer::Svelte}));
    // These are presence tests on optionals: a cacheable holding false would also count as present
    // and fail here.
    EXPECT_FALSE(rule->remediation || rule->pack || rule->alias_of || rule->implementation_code || rule->source ||
                 rule->cacheable);
    EXPECT_TRUE(rule->options.empty() && rule->constraints.empty() && rule->thresholds.empty() &&
                rule->contract_behaviors.empty() && rule->configuration_inputs.empty() && rule->limits.empty());

    // For these optional fields an explicit null reads the same as a missing key. List fields
    // differ: a null for options is an error in the next test.
    auto nulls = catalogue::deserialize_rule_metadata(
        json("{" + kRequiredKeys + R"(,"remediation":null,"cacheable":null,"pack":null})"));
    ASSERT_TRUE(nulls.has_value()) << nulls.error();
    EXPECT_FALSE(nulls->remediation || nulls->cacheable || nulls->pack);
}

TEST(RuleMetadataJson, RecordErrors) {
    // The names appear in field order, which is also the slot order of the array form. There are
    // 21 of them, matching the length message in the last case.
    const std::string all_fields =
        "one of `code`, `family`, `slug`, `message`, `remediation`, `severity`, `enabled_by_default`, `analyzers`, "
        "`execution_owner`, `kind`, `pack`, `alias_of`, `implementation_code`, `source`, `cacheable`, `options`, "
        "`constraints`, `thresholds`, `contract_behaviors`, `configuration_inputs`, `limits`";
    struct Case {
        std::string text;
        std::string error;
    };
    // Missing fields are reported in field order, so an object with only a code complains about
    // family. A bad value is reported before missing fields: the "go" case lacks many keys but
    // fails on its analyzer. The nine-element array stops just short of kind, the tenth and last
    // required field.
    const std::vector<Case> cases{
        {"{" + kRequiredKeys + R"(,"options":null})", "invalid type: null, expected a sequence"},
        {"{" + kRequiredKeys + R"(,"colour":1})", "unknown field `colour`, expected " + all_fields},
        {R"({"code":"QFA001"})", "missing field `family`"},
        {R"({"family":"f","slug":"s","message":"m","severity":"e","enabled_by_default":true,)"
         R"("analyzers":[],"execution_owner":"file","kind":"core"})",
         "missing field `code`"},
        {R"({"code":"QFA001","analyzers":["go"]})",
         "unknown variant `go`, expected one of `python`, `rust`, `typescript`, `svelte`"},
        {R"({"code":5})", "invalid type: integer `5`, expected a string"},
        {R"("QFA001")", "invalid type: string \"QFA001\", expected struct RuleMetadata"},
        {R"(["QFA001","annotations","s","m",null,"error",true,["python"],"file"])",
         "invalid length 9, expected struct RuleMetadata with 21 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(rule_error(c.text), c.error) << c.text;
    // A repeated key never reaches the record: the reader refuses it first.
    EXPECT_FALSE(support::json::parse(R"({"code":"QFA001","code":"QFA001"})").has_value());
}

TEST(RuleMetadataJson, PositionalFormDefaultsTheLaterFields) {
    // Ten elements reach exactly to kind, so the eleven later fields take their empty defaults.
    // The null in the fifth slot stands for an absent remediation.
    auto rule = catalogue::deserialize_rule_metadata(
        json(R"(["QFA001","annotations","s","m",null,"error",true,["python"],"file","core"])"));
    ASSERT_TRUE(rule.has_value()) << rule.error();
    EXPECT_EQ(rule->kind, "core");
    EXPECT_FALSE(rule->remediation);
    EXPECT_TRUE(rule->limits.empty());

    // Thirteen elements fill the slots up to implementation_code. The null in the twelfth is
    // needed as a placeholder for alias_of, since position alone decides the field.
    auto longer = catalogue::deserialize_rule_metadata(
        json(R"(["QFA001","annotations","s","m","r","error",false,[],"file","pack","rust",null,"RSA001"])"));
    ASSERT_TRUE(longer.has_value()) << longer.error();
    EXPECT_EQ(longer->pack, "rust");
    EXPECT_EQ(longer->implementation_code, "RSA001");
    EXPECT_FALSE(longer->enabled_by_default);
}

TEST(RuleMetadataJson, OptionRecords) {
    // A null default means no default at all, the same as leaving the key out.
    auto option = catalogue::deserialize_rule_option_metadata(json("{" + kOptionKeys + R"(,"default":null})"));
    ASSERT_TRUE(option.has_value()) << option.error();
    EXPECT_FALSE(option->default_value.has_value());
    EXPECT_EQ(option->current_value, RuleOptionValue(std::int64_t{3}));

    struct Case {
        std::string text;
        std::string error;
    };
    // Leaving out current_value and giving it null fail differently: the first is a missing field,
    // the second a value that fits no alternative. The minimum 9223372036854775808 is one above
    // the largest signed 64-bit integer. An option array must have all ten slots, even when the
    // trailing ones are null.
    const std::vector<Case> cases{
        {R"({"name":"n","kind":"integer","required":false})", "missing field `current_value`"},
        {R"({"name":"n","kind":"integer","required":false,"current_value":null})",
         "data did not match any variant of untagged enum RuleOptionValue"},
        {"{" + kOptionKeys + R"(,"minimum":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"{" + kOptionKeys + R"(,"maximum":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {"{" + kOptionKeys + R"(,"minimum_items":-1})", "invalid value: integer `-1`, expected usize"},
        {R"(["n","integer",false,null,3,null,null,null,null])",
         "invalid length 9, expected struct RuleOptionMetadata with 10 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(option_error(c.text), c.error) << c.text;
    // The eighth slot is minimum and may be negative; the tenth is minimum_items and may be zero
    // but not below.
    EXPECT_EQ(option_error(R"(["n","integer",false,null,3,null,null,-5,null,0])"), "ok");
}

TEST(RuleMetadataJson, LimitValuesAreUnsigned32Bit) {
    // Both ends of the range are accepted: 4294967295 is 2^32 - 1, and the next integer is refused
    // below.
    for (std::string_view value : {"0", "4294967295"}) {
        auto limit = catalogue::deserialize_rule_limit_metadata(
            json(std::string(R"({"name":"n","description":"d","value":)") + std::string(value) + "}"));
        EXPECT_TRUE(limit.has_value()) << value;
    }
    auto large =
        catalogue::deserialize_rule_limit_metadata(json(R"({"name":"n","description":"d","value":4294967296})"));
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error(), "invalid value: integer `4294967296`, expected u32");
    // The array form goes through the same range check as the object form.
    auto negative = catalogue::deserialize_rule_limit_metadata(json(R"(["n","d",-1])"));
    ASSERT_FALSE(negative.has_value());
    EXPECT_EQ(negative.error(), "invalid value: integer `-1`, expected u32");
    auto constraint = catalogue::deserialize_rule_constraint_metadata(json(R"(["n","d",["a"]])"));
    ASSERT_TRUE(constraint.has_value());
    EXPECT_EQ(constraint->values, std::vector<std::string>{"a"});
}

TEST(RuleOptionValueJson, AlternativesInOrder) {
    // The result is dereferenced without a check in the lines below, so those texts must be ones
    // that parse and convert.
    auto read = [](std::string_view text) { return catalogue::deserialize_rule_option_value_json(json(text)); };
    EXPECT_EQ(*read("true"), RuleOptionValue(true));
    EXPECT_EQ(*read("9223372036854775807"), RuleOptionValue(std::int64_t{INT64_MAX}));
    EXPECT_EQ(*read("-9223372036854775808"), RuleOptionValue(std::int64_t{INT64_MIN}));
    EXPECT_EQ(*read(R"("x")"), RuleOptionValue(std::string("x")));
    EXPECT_EQ(*read(R"([1,"a"])"), RuleOptionValue(model::RuleOptionList{std::int64_t{1}, std::string("a")}));
    // The first number is one past the signed 64-bit maximum. Values such as 10.0 and 1e3 are
    // whole but written as floating point, so they are not taken as integers. A boolean is valid
    // alone but not inside a list, and lists do not nest.
    for (std::string_view text : {"9223372036854775808", "10.0", "1e3", "null", "{}", "[true]", "[null]", "[[1]]"}) {
        auto value = read(text);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error(), "data did not match any variant of untagged enum RuleOptionValue");
    }
    // Read on its own, a list item names its own type in the error; a bad item inside a list is
    // reported under the outer type, as in the loop above.
    auto item = catalogue::deserialize_rule_option_list_value_json(json("true"));
    ASSERT_FALSE(item.has_value());
    EXPECT_EQ(item.error(), "data did not match any variant of untagged enum RuleOptionListValue");
}

TEST(RuleOptionValueJson, CompactTextAndJsonForms) {
    model::RuleOptionList mixed{std::string("a"), std::int64_t{2}};
    EXPECT_EQ(catalogue::serialize_rule_option_value(mixed), R"(["a",2])");
    EXPECT_EQ(catalogue::serialize_rule_option_value(model::RuleOptionList{}), "[]");
    EXPECT_EQ(catalogue::serialize_rule_option_value(true), "true");
    EXPECT_EQ(catalogue::serialize_rule_option_value(std::int64_t{-7}), "-7");
    // Quotes and newlines are escaped, so the output remains one line of valid JSON.
    EXPECT_EQ(catalogue::serialize_rule_option_value(std::string("say \"hi\"\n")), R"("say \"hi\"\n")");
    // Converting to a JSON value and writing that compactly must give the same text as the direct
    // serializer.
    EXPECT_EQ(support::json::write_compact(catalogue::rule_option_value_to_json(mixed)), R"(["a",2])");

    // The initializers follow the struct's member order, so inserting or reordering a field shifts
    // them. Absent optionals are written as null rather than left out, and default_value appears
    // under the key "default".
    model::RuleOptionMetadata option{"max_modules", "integer",    false, std::int64_t{10}, std::int64_t{10},
                                     std::nullopt,  std::nullopt, 1,     std::nullopt,     std::nullopt};
    EXPECT_EQ(support::json::write_compact(catalogue::rule_option_metadata_to_json(option)),
              R"({"name":"max_modules","kind":"integer","required":false,"default":10,"current_value":10,)"
              R"("description":null,"choices":null,"minimum":1,"maximum":null,"minimum_items":null})");
}

TEST(RuleMetadataJson, RecordsReadBackFromTheirJsonForm) {
    // The input mixes forms, with the option as an object and the limit as an array, because the
    // record must not depend on how it was written. A cacheable of false also has to survive as
    // present, not turn into absent.
    auto rule = catalogue::deserialize_rule_metadata(json("{" + kRequiredKeys + R"(,"options":[{)" + kOptionKeys +
                                                          R"(,"default":3}],)"
                                                          R"("limits":[["n","d",4]],"cacheable":false})"));
    ASSERT_TRUE(rule.has_value()) << rule.error();
    auto again = catalogue::deserialize_rule_metadata(catalogue::rule_metadata_to_json(*rule));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *rule);
}

}  // namespace
