/*
 * Exercises the path from a rule catalogue to the blocking, warning and ignored lists for one
 * analyzer. Candidates are collected from core rules and configured packs, selectors sort them
 * into tiers, and a further check refuses two rules that share one implementation. A small
 * hand-made catalogue makes the expected lists short, while later tests run the same steps on the
 * built-in rules. Candidate lists hold pointers, so the records they came from must outlive them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/custom_rule_metadata.hpp"
#include "catalogue/rule_candidates.hpp"
#include "catalogue/rule_selection.hpp"

using namespace quorv;
using catalogue::RuleRefs;
using catalogue::RuleSelectors;
using Codes = std::vector<std::string>;

namespace {

using model::Analyzer;

// A small candidate list: five Python core rules (QFL106 disabled by
// default), a core rule shared with Rust, a Rust pack rule and a pack
// rule that reuses QFA001's implementation.
class SmallCatalogue {
public:
    // The order of these calls is the candidate order that expected lists follow, and some tests
    // use positions directly: index 5 is QPRSA001. Append new rules at the end, and expect the
    // applicable lists to change.
    SmallCatalogue() {
        add("QFA001", {Analyzer::Python});
        add("QFA002", {Analyzer::Python});
        add("QFL105", {Analyzer::Python});
        add("QFL106", {Analyzer::Python}, false);
        add("QFR001", {Analyzer::Python, Analyzer::Rust});
        add("QPRSA001", {Analyzer::Rust});
        add("QPDGA001", {Analyzer::Python}, true, "QFA001");
    }
    // The pointers refer to records inside this object, so keep it alive while using them. A
    // copied object would still point at the records of its source.
    const RuleRefs& refs() const { return refs_; }

private:
    void add(std::string code, std::vector<Analyzer> analyzers, bool enabled = true,
             std::optional<std::string> alias = std::nullopt) {
        // Growing a deque at its end leaves references to existing elements valid, so pointers
        // stored earlier hold. A vector could move its records and leave them dangling.
        model::RuleMetadata& rule = rules_.emplace_back();
        rule.code = std::move(code);
        rule.analyzers = std::move(analyzers);
        rule.enabled_by_default = enabled;
        rule.alias_of = std::move(alias);
        refs_.push_back(&rule);
    }
    std::deque<model::RuleMetadata> rules_;
    RuleRefs refs_;
};

Codes codes_of(const RuleRefs& rules) {
    Codes codes;
    for (const auto* rule : rules) codes.push_back(rule->code);
    return codes;
}

// An empty string means success. This goes through the policy call, which includes the
// shared-implementation check that plain selection leaves out.
std::string selection_error(const RuleRefs& candidates, Analyzer analyzer, const RuleSelectors& selectors) {
    auto selection = catalogue::resolve_rule_policy(candidates, analyzer, selectors);
    return selection ? std::string() : catalogue::format_rule_selection_error(selection.error());
}

std::span<const model::RuleMetadata> builtin() {
    auto rules = catalogue::rule_catalogue();
    // ASSERT macros return without a value and cannot be used in a function that returns one,
    // hence the softer check.
    EXPECT_TRUE(rules.has_value());
    return *rules;
}

struct TierCase {
    const char* name;
    // Selectors are given in the order select, warn, ignore, and the tier lists below follow the
    // same order.
    RuleSelectors selectors;
    Codes blocking;
    Codes warning;
    Codes ignored;
};

TEST(RuleSelection, TiersFollowSelectorsAndDefaults) {
    // A prefix picks up only rules enabled by default, while a full code also reaches a disabled
    // one: "QF" leaves out QFL106 and "QFL106" selects it. Ignoring works differently, as the
    // prefix QFL takes QFL106 as well. Ignore also beats select, so QFA001 moves from blocking to
    // ignored. The order of selectors has no effect on the order of results.
    const std::vector<TierCase> cases = {
        {"empty select runs nothing", {{}, {}, {}}, {}, {}, {}},
        {"prefix skips rules disabled by default", {{"QF"}, {}, {}}, {"QFA001", "QFA002", "QFL105", "QFR001"}, {}, {}},
        {"full code selects a disabled rule", {{"QFL106"}, {}, {}}, {"QFL106"}, {}, {}},
        {"ignore wins over select", {{"QF"}, {}, {"QFA001"}}, {"QFA002", "QFL105", "QFR001"}, {}, {"QFA001"}},
        {"ignore takes disabled rules too", {{"QFA"}, {}, {"QFL"}}, {"QFA001", "QFA002"}, {}, {"QFL105", "QFL106"}},
        {"warn prefix and full code",
         {{"QFA"}, {"QFL1", "QFL106"}, {}},
         {"QFA001", "QFA002"},
         {"QFL105", "QFL106"},
         {}},
        {"pack prefix", {{"QPDG"}, {}, {}}, {"QPDGA001"}, {}, {}},
        {"lists keep candidate order",
         {{"QFR001", "QFA002", "QFA001"}, {}, {}},
         {"QFA001", "QFA002", "QFR001"},
         {},
         {}},
    };
    SmallCatalogue small;
    for (const TierCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto selection = catalogue::resolve_rule_selection(small.refs(), Analyzer::Python, c.selectors);
        ASSERT_TRUE(selection.has_value()) << catalogue::format_rule_selection_error(selection.error());
        // The applicable list depends on the analyzer and not on the selectors, so it is the same
        // for all cases. It includes QFL106, which is disabled by default, and leaves out the Rust
        // pack rule.
        EXPECT_EQ(codes_of(selection->applicable),
                  (Codes{"QFA001", "QFA002", "QFL105", "QFL106", "QFR001", "QPDGA001"}));
        EXPECT_EQ(codes_of(selection->blocking), c.blocking);
        EXPECT_EQ(codes_of(selection->warning), c.warning);
        EXPECT_EQ(codes_of(selection->ignored), c.ignored);
    }
}

TEST(RuleSelection, AnalyzerFilterKeepsOnlyItsRules) {
    SmallCatalogue small;
    // The two prefixes cover all codes in the small catalogue, so what is missing from the result
    // was dropped by the analyzer filter. QFR001 stays because Rust is one of its two analyzers.
    auto selection = catalogue::resolve_rule_selection(small.refs(), Analyzer::Rust, {{"QF", "QP"}, {}, {}});
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(codes_of(selection->applicable), (Codes{"QFR001", "QPRSA001"}));
    EXPECT_EQ(codes_of(selection->blocking), (Codes{"QFR001", "QPRSA001"}));
}

struct ErrorCase {
    const char* name;
    Analyzer analyzer;
    RuleSelectors selectors;
    // This is the complete formatted text, so a change in wording or in the debug form of an error
    // shows up here.
    std::string message;
};

// Selector errors come first, then rules placed in two tiers, then shared implementations.
TEST(RuleSelection, ErrorsAndTheirPrecedence) {
    // Groups are examined as select, warn, ignore, and selectors in list order. A well-formed QFZ
    // that matches nothing is therefore reported before the malformed "bad" in a later group, and
    // QFZ9 before "x". With a rule in all three groups, the warning and ignored clash is the one
    // reported. The alias check spans blocking and warning together and names the blocking rule
    // first, so QPDGA001 precedes QFA001 when the two are split. The exact flag is true for a full
    // code and false for a prefix.
    const std::vector<ErrorCase> cases = {
        {"digit after QF",
         Analyzer::Python,
         {{"QF1"}, {}, {}},
         R"(Invalid rule policy: InvalidSelector { group: "select", selector: "QF1" })"},
        {"four digits",
         Analyzer::Python,
         {{}, {"QFA0001"}, {}},
         R"(Invalid rule policy: InvalidSelector { group: "warn", selector: "QFA0001" })"},
        {"lower case",
         Analyzer::Python,
         {{}, {}, {"qfa001"}},
         R"(Invalid rule policy: InvalidSelector { group: "ignore", selector: "qfa001" })"},
        {"other analyzer's prefix",
         Analyzer::Python,
         {{"QPRS"}, {}, {}},
         R"(Invalid rule policy: SelectorMatchesOnlyInapplicableRules { group: "select", selector: "QPRS", exact: false })"},
        {"core rule on a rust target",
         Analyzer::Rust,
         {{"QFA001"}, {}, {}},
         R"(Invalid rule policy: SelectorMatchesOnlyInapplicableRules { group: "select", selector: "QFA001", exact: true })"},
        {"pack not configured",
         Analyzer::Python,
         {{"QPTS"}, {}, {}},
         R"(Invalid rule policy: SelectorMatchesNoConfiguredRule { group: "select", selector: "QPTS" })"},
        {"select group first",
         Analyzer::Python,
         {{"QFZ"}, {"bad"}, {}},
         R"(Invalid rule policy: SelectorMatchesNoConfiguredRule { group: "select", selector: "QFZ" })"},
        {"first bad selector of a group",
         Analyzer::Python,
         {{"QFA", "QFZ9", "x"}, {}, {}},
         R"(Invalid rule policy: SelectorMatchesNoConfiguredRule { group: "select", selector: "QFZ9" })"},
        {"prefix select and full-code warn",
         Analyzer::Python,
         {{"QFA"}, {"QFA001"}, {}},
         "Rule QFA001 cannot be configured as both blocking and warning."},
        {"warn and ignore",
         Analyzer::Python,
         {{}, {"QFA002"}, {"QFA"}},
         "Rule QFA002 cannot be configured as both warning and ignored."},
        {"all three groups",
         Analyzer::Python,
         {{"QFA001"}, {"QFA001"}, {"QFA001"}},
         "Rule QFA001 cannot be configured as both warning and ignored."},
        {"selector errors before tier conflicts",
         Analyzer::Python,
         {{"QFA"}, {"QFA001"}, {"QFZ"}},
         R"(Invalid rule policy: SelectorMatchesNoConfiguredRule { group: "ignore", selector: "QFZ" })"},
        {"pack alias and its core rule",
         Analyzer::Python,
         {{"QFA001", "QPDGA001"}, {}, {}},
         "Rules QFA001 and QPDGA001 select the same native implementation QFA001; select only one identity."},
        {"alias split across tiers",
         Analyzer::Python,
         {{"QPDGA001"}, {"QFA001"}, {}},
         "Rules QPDGA001 and QFA001 select the same native implementation QFA001; select only one identity."},
    };
    SmallCatalogue small;
    // The trace adds the case name to a failure, since all cases share the same comparison line.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selection_error(small.refs(), c.analyzer, c.selectors), c.message);
    }
}

TEST(RuleSelection, EmptyCandidatesFailTheFirstSelector) {
    EXPECT_EQ(selection_error({}, Analyzer::Python, {{"QF"}, {}, {}}),
              R"(Invalid rule policy: SelectorMatchesNoConfiguredRule { group: "select", selector: "QF" })");
    // With no selectors there is nothing to fail, so an empty candidate list is accepted.
    EXPECT_EQ(selection_error({}, Analyzer::Python, {{}, {}, {}}), "");
}

TEST(RuleSelection, SelectionAloneDoesNotCheckImplementations) {
    SmallCatalogue small;
    auto selection =
        catalogue::resolve_rule_selection(small.refs(), Analyzer::Python, {{"QFA001", "QPDGA001"}, {}, {}});
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(codes_of(selection->blocking), (Codes{"QFA001", "QPDGA001"}));
}

TEST(RuleSelection, DuplicateImplementationsNameTheStoredCodeFirst) {
    SmallCatalogue small;
    const RuleRefs& rules = small.refs();
    // The same record listed twice counts as a duplicate, so a caller must pass each rule once.
    auto repeated = catalogue::check_duplicate_implementations({rules[0], rules[1], rules[0]});
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(
        repeated->debug(),
        R"(DuplicateImplementation { first_code: "QFA001", second_code: "QFA001", implementation_code: "QFA001" })");
    // None of these three shares an implementation identity with another, so the check returns an
    // empty optional.
    EXPECT_FALSE(catalogue::check_duplicate_implementations({rules[0], rules[1], rules[5]}).has_value());
    // The first repeat in list order is reported, not the first identity.
    auto nested = catalogue::check_duplicate_implementations({rules[0], rules[1], rules[1], rules[0], rules[0]});
    ASSERT_TRUE(nested.has_value());
    const auto* reported = nested->get_if<policy::RuleSelectionError::DuplicateImplementation>();
    ASSERT_NE(reported, nullptr);
    // In the list 0, 1, 1, 0, 0 the third entry completes the first repeat, so QFA002 is named on
    // both sides even though QFA001 appeared earlier.
    EXPECT_EQ(std::tie(reported->first_code, reported->second_code), std::tie(rules[1]->code, rules[1]->code));
    // If these two codes were equal, the comparison above could not tell which repeat was
    // reported.
    EXPECT_NE(rules[0]->code, rules[1]->code);
}

TEST(RuleSelection, BuiltinPackAliasesShareTheirImplementation) {
    const auto& rules = builtin();
    auto web = catalogue::collect_rules_by_code(rules, Codes{"typescript", "sveltekit"});
    RuleRefs pair;
    for (const auto* rule : web) {
        // Narrowing to the two rules keeps the direct check independent of other rules in the
        // packs.
        if (rule->code == "QPTSP001" || rule->code == "QPSKP001") pair.push_back(rule);
    }
    // The order is settled first because the message names the rules in list order.
    ASSERT_EQ(codes_of(pair), (Codes{"QPTSP001", "QPSKP001"}));
    auto duplicate = catalogue::check_duplicate_implementations(pair);
    ASSERT_TRUE(duplicate.has_value());
    EXPECT_EQ(catalogue::format_rule_selection_error(*duplicate),
              "Rules QPTSP001 and QPSKP001 select the same native implementation QPTSP001; select only one identity.");
    // The prefix QP reaches the same pair through the policy call for the Svelte analyzer, and the
    // message must not differ from that of the direct check.
    EXPECT_EQ(selection_error(web, Analyzer::Svelte, {{"QP"}, {}, {}}),
              "Rules QPTSP001 and QPSKP001 select the same native implementation QPTSP001; select only one identity.");

    auto dagster = catalogue::collect_rules_by_code(rules, Codes{"dagster"});
    // The clash needs both sides: QF brings in QFA001 and QPDG its pack alias. Selecting QPDG
    // alone succeeds below.
    EXPECT_EQ(selection_error(dagster, Analyzer::Python, {{"QF", "QPDG"}, {}, {}}),
              "Rules QFA001 and QPDGA001 select the same native implementation QFA001; select only one identity.");
    auto pack_only = catalogue::resolve_rule_policy(dagster, Analyzer::Python, {{"QPDG"}, {}, {}});
    ASSERT_TRUE(pack_only.has_value());
    // The list holds pointers, so the projection reads the code through each one before comparing.
    auto alias = std::ranges::find(pack_only->blocking, std::string("QPDGA001"),
                                   [](const model::RuleMetadata* rule) { return rule->code; });
    ASSERT_NE(alias, pack_only->blocking.end());
    // For an alias, the identity is the code it points to and not its own, which is what makes the
    // pair above collide.
    EXPECT_EQ(model::implementation_identity(**alias), "QFA001");
}

TEST(RuleCandidates, CoreRulesThenConfiguredPacksInCatalogueOrder) {
    const auto& rules = builtin();
    auto none = catalogue::collect_rules_by_code(rules, Codes{});
    for (const auto* rule : none) EXPECT_FALSE(rule->pack.has_value()) << rule->code;
    // A pack name that matches nothing adds no rules and raises no error.
    auto with_rust = catalogue::collect_rules_by_code(rules, Codes{"rust", "unknown"});
    // The size check also protects the comparison below, which reads as many entries from the
    // second list as the first one has. It compares pointers, so both lists must refer to the same
    // catalogue records.
    ASSERT_GT(with_rust.size(), none.size());
    EXPECT_TRUE(std::equal(none.begin(), none.end(), with_rust.begin()));
    // What follows the shared core prefix must belong to the requested pack, which shows that
    // packs come after core rules and are not mixed in.
    for (auto it = with_rust.begin() + static_cast<std::ptrdiff_t>(none.size()); it != with_rust.end(); ++it) {
        EXPECT_EQ((*it)->pack, std::optional<std::string>("rust")) << (*it)->code;
    }
    // Pack names are case-sensitive: "Rust" adds nothing, just like an unknown name.
    EXPECT_TRUE(catalogue::collect_rules_by_code(rules, Codes{"Rust"}).size() == none.size());
}

TEST(BuiltinRuleMetadata, ListsCarryConfiguredOptions) {
    catalogue::CustomRuleMetadataRequest request;
    request.rule_packs = {"dagster"};
    request.select = {"QPDG"};
    request.ignore = {"QPDGA001"};
    using Value = model::SettingValue;
    // The nesting is rule code, then option name, then value, here a list with one string.
    request.rule_options = {{"QPDG022", {Value::Table{{"approved_loader_boundaries", {Value::Array{{"loaders"}}}}}}}};
    auto project = catalogue::load_builtin_rule_metadata(request);
    ASSERT_TRUE(project.has_value()) << project.error();
    EXPECT_EQ(project->ignored.size(), 1u);
    EXPECT_EQ(project->ignored.front().code, "QPDGA001");
    // The configured value must be visible in the blocking list as well as in the full catalogue.
    // Checking one list alone would miss options applied after the other had been filled.
    for (const auto* list : {&project->catalogue, &project->blocking}) {
        auto rule = std::ranges::find(*list, std::string("QPDG022"), &model::RuleMetadata::code);
        // Stopping here keeps the next line from dereferencing the end iterator.
        ASSERT_NE(rule, list->end());
        EXPECT_EQ(rule->options.front().current_value,
                  model::RuleOptionValue(model::RuleOptionList{std::string("loaders")}));
    }
    EXPECT_TRUE(project->warnings.empty());
    // The ignored rule also matches the selected prefix QPDG, so its absence shows that ignore
    // won.
    EXPECT_EQ(std::ranges::count(project->blocking, std::string("QPDGA001"), &model::RuleMetadata::code), 0);
}

TEST(BuiltinRuleMetadata, SelectionErrorsUseTheirMessages) {
    catalogue::CustomRuleMetadataRequest request;
    request.select = {"QF"};
    // The prefix already puts QFA001 in blocking, so naming it under warn places it in two tiers.
    request.warn = {"QFA001"};
    auto conflict = catalogue::load_builtin_rule_metadata(request);
    ASSERT_FALSE(conflict.has_value());
    EXPECT_EQ(conflict.error(), "Rule QFA001 cannot be configured as both blocking and warning.");

    // The request is reused, so the earlier warn entry is removed and the error can come only from
    // select. QFA001 does exist but is not a Rust rule, which gives the inapplicable error and not
    // the one for an unmatched selector.
    request.warn.clear();
    request.analyzer = Analyzer::Rust;
    request.select = {"QFA001"};
    auto inapplicable = catalogue::load_builtin_rule_metadata(request);
    ASSERT_FALSE(inapplicable.has_value());
    EXPECT_EQ(
        inapplicable.error(),
        R"(Invalid rule policy: SelectorMatchesOnlyInapplicableRules { group: "select", selector: "QFA001", exact: true })");
}

}  // namespace
