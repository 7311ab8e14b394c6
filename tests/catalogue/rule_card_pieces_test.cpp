/*
 * Checks how rule metadata becomes the text rows of a rule card, how naming contracts are picked
 * for a rule, and when a project counts as declaring custom rules. Inputs are built in memory, and
 * most expectations are exact strings, so labels and row order are part of what is fixed here. The
 * last test passes a request to a host callback and follows the reply back to the caller.
 */
#include <gtest/gtest.h>

#include "catalogue/custom_rule_metadata.hpp"
#include "catalogue/rule_card_pieces.hpp"

using namespace quorv;
using Rows = std::vector<std::pair<std::string, std::string>>;

namespace {

// The input is deliberately not alphabetical: sorting by name would put python first and fail.
TEST(RuleCardPieces, AnalyzerNamesKeepListOrder) {
    std::vector<model::Analyzer> analyzers{model::Analyzer::Svelte, model::Analyzer::Python, model::Analyzer::Rust,
                                           model::Analyzer::Typescript};
    EXPECT_EQ(catalogue::analyzer_names(analyzers),
              (std::vector<std::string>{"svelte", "python", "rust", "typescript"}));
}

TEST(RuleCardPieces, OptionTableRows) {
    model::RuleOptionMetadata option;
    option.name = "paths";
    option.kind = "string_list";
    option.default_value = model::RuleOptionList{};
    option.current_value = model::RuleOptionList{std::string("src"), std::int64_t{2}};
    // Zero is a present value and prints as "0", while an absent bound prints as "None".
    option.minimum_items = 0;
    // The whole row list is compared, so order matters as well as text. Absent choices print as
    // JSON null, but an absent description or bound prints as "None". The current value is compact
    // JSON, with strings quoted and integers bare.
    EXPECT_EQ(catalogue::render_rule_option_table(option), (Rows{{"Type", "list[string]"},
                                                                 {"Required", "false"},
                                                                 {"Default", "[]"},
                                                                 {"Current value", R"(["src",2])"},
                                                                 {"Description", "None"},
                                                                 {"Choices", "null"},
                                                                 {"Minimum", "None"},
                                                                 {"Maximum", "None"},
                                                                 {"Minimum items", "0"}}));

    model::RuleOptionMetadata required;
    required.name = "mode";
    required.kind = "string";
    required.required = true;
    required.current_value = std::string("fast");
    required.description = "How to run.";
    required.choices = std::vector<std::string>{"fast", "slow"};
    required.minimum = -1;
    Rows rows = catalogue::render_rule_option_table(required);
    // With no default set, a required option shows the word "required" in the Default row instead
    // of "None".
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Default", "required"}));
    // A string value keeps its JSON quotes, whereas the description below is shown as plain text.
    EXPECT_EQ(rows[3].second, R"("fast")");
    EXPECT_EQ(rows[4].second, "How to run.");
    EXPECT_EQ(rows[5].second, R"(["fast","slow"])");
    EXPECT_EQ(rows[6].second, "-1");

    model::RuleOptionMetadata integers;
    integers.kind = "integer_list";
    EXPECT_EQ(catalogue::render_rule_option_table(integers)[0].second, "list[integer]");
    EXPECT_EQ(catalogue::render_option_value(std::nullopt), "None");
}

// The collector is a template over the contract type, so this small local struct can stand in as
// its element. The defaulted equality is what lets the result vectors be compared.
struct Contract {
    std::string pattern;
    std::string behavior;
    friend bool operator==(const Contract&, const Contract&) = default;
};

TEST(RuleCardPieces, NamingContractsMatchingTheRulesBehaviours) {
    model::RuleMetadata rule;
    rule.contract_behaviors = {"returns-bool"};
    std::vector<Contract> contracts{{"is_*", "returns-bool"}, {"get_*", "returns-value"}, {"has_*", "returns-bool"}};
    // Both contracts with the listed behaviour are kept, in input order: is_* then has_*, with
    // get_* dropped. Once the rule lists no behaviours, nothing matches.
    EXPECT_EQ(catalogue::collect_rule_naming_contracts<Contract>(contracts, rule),
              (std::vector<Contract>{{"is_*", "returns-bool"}, {"has_*", "returns-bool"}}));
    rule.contract_behaviors.clear();
    EXPECT_TRUE(catalogue::collect_rule_naming_contracts<Contract>(contracts, rule).empty());
}

TEST(CustomRuleMetadata, DeclaredByPathsModulesOrCustomOptions) {
    using Table = model::SettingValue::Table;
    const model::RuleOptionSettings none;
    const model::RuleOptionSettings custom{{"XAPI1", {Table{{"a", {1}}}}}};
    // Options given for a built-in code do not count as a declaration, while options for XAPI1 do.
    // Any one of paths, modules or such options is enough.
    const model::RuleOptionSettings builtin{{"QPRSS001", {Table{{"max_statements", {3}}}}}};
    EXPECT_FALSE(catalogue::declares_custom_rules({}, {}, none));
    EXPECT_FALSE(catalogue::declares_custom_rules({}, {}, builtin));
    EXPECT_TRUE(catalogue::declares_custom_rules({}, {}, custom));
    EXPECT_TRUE(catalogue::declares_custom_rules({"rules"}, {}, none));
    EXPECT_TRUE(catalogue::declares_custom_rules({}, {"pkg.rules"}, none));
}

TEST(CustomRuleMetadata, GoesThroughTheHostWhenOneIsGiven) {
    catalogue::CustomRuleMetadataRequest request;
    request.rule_paths = {"rules"};
    // An empty host is reported through the result's error. Only a fragment of the message is
    // compared, which leaves the rest of its wording free.
    auto without_host = catalogue::load_host_rule_metadata({}, request);
    ASSERT_FALSE(without_host.has_value());
    EXPECT_NE(without_host.error().find("metadata host"), std::string::npos);

    catalogue::CustomRuleMetadataHost host = [](const catalogue::CustomRuleMetadataRequest& seen) {
        catalogue::ProjectRuleCatalogue reply;
        // The reply holds one blank record per path received, so a catalogue of size 1 shows both
        // that the request reached the host and that its reply came back.
        reply.catalogue = std::vector<model::RuleMetadata>(seen.rule_paths.size());
        return support::Result<catalogue::ProjectRuleCatalogue>(std::move(reply));
    };
    auto with_host = catalogue::load_host_rule_metadata(host, request);
    ASSERT_TRUE(with_host.has_value());
    EXPECT_EQ(with_host->catalogue.size(), 1u);
}

}  // namespace
