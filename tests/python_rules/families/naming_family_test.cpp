/*
 * Checks the naming rules from the bottom up: the glob matcher for function names, the choice of
 * contracts that apply to a name, and the findings for functions whose return does not fit their
 * name. The glob tests call the matcher directly, while the family tests go through answer(),
 * which parses a source and runs one code with a list of contracts. findings_of() turns that
 * answer into comparable values with their full texts. Two contracts that disagree about one
 * function produce an error in place of findings.
 */
#include "python_rules/families/naming.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python_rules/families/naming_glob.hpp"
#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using configuration::NamingContract;

// Patterns must match the whole name, and case counts.
TEST(NamingGlob, MatchesLikeShellNamePatterns) {
    struct Case {
        const char* pattern;
        std::vector<const char*> matching;
        std::vector<const char*> other;
    };
    // Brackets hold most of the edge cases. A "]" directly after "[" or "[!" is a member, so "[!]"
    // never closes and stands for its own three characters. A reversed range such as "b-a" is
    // empty: it matches nothing, and negated it matches any one character. A hyphen at either end
    // is literal, and so is the one after a finished range: "[a-c-e]" is a to c, "-" and "e". A
    // backslash escapes nothing. "?" takes one character and not one byte, so it matches "é".
    const Case cases[] = {
        {"is_*", {"is_", "is_ready", "is_a_b"}, {"Is_ready", "this_is_ready"}},
        {"*_valid", {"_valid", "is_valid"}, {"valid", "is_valid_"}},
        {"**_valid", {"_valid", "is_valid"}, {"valid"}},
        {"get_?", {"get_x"}, {"get_", "get_xy"}},
        {"[", {"["}, {"", "a"}},
        {"a[b", {"a[b"}, {"ab", "a"}},
        {"[!]", {"[!]"}, {"!", "a"}},
        {"[]]", {"]"}, {"a", "]]"}},
        {"[!]]", {"a", "!"}, {"]", "ab"}},
        {"[b-a]", {}, {"a", "b", ""}},
        {"[!b-a]", {"a", "z", "-"}, {"", "ab"}},
        {"[z-a]x", {}, {"zx", "ax", "x"}},
        {"x[a-]", {"xa", "x-"}, {"xb", "x"}},
        {"[a-cx-z]", {"a", "b", "c", "x", "y", "z"}, {"d", "w", "-"}},
        {"[!-z]", {"a", "y"}, {"-", "z"}},
        {"[a-c-e]", {"a", "b", "c", "-", "e"}, {"d"}},
        {"[-a]", {"-", "a"}, {"b"}},
        {"a\\*", {"a\\", "a\\bc"}, {"a", "ab"}},
        {"?", {"é", "x"}, {"", "ab"}},
        {"", {""}, {"a"}},
        {"*", {"", "anything"}, {}},
    };
    for (const Case& test : cases) {
        for (const char* name : test.matching)
            EXPECT_TRUE(match_name_glob(name, test.pattern)) << test.pattern << " ~ " << name;
        for (const char* name : test.other)
            EXPECT_FALSE(match_name_glob(name, test.pattern)) << test.pattern << " !~ " << name;
    }
}

// One compiled pattern serves many names in turn, as a target's functions
// use it; no match leaves anything behind for the next.
TEST(NamingGlob, CompiledPatternMatchesNameAfterName) {
    // Each flag is the expected result for the pattern of the same name below.
    struct Case {
        const char* name;
        bool get_star, class_pattern, accented, exact, inner_star;
    };
    // For "[!a-c]?x*", "dax" passes since d is outside a to c, a fills the "?" and x follows,
    // while "bax" fails on its first letter. "ge*s" accepts "ges" because a star may stand for
    // nothing.
    const NameGlob get_star("get_*"), class_pattern("[!a-c]?x*"), accented("*[é]"), exact("get"), inner_star("ge*s");
    const Case cases[] = {
        {"get_items", true, false, false, false, true}, {"dax", false, true, false, false, false},
        {"bax", false, false, false, false, false},     {"get_", true, false, false, false, false},
        {"café", false, false, true, false, false},     {"cafe", false, false, false, false, false},
        {"", false, false, false, false, false},        {"éé", false, false, true, false, false},
        {"zyxw", false, true, false, false, false},     {"ge", false, false, false, false, false},
        {"get", false, false, false, true, false},      {"ges", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        // The name is decoded once and the same characters go to all five patterns.
        const std::u32string characters = name_characters(c.name);
        EXPECT_EQ(get_star.matches(characters), c.get_star) << c.name;
        EXPECT_EQ(class_pattern.matches(characters), c.class_pattern) << c.name;
        EXPECT_EQ(accented.matches(characters), c.accented) << c.name;
        EXPECT_EQ(exact.matches(characters), c.exact) << c.name;
        EXPECT_EQ(inner_star.matches(characters), c.inner_star) << c.name;
    }
}

TEST(NamingGlob, ClassChunkHelpers) {
    // The chunks are the pieces of a bracket class split at its range hyphens, so "a" and "c"
    // stand for a-c: joining restores the hyphen, and the pair gives the ends. A range needs a
    // character on both sides, so an empty first chunk or a single chunk yields no pair.
    const std::vector<ClassChunk> range{U"a", U"c"};
    EXPECT_TRUE(join_class_chunks(range) == U"a-c");
    EXPECT_TRUE(class_characters(range) == U"ac");
    EXPECT_EQ(class_range_pairs(range), (std::vector<std::pair<char32_t, char32_t>>{{U'a', U'c'}}));
    EXPECT_TRUE(class_range_pairs({U"", U"c"}).empty());
    EXPECT_TRUE(class_range_pairs({U"a-"}).empty());
}

TEST(NamingGlob, ManyStarsStayLinearInTheTableSize) {
    // The loop puts a star at each even index, giving "*a" a thousand times. The name ends in "b",
    // so it cannot match, and a matcher that tried each way of sharing 3000 letters among the
    // stars would not finish in reasonable time.
    std::string pattern(2000, 'a');
    for (std::size_t index = 0; index < pattern.size(); index += 2) pattern[index] = '*';
    EXPECT_FALSE(match_name_glob(std::string(3000, 'a') + "b", pattern));
}

TEST(NamingContracts, MatchesInContractOrderAndUnknownBehavioursNeverMatch) {
    // The third contract's pattern fits any name, but its behaviour is not a known one, so it is
    // left out of the matches.
    const std::vector<NamingContract> contracts{
        {"get_*", "returns-value"}, {"*_items", "returns-iterator"}, {"*", "returns-maybe"}};
    EXPECT_EQ(naming_contract_matches("get_items", contracts),
              (std::vector<ContractMatch>{{"get_*", "returns-value"}, {"*_items", "returns-iterator"}}));
    EXPECT_EQ(match_naming_contract("anything", contracts[2]), std::nullopt);
}

struct Expected {
    std::uint32_t line;
    std::uint32_t column;
    std::string message;
    std::string remediation;
    friend bool operator==(const Expected&, const Expected&) = default;
};

void PrintTo(const Expected& expected, std::ostream* out) {
    *out << expected.line << ":" << expected.column << " " << expected.message << " | " << expected.remediation;
}

// None of these prefixes begins another, so a name matches at most one contract and the default
// list cannot conflict.
const std::vector<NamingContract> default_contracts{
    {"validate_*", "no-return"}, {"is_*", "returns-bool"},       {"has_*", "returns-bool"},
    {"can_*", "returns-bool"},   {"supports_*", "returns-bool"}, {"get_*", "returns-value"},
    {"to_*", "returns-value"},   {"iter_*", "returns-iterator"},
};

// A source that fails to parse comes back as NotMine, which findings_of() then records as a test
// failure. The repository path set here is the one quoted in the conflict error.
FamilyAnswer answer(const std::string& code, const std::string& source,
                    const std::vector<NamingContract>& contracts = default_contracts) {
    auto facts = testing::parse_python(source);
    if (!facts) return NotMine{};
    NativeRuleContext context;
    context.root_kind = configuration::RootKind::Runtime;
    context.repository_path = "src/app/cache.py";
    context.naming_contracts = contracts;
    return run_naming_rules(NativeRuleInput{*facts, context, {}}, code);
}

// Expects the code to be answered with a list, even an empty one, so a refusal or an error fails
// the test and does not pass as "no findings".
std::vector<Expected> findings_of(const std::string& code, const std::string& source) {
    FamilyAnswer answered = answer(code, source);
    const auto* findings = std::get_if<NativeFindings>(&answered);
    EXPECT_NE(findings, nullptr) << code;
    std::vector<Expected> seen;
    if (findings == nullptr) return seen;
    for (const NativeFinding& finding : *findings) {
        EXPECT_EQ(finding.code, code);
        EXPECT_FALSE(finding.path.has_value());
        seen.push_back(
            {finding.line, finding.column, finding.message.value_or("<none>"), finding.remediation.value_or("<none>")});
    }
    return seen;
}

// Ends in mid-sentence because each case appends its own suggestion, such as "count_items." for
// has_items. It must stay above naming_cases, which reads it while being initialised: globals of
// one file are initialised in the order they are defined.
const std::string predicate_remediation =
    "Return bool (or TypeGuard/TypeIs), or rename the function to describe the value it returns, such as ";

struct NamingCase {
    std::string code;
    std::string source;
    std::vector<Expected> expected;
};

// QFN001 points at the offending return, here 4:4, and passes over "return None"; the other codes
// point at the def. A quoted annotation is shown without its quotes, Literal[-1] is shown as
// 'missing', and a predicate with no annotation is not reported. Optional[bool] is no bool for
// QFN002, yet "User | None" is a value for QFN003. A yield in the body satisfies QFN004 whatever
// the annotation says.
const std::vector<NamingCase> naming_cases{
    {"QFN001",
     "def validate_input(x):\n    if x:\n        return None\n    return x\n",
     {{4, 4, "function 'validate_input' uses a no-return name but returns a meaningful value",
       "Remove the meaningful return and raise on invalid input, or rename the value-producing function as a query "
       "such as is_valid or get_validation_result."}}},
    {"QFN001", "def validate_input(x):\n    if not x:\n        raise ValueError(x)\n    return\n", {}},
    {"QFN002",
     "def is_ready() -> int:\n    return 1\n",
     {{1, 0, "function 'is_ready' uses a predicate name but declares 'int'",
       predicate_remediation + "read_ready or current_ready."}}},
    {"QFN002",
     "def has_items() -> 'list[int]':\n    return []\n",
     {{1, 0, "function 'has_items' uses a predicate name but declares 'list[int]'",
       predicate_remediation + "count_items."}}},
    {"QFN002",
     "def can_retry() -> Optional[bool]:\n    return None\n",
     {{1, 0, "function 'can_retry' uses a predicate name but declares 'Optional[bool]'",
       predicate_remediation + "explain_retry or retry_reason."}}},
    {"QFN002",
     "def supports_export() -> Literal[-1]:\n    pass\n",
     {{1, 0, "function 'supports_export' uses a predicate name but declares 'missing'",
       predicate_remediation + "supported_export or capabilities."}}},
    {"QFN002",
     "def is_ready():\n    pass\ndef is_a() -> bool:\n    pass\ndef is_b() -> TypeGuard[str]:\n    pass\n"
     "def is_c() -> 'TypeIs[str]':\n    pass\n",
     {}},
    {"QFN003",
     "def get_user() -> None:\n    pass\n",
     {{1, 0, "function 'get_user' uses a value-producing name but declares 'None'",
       "Return the queried value (including an optional value when absence is valid), or rename a command for its "
       "action, such as initialize_cache, populate_cache, or update_cache."}}},
    {"QFN003",
     "class C:\n    def to_json(self) -> typing.NoReturn:\n        pass\n",
     {{2, 4, "function 'to_json' uses a value-producing name but declares 'typing.NoReturn'",
       "Return the converted representation, or rename a side-effecting operation to describe its destination, such "
       "as write_json or export_json."}}},
    {"QFN003", "def get_user() -> User | None:\n    pass\n", {}},
    {"QFN004",
     "def iter_rows() -> list[Row]:\n    return []\n",
     {{1, 0, "function 'iter_rows' uses an iterator name but declares 'list[Row]'",
       "Return an iterator or generator, or rename an eager collection function with a name such as collect_rows."}}},
    {"QFN004", "def iter_rows() -> list[Row]:\n    yield 1\n", {}},
    {"QFN004", "def iter_rows() -> Iterator[Row]:\n    return iter([])\n", {}},
};

TEST(NamingFamily, ContractChecksWithTheirTexts) {
    for (const NamingCase& test : naming_cases) {
        EXPECT_EQ(findings_of(test.code, test.source), test.expected) << test.code << "\n" << test.source;
    }
}

TEST(NamingFamily, ConflictingContractsFailEveryNamingCode) {
    std::vector<NamingContract> contracts = default_contracts;
    // is_cached_value now matches both is_* and is_*_value, which ask for different behaviours.
    // The error replaces the findings for all four codes, so even is_ready, which QFN002 would
    // report, is not mentioned.
    contracts.push_back({"is_*_value", "returns-value"});
    const std::string source = "def is_ready() -> int:\n    pass\ndef is_cached_value() -> int:\n    pass\n";
    for (const char* code : {"QFN001", "QFN002", "QFN003", "QFN004"}) {
        EXPECT_EQ(answer(code, source, contracts),
                  FamilyAnswer(FamilyError{
                      "Conflicting contracts for function 'is_cached_value' at src/app/cache.py: is_*, is_*_value."}))
            << code;
    }
    // Replaces the conflicting entry added above. get_user* overlaps get_* too, but both ask for
    // the same behaviour, so this is no conflict and findings come back.
    contracts.back() = {"get_user*", "returns-value"};
    EXPECT_TRUE(
        std::holds_alternative<NativeFindings>(answer("QFN003", "def get_user() -> None:\n    pass\n", contracts)));
}

// Covers an unused number, a code cut short, another family's letter and a real code with a digit
// added.
TEST(NamingFamily, RefusesOtherCodes) {
    for (const char* code : {"QFN005", "QFN01", "QFS010", "QFN0011"})
        EXPECT_TRUE(is_not_mine(answer(code, "x = 1\n"))) << code;
}

}  // namespace
}  // namespace quorv::python_rules
