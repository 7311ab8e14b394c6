/*
 * Checks how selectors are matched against the rules that a configuration can use. candidates_for
 * picks rules from the built-in catalogue by pack, applicable_to narrows them to one analyzer, and
 * validate passes both lists to validate_rule_selectors. Having the two lists lets the validator
 * tell a selector that matches nothing from one that matches rules of another analyzer. The last
 * test runs the same check over the keys of a loaded configuration.
 */
#include "configuration/selector_validation.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/builtin_catalogue.hpp"
#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using model::Analyzer;
using testing_support::load_one;

// Core rules and those of the given packs, in catalogue order.
RuleRefs candidates_for(const std::vector<std::string>& packs) {
    // The result holds addresses of catalogue entries and not copies, so those entries must
    // outlive each use of the list.
    RuleRefs rules;
    auto catalogue = catalogue::builtin_rules();
    EXPECT_TRUE(catalogue) << catalogue.error();
    for (const auto& rule : *catalogue) {
        // A rule without a pack is in whatever packs are given; with an empty list those are the
        // ones left.
        if (!rule.pack || std::find(packs.begin(), packs.end(), *rule.pack) != packs.end()) rules.push_back(&rule);
    }
    return rules;
}

// Keeps the order and the same pointers, so the result is a subset of the candidates, as the
// validator's two lists are meant to be.
RuleRefs applicable_to(const RuleRefs& candidates, Analyzer analyzer) {
    RuleRefs rules;
    for (const auto* rule : candidates) {
        if (std::find(rule->analyzers.begin(), rule->analyzers.end(), analyzer) != rule->analyzers.end()) {
            rules.push_back(rule);
        }
    }
    return rules;
}

// Builds both lists afresh for each call. The key has no effect on the lists and is passed on for
// the message.
support::Status validate(const std::vector<std::string>& selectors, Analyzer analyzer,
                         const std::vector<std::string>& packs, std::string_view key = "select") {
    const RuleRefs candidates = candidates_for(packs);
    return validate_rule_selectors(key, selectors, applicable_to(candidates, analyzer), candidates, analyzer);
}

// An empty selector list is valid. QPDG022 passes because its pack is named in the call.
TEST(ValidateRuleSelectors, AcceptsSelectorsOfApplicableRules) {
    EXPECT_TRUE(validate({}, Analyzer::Python, {}));
    EXPECT_TRUE(validate({"QF", "QFA001", "QFS010", "QFL106"}, Analyzer::Python, {}));
    EXPECT_TRUE(validate({"QPDG022"}, Analyzer::Python, {"dagster"}));
}

TEST(ValidateRuleSelectors, WordsEachOutcome) {
    // QF is fine, so the error has to come from the second selector, and from its form.
    EXPECT_EQ(validate({"QF", "qf"}, Analyzer::Python, {}).error(), "Config key select contains invalid selector qf.");
    // QPDG is well formed, but without the dagster pack no candidate matches it.
    EXPECT_EQ(validate({"QPDG"}, Analyzer::Python, {}, "warn").error(),
              "Config key warn contains selector QPDG, but it matches no rules in the configured catalogue. Activate "
              "the required rule pack, or correct or remove the selector.");
    // A full code is worded as selecting a rule, while the prefix in the next case is worded as a
    // selector that the key contains. In both, the pack is active and the analyzer is the wrong
    // one.
    EXPECT_EQ(validate({"QFA001"}, Analyzer::Typescript, {"typescript"}).error(),
              "Config key select selects rule QFA001, but matching rules are not applicable to analyzer typescript.");
    EXPECT_EQ(validate({"QPTS"}, Analyzer::Python, {"typescript"}, "ignore").error(),
              "Config key ignore contains selector QPTS, but matching rules are not applicable to analyzer python.");
    // With both lists empty even QF matches nothing, and the message is the catalogue one and not
    // the analyzer one.
    EXPECT_EQ(validate_rule_selectors("select", {"QF"}, {}, {}, Analyzer::Python).error(),
              "Config key select contains selector QF, but it matches no rules in the configured catalogue. Activate "
              "the required rule pack, or correct or remove the selector.");
}

// Just the first failure is returned. The test therefore clears each group once it has been
// reported, so that the next one comes to light: warn, then ignore, then rule_ignores.
TEST(ValidateSelectorKeys, ChecksGroupsInOrderThenRuleIgnores) {
    // No rule pack is set, so these three well-formed prefixes have nothing to match. Loading
    // alone lets them through.
    Configuration configuration = load_one(R"(
        roots = ["src"]
        warn = ["QPDG"]
        ignore = ["QPTS"]
        [[rule_ignores]]
        rules = ["QPSK"]
        paths = ["src/**"]
        reason = "r"
    )");
    // The packs and the analyzer come from the loaded configuration, so the lists fit the keys
    // being checked.
    const RuleRefs candidates = candidates_for(configuration.rule_packs);
    const RuleRefs applicable = applicable_to(candidates, configuration.analyzer);
    EXPECT_EQ(validate_selector_keys(configuration, applicable, candidates).error(),
              "Config key warn contains selector QPDG, but it matches no rules in the configured catalogue. Activate "
              "the required rule pack, or correct or remove the selector.");
    configuration.warn.clear();
    EXPECT_EQ(validate_selector_keys(configuration, applicable, candidates).error(),
              "Config key ignore contains selector QPTS, but it matches no rules in the configured catalogue. Activate "
              "the required rule pack, or correct or remove the selector.");
    configuration.ignore.clear();
    EXPECT_EQ(validate_selector_keys(configuration, applicable, candidates).error(),
              "Config key rule_ignores.rules contains selector QPSK, but it matches no rules in the configured "
              "catalogue. Activate the required rule pack, or correct or remove the selector.");
    // With the last bad group gone the same lists validate, which shows that the earlier errors
    // came from the selectors.
    configuration.rule_ignores.clear();
    EXPECT_TRUE(validate_selector_keys(configuration, applicable, candidates));
}

}  // namespace
}  // namespace quorv::configuration
