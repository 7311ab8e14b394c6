/*
 * Checks run_shape_rules on short Python snippets, mostly through a table that pairs a faulty unit
 * with a corrected one. A UnitSetting holds what a case varies, namely thresholds, placement under
 * main and role; context_of turns it into a rule context, answer runs the rule and findings_of
 * reduces the result to comparable positions. The remaining tests cover what the table cannot:
 * conditions under which a rule stays silent, exemptions, facts about other modules, and codes
 * that must be refused.
 */
#include "python_rules/families/shape.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

// message has no default here, so an expected entry spells out nullopt when the finding must carry
// no message of its own.
struct Expected {
    std::uint32_t line;
    std::uint32_t column;
    std::optional<std::string> message;
    friend bool operator==(const Expected&, const Expected&) = default;
};

// Has to live in the same namespace as Expected, because GoogleTest picks it up by
// argument-dependent lookup.
void PrintTo(const Expected& expected, std::ostream* out) {
    *out << expected.line << ":" << expected.column << " " << expected.message.value_or("<catalogue>");
}

// The defaults describe a unit outside main with no role and no limits, in which rules that depend
// on a threshold have nothing to compare with.
struct UnitSetting {
    configuration::ThresholdMap thresholds;
    bool under_main = false;
    std::optional<std::string> role;
};

UnitSetting limits(configuration::ThresholdMap thresholds) { return {std::move(thresholds), false, std::nullopt}; }
// Sets the directory flag and the role together, as both are separate fields of the context. A
// test can later switch off the flag alone to see which of the two a rule depends on.
UnitSetting main_limits(configuration::ThresholdMap thresholds) { return {std::move(thresholds), true, "main"}; }
UnitSetting role(std::string name) { return {{}, false, std::move(name)}; }

// No path is filled in and the root kind is fixed to Runtime, so cases built here can differ only
// in thresholds, the main flag and the role.
NativeRuleContext context_of(const UnitSetting& setting) {
    NativeRuleContext context;
    context.root_kind = configuration::RootKind::Runtime;
    context.thresholds = setting.thresholds;
    context.under_main_directory = setting.under_main;
    if (setting.role) context.role_name = parse_module_role(*setting.role).value();
    return context;
}

FamilyAnswer answer(const std::string& code, const std::string& source, const UnitSetting& setting) {
    auto facts = testing::parse_python(source);
    // A snippet that does not parse comes back as NotMine. findings_of then records a failure, so
    // a typing mistake in a snippet cannot pass as an empty result.
    if (!facts) return NotMine{};
    NativeRuleContext context = context_of(setting);
    return run_shape_rules(NativeRuleInput{*facts, context, {}}, code);
}

std::vector<Expected> findings_of(const std::string& code, const std::string& source, const UnitSetting& setting) {
    FamilyAnswer answered = answer(code, source, setting);
    const auto* findings = std::get_if<NativeFindings>(&answered);
    // Records the failure without leaving the function, which an ASSERT could not do here because
    // a vector is returned. The null check below then prevents the dereference.
    EXPECT_NE(findings, nullptr) << code << " was not answered with findings";
    std::vector<Expected> seen;
    if (findings == nullptr) return seen;
    for (const NativeFinding& finding : *findings) {
        EXPECT_EQ(finding.code, code);
        EXPECT_FALSE(finding.remediation || finding.path);
        seen.push_back({finding.line, finding.column, finding.message});
    }
    return seen;
}

// Both sources run under the same setting, so the difference between reported and silent comes
// from the Python text alone.
struct ShapeCase {
    std::string code;
    UnitSetting setting;
    std::string source;
    std::vector<Expected> expected;
    // The same unit with the fault removed.
    std::string corrected;
};

// Shared by the first three rows, each of which exceeds one of the limits. It must stay above
// shape_cases: objects at namespace scope in one source file are initialised in order of
// definition, and the table copies this one.
const UnitSetting main_unit = main_limits({{"max_statements", 2}, {"max_distinct_calls", 1}, {"max_locals", 1}});

// The corrected twins mark the exact borders. Two statements pass a limit of 2, calling save()
// twice counts as one distinct function, and assigning a twice counts as one local. For QFS010
// self is left out, so f(self, a, b, c, d) has 4 parameters. For QFS011 the nested def and its
// pass are both counted for run, giving 2. For QFS110 returning the changed parameter is enough to
// pass, whereas QFS102 reports the change even though items is returned.
const std::vector<ShapeCase> shape_cases{
    {"QFS001",
     main_unit,
     "def run():\n    a()\n    b()\n    c()\n",
     {{1, 0, "function has 3 statements"}},
     "def run():\n    a()\n    b()\n"},
    {"QFS002",
     main_unit,
     "def run():\n    load()\n    save()\n",
     {{1, 0, "function calls 2 distinct functions"}},
     "def run():\n    save()\n    save()\n"},
    {"QFS003",
     main_unit,
     "def run():\n    a = 1\n    b = 2\n",
     {{1, 0, "function defines 2 local variables"}},
     "def run():\n    a = 1\n    a = 2\n"},
    {"QFS010",
     limits({{"max_arguments", 3}}),
     "class C:\n    def f(self, a, b, c, d):\n        pass\n",
     {{2, 4, "function has 4 parameters"}},
     "class C:\n    def f(self, a, b, c):\n        pass\n"},
    {"QFS011",
     limits({{"max_statements_global", 1}}),
     "def run():\n    def nested():\n        pass\n",
     {{1, 0, "function has 2 statements"}},
     "def run():\n    pass\n"},
    {"QFS102",
     role("helpers"),
     "def fill(items):\n    items.append(1)\n    return items\n",
     {{2, 4, std::nullopt}},
     "def fill(items):\n    return [*items, 1]\n"},
    {"QFS110",
     limits({}),
     "def fill(items):\n    items.append(1)\n",
     {{2, 4, std::nullopt}},
     "def fill(items):\n    items.append(1)\n    return items\n"},
    {"QFS120",
     limits({{"max_positional_args", 1}}),
     "def f(a, *, b):\n    pass\n",
     {{1, 0, "function with 2 parameters has 1 positional parameters"}},
     "def f(*, a, b):\n    pass\n"},
    {"QFS130",
     limits({}),
     "CACHE = {}\ndef f(key):\n    CACHE[key] = 1\n",
     {{3, 4, std::nullopt}},
     "def f(key):\n    cache = {}\n    cache[key] = 1\n    return cache\n"},
    {"QFS131",
     limits({}),
     "def f(rows):\n    return [c for r in rows for c in r]\n",
     {{2, 11, std::nullopt}},
     "def f(rows):\n    return [r for r in rows]\n"},
    {"QFS201",
     role("models"),
     "@dataclass\nclass Result:\n    x: int\n",
     {{2, 0, std::nullopt}},
     "@dataclass(frozen=True)\nclass Result:\n    x: int\n"},
};

TEST(ShapeFamily, EachRuleReportsItsFaultAndNotTheCorrectedTwin) {
    // The second check matters as much as the first: a rule that reported too eagerly could still
    // satisfy the faulty source.
    for (const ShapeCase& test : shape_cases) {
        EXPECT_EQ(findings_of(test.code, test.source, test.setting), test.expected) << test.code << "\n" << test.source;
        EXPECT_TRUE(findings_of(test.code, test.corrected, test.setting).empty()) << test.code << "\n"
                                                                                  << test.corrected;
    }
}

TEST(ShapeFamily, UnitGatesAndMissingThresholdsGiveEmptyAnswers) {
    const std::string long_function = "def run():\n    a()\n    b()\n    c()\n";
    // Only the flag changes; the role stays main and the limits stay in place. The empty answer
    // therefore shows that QFS001 depends on the directory flag.
    UnitSetting outside_main = main_unit;
    outside_main.under_main = false;
    EXPECT_TRUE(findings_of("QFS001", long_function, outside_main).empty());
    // The function has three statements, but a missing threshold means no limit, not a limit of
    // zero.
    EXPECT_TRUE(findings_of("QFS001", long_function, main_limits({})).empty());
    EXPECT_TRUE(findings_of("QFS010", "def f(a, b, c, d):\n    pass\n", limits({})).empty());

    // This mutation is reported for the helpers role in the table above, so the silence under
    // models comes from the role. The two QFS201 checks below vary first the role and then the
    // spelling of the decorator, where the dotted form is not matched.
    const std::string mutation = "def fill(items):\n    items.append(1)\n";
    EXPECT_TRUE(findings_of("QFS102", mutation, role("models")).empty());
    EXPECT_TRUE(findings_of("QFS201", "@dataclass\nclass R:\n    x: int\n", role("helpers")).empty());
    EXPECT_TRUE(findings_of("QFS201", "@dataclasses.dataclass\nclass R:\n    x: int\n", role("models")).empty());
}

TEST(ShapeFamily, MainUnitsLeaveTopLevelFunctionsToTheMainLimit) {
    const std::string source = "def run():\n    a()\n    b()\n    def inner():\n        c()\n        d()\n";
    UnitSetting main_global = main_limits({{"max_statements_global", 1}});
    EXPECT_EQ(findings_of("QFS011", source, main_global), (std::vector<Expected>{{4, 4, "function has 2 statements"}}));
    // The same setting is reused with the flag cleared, and the top-level run is now reported as
    // well, ahead of inner.
    main_global.under_main = false;
    EXPECT_EQ(findings_of("QFS011", source, main_global),
              (std::vector<Expected>{{1, 0, "function has 5 statements"}, {4, 4, "function has 2 statements"}}));
}

TEST(ShapeFamily, ExemptFunctionsAndParameters) {
    // Both limits are set so that one __init__ can be put to two rules: QFS120 exempts it, while
    // QFS010 still counts a, b, c and d against 3.
    const UnitSetting both = limits({{"max_positional_args", 1}, {"max_arguments", 3}});
    const std::string init = "class C:\n    def __init__(self, a, b, c, d):\n        pass\n";
    EXPECT_TRUE(findings_of("QFS120", init, both).empty());
    EXPECT_EQ(findings_of("QFS010", init, both).size(), 1u);

    // Both methods change a parameter and return nothing, which would otherwise be reported. A
    // property setter and a dunder method have signatures fixed by Python, and neither rule
    // reports them.
    const std::string setter =
        "class C:\n    @name.setter\n    def name(self, value):\n        value.add(1)\n"
        "    def __eq__(self, other):\n        other.seen = True\n";
    EXPECT_TRUE(findings_of("QFS110", setter, limits({})).empty());
    EXPECT_TRUE(findings_of("QFS102", setter, role("helpers")).empty());
}

TEST(ShapeFamily, DiscardedMeaningfulResultsInMainUnits) {
    auto facts = testing::parse_python(
        "from app.store import save, load, drop\n"
        "def helper() -> int:\n    return 1\n"
        "def quiet() -> None:\n    pass\n"
        "def run() -> None:\n    helper()\n    quiet()\n    save(1)\n    load()\n    drop()\n    value = helper()\n");
    // Fatal on purpose, since facts is dereferenced below.
    ASSERT_NE(facts, nullptr);
    NativeRuleContext context = context_of(main_limits({}));
    // Stands in for answers about app.store, which the snippet imports but does not contain. save
    // has the single answer meaningful, drop has a mixed pair, and load has no entry.
    context.repository_facts[repository_fact_key(RepositoryQueryKind::ModuleFunction, "app.store", "save")] = {
        "meaningful"};
    context.repository_facts[repository_fact_key(RepositoryQueryKind::ModuleFunction, "app.store", "drop")] = {
        "meaningful", "empty"};
    const NativeRuleInput input{*facts, context, {}};
    FamilyAnswer answered = run_shape_rules(input, "QFS101");
    ASSERT_TRUE(std::holds_alternative<NativeFindings>(answered));
    std::vector<Expected> seen;
    for (const NativeFinding& finding : std::get<NativeFindings>(answered)) {
        seen.push_back({finding.line, finding.column, finding.message});
    }
    EXPECT_EQ(seen, (std::vector<Expected>{{7, 4, std::nullopt}, {9, 4, std::nullopt}}));

    // input is not rebuilt, so the change reaches the rule only because input refers to context
    // instead of holding a copy.
    context.under_main_directory = false;
    EXPECT_TRUE(std::get<NativeFindings>(run_shape_rules(input, "QFS101")).empty());
}

TEST(ShapeFamily, RefusesCodesOfOtherFamilies) {
    // Calls answer directly because findings_of would record a failure for a refused code. The
    // list covers a code cut short, one with a trailing character, another prefix, an unknown
    // number and lower case.
    for (const char* code : {"QFS1", "QFS101x", "QFN001", "QFS999", "qfs010"}) {
        EXPECT_TRUE(is_not_mine(answer(code, "x = 1\n", limits({})))) << code;
    }
}

}  // namespace
}  // namespace quorv::python_rules
