/*
 * Checks the built-in rule catalogue as data and as a service. The data tests pin the number,
 * order, owners, options and wording of the records, and the ties between a pack's alias and its
 * target, so a change to the stored rules must be matched here. The service tests cover lookup by
 * code, selection by pack, first use from several threads, writing the records back to the stored
 * bytes, and the errors for bad input. Most go through rules() and rule(), which turn a load or
 * lookup failure into an exception that fails the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "build_paths.hpp"
#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/compiled_catalogue.hpp"
#include "catalogue/rule_candidates.hpp"
#include "catalogue/rule_metadata_json.hpp"
#include "catalogue/rule_option_values.hpp"
#include "policy/rule_codes.hpp"

using namespace quorv;
using model::Analyzer;
using model::RuleMetadata;

namespace {

// Throws the loader's own message, so a broken catalogue shows its cause in whichever test asks
// first. The span refers to storage the catalogue owns, which lets callers keep pointers to the
// records.
std::span<const RuleMetadata> rules() {
    auto catalogue = catalogue::rule_catalogue();
    if (!catalogue) throw std::runtime_error(catalogue.error());
    return *catalogue;
}

std::map<std::string, const RuleMetadata*> rules_by_code() {
    // emplace keeps the first record of a repeated code, so duplicates show as an index smaller
    // than the catalogue.
    std::map<std::string, const RuleMetadata*> index;
    for (const RuleMetadata& rule : rules()) index.emplace(rule.code, &rule);
    return index;
}

const RuleMetadata& rule(std::string_view code) {
    auto found = catalogue::find_catalogue_rule(code);
    // A lookup can fail in two ways: an error when the catalogue does not load, and a null pointer
    // when the code is unknown. Both must be ruled out before the double dereference.
    if (!found || *found == nullptr) throw std::runtime_error("no rule " + std::string(code));
    return **found;
}

// Core rules carry no pack, so they need a name of their own to be counted beside the packs.
std::string pack_of(const RuleMetadata& rule) { return rule.pack.value_or("core"); }

TEST(BuiltinCatalogue, HoldsTheRulesInCatalogueOrder) {
    ASSERT_EQ(rules().size(), 510u);
    EXPECT_EQ(rules().front().code, "QFA001");
    EXPECT_EQ(rules().back().code, "QPSKC201");
    EXPECT_EQ(rules_by_code().size(), 510u) << "codes must be unique";
    // The dagster pack's own rules come before its aliases, which follow core order.
    auto position = [](std::string_view code) {
        // An absent code gives the catalogue's size, 510, as its position.
        auto it = std::find_if(rules().begin(), rules().end(), [&](const RuleMetadata& r) { return r.code == code; });
        return it - rules().begin();
    };
    EXPECT_LT(position("QPDG023"), position("QPDGA001"));
    EXPECT_LT(position("QPDGN004"), position("QPRSA103"));
    EXPECT_LT(position("QPTSN004"), position("QPTSS110"));
}

TEST(BuiltinCatalogue, CountsByFamilyAndPack) {
    const std::vector<std::string> packs{"core", "dagster", "rust", "typescript", "sveltekit"};
    // The columns follow the order of packs above. They add up to 116, 129, 117, 60 and 88,
    // together the 510 rules, so adding a rule means changing one cell here and the totals in the
    // other tests.
    const std::map<std::string, std::vector<int>> expected{
        {"annotations", {5, 5, 1, 3, 3}}, {"layers", {12, 10, 16, 7, 14}}, {"hygiene", {9, 9, 14, 1, 1}},
        {"shape", {12, 11, 12, 11, 27}},  {"tests", {33, 33, 33, 16, 16}}, {"roles", {41, 34, 37, 14, 18}},
        {"naming", {4, 4, 4, 4, 4}},      {"custom", {0, 23, 0, 0, 0}},    {"contracts", {0, 0, 0, 3, 4}},
        {"parsing", {0, 0, 0, 1, 1}},
    };
    std::map<std::pair<std::string, std::string>, int> counts;
    for (const RuleMetadata& r : rules()) ++counts[{r.family, pack_of(r)}];
    std::size_t families_seen = 0;
    for (const auto& [family, row] : expected) {
        for (std::size_t i = 0; i < packs.size(); ++i) {
            // A pair without rules gets a fresh zero from operator[], which is what the zero
            // cells, such as custom in core, are compared with.
            int count = counts[std::make_pair(family, packs[i])];
            EXPECT_EQ(count, row[i]) << family << " in " << packs[i];
        }
        ++families_seen;
    }
    // Each row of the table has at least one nonzero cell, so when the counts above hold, its
    // families all occur in the catalogue. Equal sizes then rule out a family the table does not
    // name.
    std::set<std::string> families;
    for (const RuleMetadata& r : rules()) families.insert(r.family);
    EXPECT_EQ(families.size(), families_seen) << "no family outside the table";
}

TEST(BuiltinCatalogue, KindsOwnersSeverityAndDefaults) {
    std::map<std::string, int> kinds, owners;
    std::vector<std::string> disabled;
    for (const RuleMetadata& r : rules()) {
        ++kinds[r.kind];
        ++owners[r.execution_owner];
        if (!r.enabled_by_default) disabled.push_back(r.code);
        EXPECT_EQ(r.severity, "error") << r.code;
        EXPECT_TRUE(r.remediation.has_value()) << r.code;
        EXPECT_FALSE(r.source.has_value()) << r.code;
        EXPECT_FALSE(r.cacheable.has_value()) << r.code;
        // A pack is present exactly when the kind is pack, which pack_of relies on to report the
        // others as core.
        EXPECT_EQ(r.pack.has_value(), r.kind == "pack") << r.code;
    }
    // The 394 pack rules are the four pack columns of the family table: 129 + 117 + 60 + 88.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"core", 116}, {"pack", 394}}));
    EXPECT_EQ(owners,
              (std::map<std::string, int>{{"file", 357}, {"project", 144}, {"package", 4}, {"scope", 4}, {"leaf", 1}}));
    // Sorting keeps this check independent of catalogue order, which another test pins. Each core
    // code listed has its dagster counterpart, since an alias shares its target's default.
    std::sort(disabled.begin(), disabled.end());
    EXPECT_EQ(disabled, (std::vector<std::string>{"QFL106", "QFL107", "QFL108", "QFS102", "QPDGL106", "QPDGL107",
                                                  "QPDGL108", "QPDGS102"}));
}

TEST(BuiltinCatalogue, AnalyzersFollowThePack) {
    const std::map<std::string, std::vector<Analyzer>> by_pack{
        {"core", {Analyzer::Python}},      {"dagster", {Analyzer::Python}},
        {"rust", {Analyzer::Rust}},        {"typescript", {Analyzer::Typescript, Analyzer::Svelte}},
        {"sveltekit", {Analyzer::Svelte}},
    };
    for (const RuleMetadata& r : rules()) {
        // This core rule runs under all four analyzers, not just Python as its pack would suggest,
        // so it is checked by itself below. Its dagster alias does follow its pack.
        if (r.code == "QFR707") continue;
        EXPECT_EQ(r.analyzers, by_pack.at(pack_of(r))) << r.code;
    }
    EXPECT_EQ(rule("QFR707").analyzers,
              (std::vector<Analyzer>{Analyzer::Python, Analyzer::Rust, Analyzer::Typescript, Analyzer::Svelte}));
    EXPECT_EQ(rule("QPDGR707").analyzers, std::vector<Analyzer>{Analyzer::Python});
}

// An alias equals its target except for these fields.
RuleMetadata without_alias_fields(RuleMetadata r) {
    // The record arrives as a copy, so clearing fields leaves the catalogue's own untouched.
    r.code.clear();
    r.kind.clear();
    r.pack.reset();
    r.alias_of.reset();
    r.analyzers.clear();
    return r;
}

// Dagster aliases point at core rules and sveltekit aliases at typescript rules. Aliases are one
// level deep: a target is never an alias itself, so following alias_of once is enough.
TEST(BuiltinCatalogue, AliasesResolveAndCarryTheirTargetsFields) {
    auto index = rules_by_code();
    std::map<std::string, int> aliases_per_pack;
    std::map<std::string, int> aliases_per_target;
    for (const RuleMetadata& r : rules()) {
        if (!r.alias_of) continue;
        ++aliases_per_pack[*r.pack];
        ++aliases_per_target[*r.alias_of];
        // This must stop the test, because at() on the next line would throw without naming the
        // alias at fault.
        ASSERT_TRUE(index.contains(*r.alias_of)) << r.code;
        const RuleMetadata& target = *index.at(*r.alias_of);
        EXPECT_FALSE(target.alias_of.has_value()) << r.code;
        EXPECT_EQ(r.kind, "pack");
        // An alias keeps the family letter and number of its target. QPDGA001 cut at 4 and QFA001
        // cut at 2 both leave A001, while a sveltekit code and its typescript target both have a
        // four-letter prefix.
        EXPECT_EQ(r.code.substr(4), target.code.substr(r.pack == "dagster" ? 2 : 4)) << r.code;
        EXPECT_EQ(pack_of(target), r.pack == "dagster" ? "core" : "typescript") << r.code;
        // This compares all remaining fields at once, so a message or threshold changed in a
        // target must be changed in its alias too.
        EXPECT_EQ(without_alias_fields(r), without_alias_fields(target)) << r.code;
    }
    // The 106 dagster aliases are the pack's 129 rules less the 23 in the custom family. The 60
    // sveltekit aliases match the 60 typescript rules one to one.
    EXPECT_EQ(aliases_per_pack, (std::map<std::string, int>{{"dagster", 106}, {"sveltekit", 60}}));
    for (const RuleMetadata& r : rules()) {
        if (r.pack == "typescript") {
            EXPECT_EQ(aliases_per_target[r.code], 1) << r.code;
        }
    }
    // Core rules without a dagster alias. The 116 core rules less these 10 give the 106 aliases
    // counted above, so a new core rule needs either an alias or an entry here.
    const std::set<std::string> unaliased{"QFL101", "QFL102", "QFS120", "QFR101", "QFR102",
                                          "QFR104", "QFR204", "QFR304", "QFR305", "QFR309"};
    for (const RuleMetadata& r : rules()) {
        if (r.kind == "core") {
            EXPECT_EQ(aliases_per_target[r.code], unaliased.contains(r.code) ? 0 : 1) << r.code;
        }
    }
}

TEST(BuiltinCatalogue, CodesAndImplementationCodes) {
    for (const RuleMetadata& r : rules()) {
        EXPECT_TRUE(policy::is_exact_rule_code(r.code)) << r.code;
        const std::string pack = pack_of(r);
        if (pack == "core" || pack == "dagster") {
            EXPECT_FALSE(r.implementation_code.has_value()) << r.code;
        } else {
            // QPRSS001 becomes RSS001 and QPTSS010 becomes QWS010. Typescript and sveltekit share
            // the QW prefix because an alias must carry the same implementation code as its
            // target.
            std::string prefix = pack == "rust" ? "RS" : "QW";
            EXPECT_EQ(r.implementation_code, prefix + r.code.substr(4)) << r.code;
        }
        if (pack == "rust") {
            std::string slug = "rust-" + *r.implementation_code;
            // The unsigned char parameter matters: std::tolower is undefined for a negative value
            // other than EOF.
            std::transform(slug.begin(), slug.end(), slug.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(r.slug, slug);
        }
    }
    // Slugs are not unique across the catalogue. A core rule and a typescript rule may share one
    // even when their numbers differ, as T001 and T002 do, so a slug cannot serve as a key.
    EXPECT_EQ(rule("QFS010").slug, rule("QPTSS010").slug);
    EXPECT_EQ(rule("QFT001").slug, rule("QPTST002").slug);
}

// Samples at least one record for each kind of nested field: thresholds, limits, constraints,
// configuration inputs and options. Lists are compared in order, so reordering them in the stored
// data fails here as well.
TEST(BuiltinCatalogue, TellingRows) {
    const RuleMetadata& qfa001 = rule("QFA001");
    EXPECT_EQ(qfa001.message, "function parameters must define type annotations");
    EXPECT_EQ(qfa001.remediation, "Annotate every parameter with the value type accepted by the function.");
    EXPECT_EQ(qfa001.slug, "parameter-annotation");

    EXPECT_EQ(rule("QFS001").thresholds, std::vector<std::string>{"max_statements"});
    const RuleMetadata& qfr401 = rule("QFR401");
    ASSERT_EQ(qfr401.limits.size(), 2u);
    EXPECT_EQ(qfr401.limits[0].name, "maximum_private_functions");
    EXPECT_EQ(qfr401.limits[0].value, 2u);
    EXPECT_EQ(qfr401.limits[1].name, "required_public_functions");
    EXPECT_EQ(qfr401.limits[1].value, 1u);

    ASSERT_EQ(rule("QFH002").constraints.size(), 1u);
    EXPECT_EQ(rule("QFH002").constraints[0].values.size(), 8u);
    EXPECT_EQ(rule("QFL106").configuration_inputs,
              (std::vector<std::string>{"dead_code", "roots", "tests", "evaluation"}));
    EXPECT_EQ(rule("QFL107").remediation, rule("QFL106").remediation);

    const RuleMetadata& qprss001 = rule("QPRSS001");
    EXPECT_EQ(qprss001.execution_owner, "project");
    EXPECT_EQ(qprss001.message, "Rust workspace structure policy violation.");
    // The same name that QFS001 lists as a threshold appears here as an option, with its own
    // default and minimum.
    ASSERT_EQ(qprss001.options.size(), 1u);
    EXPECT_EQ(qprss001.options[0].name, "max_statements");
    EXPECT_EQ(qprss001.options[0].default_value, model::RuleOptionValue(std::int64_t{40}));
    EXPECT_EQ(qprss001.options[0].minimum, 1);
    EXPECT_NE(rule("QPRSL104").message, qprss001.message);

    EXPECT_EQ(
        rule("QPTSR301").thresholds,
        (std::vector<std::string>{"max_main_container_modules", "max_helpers_container_modules", "max_role_depth"}));
    EXPECT_EQ(rule("QPSKU001").configuration_inputs,
              (std::vector<std::string>{"generated", "ownership_roots", "roots", "rule_packs", "test_layout", "tests",
                                        "tooling", "shadcn", "ui_kit"}));
    EXPECT_EQ(rule("QPTSN001").configuration_inputs.front(), "contracts");
    ASSERT_EQ(rule("QFR304").constraints.size(), 2u);
    EXPECT_EQ(rule("QFR304").constraints[0].name, "recognized_role_directories");
    ASSERT_EQ(rule("QFT104").constraints.size(), 2u);
    EXPECT_EQ(rule("QFT104").constraints[1].name, "helper_module_filenames");
}

// Findings of these rules carry no message of their own, so the report
// prints the catalogue message, whose wording is fixed.
TEST(BuiltinCatalogue, MessagesThatFindingsPrintVerbatim) {
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"QFH009", "runtime and tooling modules must not execute standalone calls during import"},
        {"QFS101", "main orchestrators must consume meaningful project-local call results"},
        {"QPDGS101", "main orchestrators must consume meaningful project-local call results"},
        {"QPDG001", "Dagster asset packages must use asset units without legacy pipeline files"},
        {"QPDG005", "Dagster asset callbacks must accept positional context and keyword-only injected dependencies"},
    };
    for (const auto& c : cases) EXPECT_EQ(rule(c.code).message, c.message) << c.code;
}

TEST(BuiltinCatalogue, OptionsAndThresholdNames) {
    std::size_t options = 0;
    std::set<std::string> rules_with_options, thresholds;
    for (const RuleMetadata& r : rules()) {
        // The catalogue's own check of option metadata must accept each record, including those
        // with no options.
        EXPECT_TRUE(catalogue::check_catalogue_option_metadata(r).has_value()) << r.code;
        for (const auto& option : r.options) {
            ++options;
            rules_with_options.insert(r.code);
            EXPECT_FALSE(option.required);
            // The built-in records describe rules before any configuration is applied, so the
            // current value still equals the default.
            EXPECT_EQ(option.default_value, option.current_value);
            EXPECT_EQ(option.description.has_value(), r.code == "QPDG022") << r.code;
        }
        thresholds.insert(r.thresholds.begin(), r.thresholds.end());
    }
    EXPECT_EQ(options, 17u);
    EXPECT_EQ(rules_with_options.size(), 13u);
    // The set is compared as a whole, so a threshold name that is new, renamed or no longer used
    // by a rule must be changed here too.
    EXPECT_EQ(thresholds, (std::set<std::string>{"max_statements",
                                                 "max_distinct_calls",
                                                 "max_locals",
                                                 "max_arguments",
                                                 "max_statements_global",
                                                 "max_positional_args",
                                                 "max_helpers_container_modules",
                                                 "max_role_depth",
                                                 "max_main_container_modules",
                                                 "min_shared_domain_prefix_packages",
                                                 "max_file_lines",
                                                 "max_script_entrypoint_lines",
                                                 "min_custom_rule_test_cases",
                                                 "max_imported_bindings",
                                                 "max_public_exports",
                                                 "max_api_lines",
                                                 "max_api_exports",
                                                 "max_state_lines",
                                                 "max_route_script_lines",
                                                 "max_component_script_lines",
                                                 "max_state_cells",
                                                 "max_total_runes",
                                                 "max_state_functions",
                                                 "max_state_public_members",
                                                 "max_resource_families"}));
}

std::string stored_file_bytes() {
    // Binary mode keeps the file's line ending as stored, which the byte comparison needs. A file
    // that cannot be opened gives an empty text, and the comparison then fails.
    std::ifstream file(std::string(quorv_test::source_dir) + "/src/catalogue/data/rules.json", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(BuiltinCatalogue, WritingTheRecordsBackGivesTheStoredBytes) {
    support::json::Array array;
    for (const RuleMetadata& r : rules()) array.push_back(catalogue::rule_metadata_to_json(r));
    // The writer's output ends at the closing bracket, so the stored line ending is added by hand.
    std::string written = support::json::write_canonical(support::json::Value(std::move(array)), true) + "\r\n";
    std::string_view stored = catalogue::embedded_catalogue_text();
    // Comparing inside EXPECT_TRUE makes a mismatch print two sizes instead of two copies of the
    // whole catalogue.
    EXPECT_TRUE(written == stored) << "written " << written.size() << " bytes, stored " << stored.size();
    EXPECT_EQ(stored, stored_file_bytes()) << "the embedded bytes are the source file";
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](unsigned char c) { return c < 0x80; }));
}

TEST(BuiltinCatalogue, FindsCodesByExactBytes) {
    EXPECT_EQ(rule("QFA001").code, "QFA001");
    // These vary the case, drop a character, add one and leave nothing, so neither case folding
    // nor prefix matching can pass. A miss is a successful lookup holding a null pointer, not an
    // error.
    for (std::string_view missing : {"qfa001", "QFA00", "QFA0011", ""}) {
        auto found = catalogue::find_catalogue_rule(missing);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, nullptr) << missing;
    }
    EXPECT_EQ(rule("QPDGA001").alias_of, "QFA001");
}

TEST(BuiltinCatalogue, CollectsThresholdNames) {
    // The result is dereferenced without a check, so these codes must not make the call fail. An
    // unknown code adds nothing, and names shared by several rules appear once because the result
    // is a set.
    auto collect = [](std::vector<std::string> codes) { return *catalogue::collect_rule_thresholds(codes); };
    EXPECT_EQ(collect({"QFR301", "QFR302"}),
              (std::set<std::string>{"max_helpers_container_modules", "max_role_depth", "max_main_container_modules"}));
    EXPECT_TRUE(collect({"QFX999"}).empty());
    EXPECT_TRUE(collect({}).empty());
}

TEST(BuiltinCatalogue, LoadsOnceForConcurrentFirstUse) {
    std::vector<const RuleMetadata*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own element of a vector that is no longer resized, so no lock is
        // needed. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&seen, i] { seen[i] = catalogue::rule_catalogue()->data(); });
    }
    for (std::thread& thread : threads) thread.join();
    // Equal data pointers show that all eight threads got the same storage and not a copy built by
    // each.
    for (const auto* pointer : seen) EXPECT_EQ(pointer, seen.front());
}

// Each test runs in a process of its own, so these asks come first: a rule
// handed out before its shelf is built, or a shelf of the wrong rules,
// shows as a record unlike the one the rows describe.
TEST(BuiltinCatalogue, RulesOfPacksAreWholeRecordsFromTheFirstAsk) {
    const std::vector<RuleMetadata> expected = catalogue::compiled_rule_catalogue();
    // Covers one pack, no pack, a known pack beside an unknown name, and another single pack, all
    // asked for at the same time.
    const std::vector<std::vector<std::string>> pack_sets{{"dagster"}, {}, {"rust", "nope"}, {"typescript"}};
    std::vector<std::vector<const RuleMetadata*>> asked(pack_sets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pack_sets.size(); ++i)
        threads.emplace_back([&, i] { asked[i] = catalogue::catalogue_rules_of_packs(pack_sets[i]); });
    // The threads must be joined before asked is read, and before the single lookup below.
    for (std::thread& thread : threads) thread.join();
    const RuleMetadata* svelte = *catalogue::find_catalogue_rule("QPSKS108");
    ASSERT_NE(svelte, nullptr);

    // Before anything asks for the whole catalogue, which builds every shelf.
    auto as_built = [&expected](std::string_view code) {
        return *std::ranges::find(expected, code, &RuleMetadata::code);
    };
    EXPECT_EQ(*svelte, as_built("QPSKS108"));
    for (const std::vector<const RuleMetadata*>& list : asked)
        for (const RuleMetadata* rule : list) ASSERT_EQ(*rule, as_built(rule->code)) << rule->code;

    // This first call for the whole catalogue has to stay below the checks above, or they would no
    // longer see records from a partly built one.
    const std::span<const RuleMetadata> all = rules();
    for (std::size_t i = 0; i < pack_sets.size(); ++i)
        EXPECT_EQ(asked[i], catalogue::collect_rules_by_code(all, pack_sets[i])) << i;
    EXPECT_TRUE(std::ranges::equal(all, expected));
}

TEST(LoadRuleCatalogue, WrapsReaderErrors) {
    // The record leaves out remediation, pack, thresholds and the other optional fields, so
    // loading it also shows that their absence is accepted.
    const std::string rule =
        R"({"code":"QFA001","family":"annotations","slug":"s","message":"m","severity":"error",)"
        R"("enabled_by_default":true,"analyzers":["python"],"execution_owner":"file","kind":"core"})";
    // Whitespace after the closing bracket is allowed, as the stored text ends with a line break.
    // Any other text there is an error, as the next case shows.
    auto loaded = catalogue::load_rule_catalogue("[" + rule + "]\r\n \t");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->size(), 1u);

    auto trailing = catalogue::load_rule_catalogue("[]x");
    ASSERT_FALSE(trailing.has_value());
    EXPECT_TRUE(trailing.error().starts_with("Embedded rule catalogue is invalid: trailing characters"))
        << trailing.error();

    // Several required fields are missing, but the error names a single one, family, behind the
    // same prefix as the other reader errors.
    auto missing = catalogue::load_rule_catalogue(R"([{"code":"QFA001"}])");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Embedded rule catalogue is invalid: missing field `family`");
}

}  // namespace
