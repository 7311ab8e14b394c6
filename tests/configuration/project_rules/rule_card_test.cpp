/*
 * Checks the text card printed for one rule and the policy flags shown on it, along with the
 * catalogue loading they rest on. The first test renders handmade metadata with handmade flags;
 * the colour and policy tests load a project, look the rule up in its catalogue and derive the
 * flags from rule, configuration and project together. The remaining tests cover loading itself:
 * which built-in rules a target sees, how an unmatched selector is reported and how custom rules
 * come in through a host callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "configuration/project_rules/project_rule_catalogue.hpp"
#include "configuration/project_rules/rule_card.hpp"

namespace quorv::configuration {
namespace {

// Fills the metadata so that each optional card section has something to print. Several lists are
// out of sorted order, because the card sorts them: the analyzers go in as Rust, Python and come
// out as "python, rust".
model::RuleMetadata sample_rule() {
    model::RuleMetadata rule;
    rule.code = "QPXA001";
    rule.family = "structure";
    rule.slug = "sample-rule";
    rule.message = "samples must be tidy";
    rule.severity = "error";
    rule.enabled_by_default = false;
    rule.analyzers = {model::Analyzer::Rust, model::Analyzer::Python};
    rule.execution_owner = "file";
    rule.kind = "pack";
    rule.pack = "dagster";
    rule.alias_of = "QFA001";
    rule.source = "custom.rules";
    rule.cacheable = false;
    // The constraints print in the order a, b, while the values within one constraint stay as
    // given.
    rule.constraints = {{"b", "Second constraint", {"x", "y"}}, {"a", "First constraint", {"only"}}};
    // The sample configuration sets max_a to 10 and has no max_b, so the card shows one value and
    // one "not configured".
    rule.thresholds = {"max_b", "max_a"};
    rule.contract_behaviors = {"returns-bool"};
    // Each input prints a line even without a value: ui_kit and the unrecognised name "unknown"
    // end after the colon. The input ownership_roots is answered from the configured roots, and
    // test_layout from the default, since the sample configuration leaves it unset.
    rule.configuration_inputs = {"tests", "ownership_roots", "ui_kit", "unknown", "test_layout", "shadcn"};
    // The expected order agrees with the keys, a before z. Sorting by label would put "Maximum
    // depth" first.
    rule.limits = {{"z", "Maximum depth", 3}, {"a", "Minimum width", 1}};
    model::RuleOptionMetadata mode;
    mode.name = "mode";
    mode.kind = "string";
    mode.default_value = std::string("fast");
    mode.current_value = std::string("slow");
    model::RuleOptionMetadata items;
    items.name = "items";
    // The kind integer_list is printed as list[integer]. This option is required and has no
    // default, so its Default line reads "required" instead of a value.
    items.kind = "integer_list";
    items.required = true;
    items.current_value = model::RuleOptionList{std::int64_t{1}};
    rule.options = {mode, items};
    return rule;
}

// Mixes entries that concern the sample rule with others that do not, so the expected card also
// proves what is filtered out.
Configuration sample_configuration() {
    Configuration configuration;
    configuration.roots = {"src"};
    configuration.tests = {"tests", "more"};
    configuration.shadcn = "components/ui";
    // The card lists the thresholds named by the rule, so "other" does not appear.
    configuration.thresholds = {{"max_a", 10}, {"other", 2}};
    // Contracts are picked by behaviour: the rule names returns-bool, which keeps is_* and has_*
    // and drops do_*. The card then sorts them by pattern, has_* first.
    configuration.contracts = {{"is_*", "returns-bool"}, {"do_*", "no-return"}, {"has_*", "returns-bool"}};
    // Exceptions match on the rule's own code. The entry for QFA001 stays off the card although
    // the sample rule is an alias of it. An empty symbol list is shown as "file-level".
    configuration.rule_exceptions = {{"QPXA001", "src/a.py", "legacy", {}},
                                     {"QFA001", "src/c.py", "other rule", {}},
                                     {"QPXA001", "src/b.py", "migration", {"load", "Service.save"}}};
    configuration.rule_ignores = {{{"QPX"}, {"src/gen/**", "build/**"}, "generated"},
                                  {{"QPXB"}, {"x/**"}, "not this rule"},
                                  {{"QPXA001"}, {"y.py"}, "exact"}};
    return configuration;
}

TEST(RuleCard, EverySectionInOrder) {
    // The flags are, in order, selected, blocking, warning and ignored, and print as yes, no, yes,
    // no. The last argument turns colour off.
    const std::string card = render_rule_card(sample_rule(), sample_configuration(), {true, false, true, false}, false);
    EXPECT_EQ(card,
              "QPXA001 sample-rule\n"
              "\n"
              "Authored metadata:\n"
              "Family: structure\n"
              "Severity: error\n"
              "Kind: pack\n"
              "Pack: dagster\n"
              "Alias: QFA001\n"
              "Analyzers: python, rust\n"
              "Enabled by default: no\n"
              "Execution owner: file\n"
              "Cacheability: false\n"
              "Source: custom.rules\n"
              "Message: samples must be tidy\n"
              "Remediation: None provided.\n"
              "\n"
              "Loaded project policy:\n"
              "Selected: yes\n"
              "Blocking: no\n"
              "Warning: yes\n"
              "Ignored: no\n"
              "\n"
              "Constraints:\n"
              "  First constraint: only\n"
              "  Second constraint: x, y\n"
              "\n"
              "Thresholds:\n"
              "  max_a: 10 (base value; role or path overrides may apply)\n"
              "  max_b: not configured (base value; role or path overrides may apply)\n"
              "\n"
              "Naming contracts:\n"
              "  has_*: returns-bool\n"
              "  is_*: returns-bool\n"
              "\n"
              "Effective configuration:\n"
              "  ownership_roots: src\n"
              "  shadcn: components/ui\n"
              "  test_layout: mirrored\n"
              "  tests: tests, more\n"
              "  ui_kit: \n"
              "  unknown: \n"
              "\n"
              "Fixed limits:\n"
              "  Minimum width: 1\n"
              "  Maximum depth: 3\n"
              "\n"
              "Options:\n"
              "  items\n"
              "    Type: list[integer]\n"
              "    Required: true\n"
              "    Default: required\n"
              "    Current value: [1]\n"
              "    Description: None\n"
              "    Choices: null\n"
              "    Minimum: None\n"
              "    Maximum: None\n"
              "    Minimum items: None\n"
              "  mode\n"
              "    Type: string\n"
              "    Required: false\n"
              "    Default: \"fast\"\n"
              "    Current value: \"slow\"\n"
              "    Description: None\n"
              "    Choices: null\n"
              "    Minimum: None\n"
              "    Maximum: None\n"
              "    Minimum items: None\n"
              "\n"
              "Active exceptions:\n"
              "  src/a.py: file-level\n"
              "    Reason: legacy\n"
              "  src/b.py: load, Service.save\n"
              "    Reason: migration\n"
              "\n"
              "Active path-scoped rule ignores:\n"
              "  src/gen/**, build/**\n"
              "    Reason: generated\n"
              "  y.py\n"
              "    Reason: exact\n");
}

// Passes an empty host, which is enough as long as the configuration names no custom rules.
support::Result<catalogue::ProjectRuleCatalogue> project_of(const Configuration& configuration) {
    return load_custom_rule_metadata(configuration, "/repo", {});
}

// The result is a reference reached through the project's catalogue, not a copy, so callers keep
// the project in a local variable while they use the rule.
const model::RuleMetadata& rule_in(const catalogue::ProjectRuleCatalogue& project, std::string_view code) {
    auto rule = std::ranges::find(project.catalogue, code, &model::RuleMetadata::code);
    EXPECT_NE(rule, project.catalogue.end()) << code;
    return *rule;
}

TEST(RuleCard, BareCardInColour) {
    Configuration configuration;
    configuration.select = {"QF"};
    auto project = project_of(configuration);
    ASSERT_TRUE(project.has_value()) << project.error();
    const model::RuleMetadata& rule = rule_in(*project, "QFA001");
    const std::string card =
        render_rule_card(rule, configuration, rule_card_policy(rule, configuration, *project), true);
    // Escape codes surround the rule code and the metadata labels, while values, section headings
    // and policy lines stay plain. Sections with nothing to show, such as constraints or options,
    // vanish together with their headings. An undeclared cacheability is distinct from the "false"
    // of the sample rule, and a missing pack or alias prints None.
    EXPECT_EQ(card,
              "\x1b[1;38;5;208mQFA001\x1b[0m parameter-annotation\n"
              "\n"
              "Authored metadata:\n"
              "\x1b[2mFamily:\x1b[0m annotations\n"
              "\x1b[2mSeverity:\x1b[0m error\n"
              "\x1b[2mKind:\x1b[0m core\n"
              "\x1b[2mPack:\x1b[0m None\n"
              "\x1b[2mAlias:\x1b[0m None\n"
              "\x1b[2mAnalyzers:\x1b[0m python\n"
              "\x1b[2mEnabled by default:\x1b[0m yes\n"
              "\x1b[2mExecution owner:\x1b[0m file\n"
              "\x1b[2mCacheability:\x1b[0m undeclared\n"
              "\x1b[2mSource:\x1b[0m core\n"
              "\x1b[2mMessage:\x1b[0m function parameters must define type annotations\n"
              "\x1b[2mRemediation:\x1b[0m Annotate every parameter with the value type accepted by the function.\n"
              "\n"
              "Loaded project policy:\n"
              "Selected: yes\n"
              "Blocking: yes\n"
              "Warning: no\n"
              "Ignored: no\n");
}

// One configuration's selectors, the rule to look up and the flags expected for it.
struct PolicyCase {
    const char* name;
    std::vector<std::string> select;
    std::vector<std::string> warn;
    std::vector<std::string> ignore;
    const char* code;
    RuleCardPolicy policy;
};

TEST(RuleCard, PolicyFlags) {
    // A rule disabled by default needs its full code in select; the prefix QF alone leaves QFL106
    // out. A warn selector also counts as selecting: with select QFA and warn QFL1, QFL105 is
    // selected and warning but not blocking. Ignoring takes away blocking and leaves selected set.
    const std::vector<PolicyCase> cases = {
        {"default selection", {"QF"}, {}, {}, "QFA001", {true, true, false, false}},
        {"prefix skips a rule disabled by default", {"QF"}, {}, {}, "QFL106", {false, false, false, false}},
        {"dead code adds the full code", {"QF", "QFL106"}, {}, {}, "QFL106", {true, true, false, false}},
        {"ignored but still selected", {"QF"}, {}, {"QFA001"}, "QFA001", {true, false, false, true}},
        {"warn prefix", {"QFA"}, {"QFL1"}, {}, "QFL105", {true, false, true, false}},
        {"not selected at all", {"QFA"}, {}, {}, "QFL105", {false, false, false, false}},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration configuration;
        configuration.select = c.select;
        configuration.warn = c.warn;
        configuration.ignore = c.ignore;
        // The flags need the loaded lists as well as the configuration, so the load has to succeed
        // before the policy can be asked for.
        auto project = project_of(configuration);
        ASSERT_TRUE(project.has_value()) << project.error();
        const RuleCardPolicy policy = rule_card_policy(rule_in(*project, c.code), configuration, *project);
        EXPECT_EQ(policy.selected, c.policy.selected);
        EXPECT_EQ(policy.blocking, c.policy.blocking);
        EXPECT_EQ(policy.warning, c.policy.warning);
        EXPECT_EQ(policy.ignored, c.policy.ignored);
    }
}

TEST(ProjectRuleCatalogue, BuiltinCatalogueServesOnlyTheTarget) {
    Configuration configuration;
    configuration.select = {"QF"};
    auto project = project_of(configuration);
    ASSERT_TRUE(project.has_value());
    // These rules belong to packs that the configuration does not activate, so they must be absent
    // from the catalogue itself, not merely unselected.
    for (const char* code : {"QPRSA001", "QPDGA001", "QPTSP001"}) {
        EXPECT_EQ(std::ranges::count(project->catalogue, std::string(code), &model::RuleMetadata::code), 0) << code;
    }
    // The same configuration is turned into a Rust target. The selector changes with it, because a
    // selector that matches nothing in the catalogue makes the load fail.
    configuration.analyzer = model::Analyzer::Rust;
    configuration.rule_packs = {"rust"};
    configuration.select = {"QP"};
    auto rust = project_of(configuration);
    ASSERT_TRUE(rust.has_value()) << rust.error();
    EXPECT_EQ(std::ranges::count(rust->catalogue, std::string("QFA001"), &model::RuleMetadata::code), 0);
    // Guards the count above, which an empty catalogue would satisfy too.
    EXPECT_FALSE(rust->blocking.empty());
}

TEST(ProjectRuleCatalogue, SelectorKeysUseTheConfigurationWording) {
    Configuration configuration;
    // No rule pack is active here, so the prefix has nothing to match, and the message has to
    // point to the missing pack as a possible cause.
    configuration.select = {"QPRS"};
    auto missing_pack = project_of(configuration);
    ASSERT_FALSE(missing_pack.has_value());
    EXPECT_EQ(missing_pack.error(),
              "Config key select contains selector QPRS, but it matches no rules in the configured catalogue. Activate "
              "the required rule pack, or correct or remove the selector.");

    // A valid select is restored first; otherwise the load would still stop at that key and never
    // show the rule_ignores message.
    configuration.select = {"QF"};
    configuration.rule_ignores = {{{"QFZ"}, {"src/**"}, "why"}};
    auto ignore = project_of(configuration);
    ASSERT_FALSE(ignore.has_value());
    EXPECT_TRUE(ignore.error().starts_with("Config key rule_ignores.rules contains selector QFZ")) << ignore.error();
}

TEST(ProjectRuleCatalogue, CustomRulesAskTheMetadataHost) {
    Configuration configuration;
    configuration.select = {"QF", "X"};
    configuration.rule_paths = {"rules"};
    // With rule_paths set, an empty host is an error and not a silent load of the built-in rules
    // alone.
    auto without_host = load_custom_rule_metadata(configuration, "/repo", {});
    EXPECT_FALSE(without_host.has_value());

    catalogue::CustomRuleMetadataRequest seen;
    const catalogue::CustomRuleMetadataHost host = [&seen](const catalogue::CustomRuleMetadataRequest& request) {
        // Copies the request, since the checks on it run after the callback has returned.
        seen = request;
        catalogue::ProjectRuleCatalogue reply;
        // The reply fills the catalogue and leaves the blocking list empty, so the non-empty
        // blocking list checked below has to come from the built-in rules.
        reply.catalogue.emplace_back().code = "X001";
        return support::Result<catalogue::ProjectRuleCatalogue>(std::move(reply));
    };
    auto with_host = load_custom_rule_metadata(configuration, "/repo", host);
    ASSERT_TRUE(with_host.has_value()) << with_host.error();
    // The built-in rules keep their own selection, the custom ones follow.
    EXPECT_EQ(with_host->catalogue.back().code, "X001");
    EXPECT_TRUE(with_host->catalogue.front().code.starts_with("QF"));
    EXPECT_FALSE(with_host->blocking.empty());
    EXPECT_EQ(seen.project_directory, std::filesystem::path("/repo"));
    EXPECT_EQ(seen.rule_paths, std::vector<std::string>{"rules"});
    // The host receives the whole select list, including the QF prefix that concerns built-in
    // rules.
    EXPECT_EQ(seen.select, (std::vector<std::string>{"QF", "X"}));
}

}  // namespace
}  // namespace quorv::configuration
