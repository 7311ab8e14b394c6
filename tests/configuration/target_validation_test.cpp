/*
 * Checks the rules for the keys inside one target, mostly by loading a small configuration and
 * comparing the single message it gives. A case supplies just the keys; as_file turns them into a
 * full text, either in the legacy form or as a named target with an analyzer, and load_error runs
 * it. The remaining tests call the path helpers and parse_configuration_table directly, where no
 * file has to be built. Several cases hold two faults on purpose, so the order of the checks is
 * part of what is tested.
 */
#include "configuration/target_validation.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "configuration/fixture.hpp"

namespace quorv::configuration {
namespace {

using testing_support::load_error;
using testing_support::parse_table;

// The analyzer decides the form of the file as well as the rules that apply. Cases about
// analyzer-specific keys such as test_layout or ui_kit name one, and the general cases use the
// legacy form.
struct MessageCase {
    const char* name;
    const char* analyzer;  // the target's analyzer; "" for the legacy top-level form
    const char* body;      // the target's keys
    const char* message;   // "" when the configuration loads
};

// Lets GoogleTest show the case name in place of the struct's raw bytes. It is found through the
// namespace of MessageCase, so the two have to stay together.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

// The body follows directly after the analyzer line, so its bare keys land in [targets.t]. A table
// header in the body, such as [roles.service], would open a table at the top level instead of
// inside the target. Bodies with such headers therefore need an empty analyzer; with a named
// analyzer, use inline tables or write the full [targets.t.…] path.
std::string as_file(const MessageCase& c) {
    if (std::string_view(c.analyzer).empty()) return c.body;
    // With analyzer "rust" and body "tests = []" the text becomes a [targets.t] header, the line
    // analyzer = "rust", and then tests = [].
    return fmt::format("[targets.t]\nanalyzer = \"{}\"\n{}", c.analyzer, c.body);
}

class TargetKeyMessages : public testing::TestWithParam<MessageCase> {};

// The built text is added to the failure output because the case alone does not show the wrapping
// done by as_file. Cases with an empty message guard the other side: they fail when a rule becomes
// too strict, for example if dead_code = { enabled = false } were refused for typescript.
TEST_P(TargetKeyMessages, ReportsTheFirstFailureInCheckOrder) {
    EXPECT_EQ(load_error(as_file(GetParam())), GetParam().message) << as_file(GetParam());
}

constexpr const char* roots = "roots = [\"src\"]\n";

// Some neighbouring cases differ in one detail that matters. Nested roots give the same message in
// either order, with the parent named first. A blank openapi is refused, but a leading blank
// before a real path is accepted, and a list entry of one blank passes because lists refuse only
// the empty string. An empty evaluation.include fails while an empty exclude is allowed. A
// contract behavior that is not a string reads as empty, which is why the message for
// contract_integer ends in ": .".
INSTANTIATE_TEST_SUITE_P(
    Keys, TargetKeyMessages,
    testing::Values(
        // The unknown-key step comes before a missing `roots`.
        MessageCase{"unknown_before_roots", "", "skip = 1\n", "Unknown config key(s): skip."},
        MessageCase{"cache_sub_key", "", "roots = [\"src\"]\ncache = { enable = true }\n",
                    "Unknown cache config key(s): enable."},
        MessageCase{"cache_not_table", "", "roots = [\"src\"]\ncache = true\n", "Config key cache must be a table."},
        MessageCase{"evaluation_not_table", "", "roots = [\"src\"]\nevaluation = 1\n",
                    "Config key evaluation must be a table."},
        MessageCase{"skills_sub_key", "", "roots = [\"src\"]\nskills = { title = \"x\" }\n",
                    "Unknown skills config key(s): title."},
        MessageCase{"cache_enabled_string", "", "roots = [\"src\"]\ncache = { enabled = \"yes\" }\n",
                    "Config key cache.enabled must be a boolean."},
        MessageCase{"dead_code_string", "", "roots = [\"src\"]\ndead_code = \"on\"\n",
                    "Config key dead_code must be a table."},
        MessageCase{"dead_code_web", "typescript", "roots = [\"src\"]\ndead_code = { enabled = true }\n",
                    "dead_code.enabled is supported only by the Python analyzer."},
        MessageCase{"dead_code_web_disabled", "typescript", "roots = [\"src\"]\ndead_code = { enabled = false }\n", ""},
        MessageCase{"test_layout_rust", "rust", "roots = [\"src\"]\ntest_layout = \"mirrored\"\n",
                    "Config key test_layout is supported only by TypeScript and Svelte analyzers."},
        MessageCase{"test_layout_value", "svelte", "roots = [\"src\"]\ntest_layout = \"Mirrored\"\n",
                    "Config key test_layout must be 'mirrored' or 'colocated'."},
        MessageCase{"tests_string", "", "roots = [\"src\"]\ntests = \"tests\"\n",
                    "Config key tests must be a list of strings."},
        MessageCase{"tests_empty_string", "", "roots = [\"src\"]\ntests = [\"\"]\n",
                    "Config key tests must contain non-empty strings."},
        MessageCase{"tests_blank_passes", "", "roots = [\"src\"]\ntests = [\" \"]\n", ""},
        MessageCase{"generated_glob", "", "roots = [\"src\"]\ngenerated = [\"src/?.py\"]\n",
                    "Generated path must be a repository-relative POSIX glob: src/?.py."},
        MessageCase{"roots_missing", "", "tests = [\"tests\"]\n",
                    "Config key roots is missing; it must be a list of strings."},
        MessageCase{"roots_empty", "", "roots = []\n", "Config must define at least one root in roots."},
        MessageCase{"roots_nested", "", "roots = [\"src\", \"src/pkg\"]\n",
                    "Config key roots must not contain nested paths: src contains src/pkg."},
        MessageCase{"roots_nested_reversed", "", "roots = [\"src/pkg\", \"src\"]\n",
                    "Config key roots must not contain nested paths: src contains src/pkg."},
        MessageCase{"roots_duplicate", "", "roots = [\"src\", \"src\"]\n",
                    "Config key roots must not contain duplicate paths: src."},
        MessageCase{"ownership_empty", "", "roots = [\"src\"]\nownership_roots = []\n",
                    "Config key ownership_roots must not be empty."},
        MessageCase{"ownership_duplicates", "", "roots = [\"src\"]\nownership_roots = [\"src/*\", \"src/*\"]\n",
                    "Config key ownership_roots must not contain duplicates."},
        MessageCase{"ownership_glob", "", "roots = [\"src\"]\nownership_roots = [\"src/\"]\n",
                    "Ownership root must be a repository-relative POSIX glob: src/."},
        MessageCase{"unknown_role", "", "roots = [\"src\"]\n[roles.service]\nmax_statements = 1\n",
                    "Unknown role name in roles: service."},
        MessageCase{"role_not_table", "", "roots = [\"src\"]\nroles = { helpers = 3 }\n",
                    "Config key roles.helpers must be a table of integer thresholds."},
        MessageCase{"roles_not_table", "", "roots = [\"src\"]\nroles = 3\n",
                    "Config key roles must be a table of role threshold tables."},
        MessageCase{"contract_integer", "", "roots = [\"src\"]\ncontracts = { \"get_*\" = 1 }\n",
                    "Unknown contract behavior for get_*: ."},
        MessageCase{"contract_unknown", "", "roots = [\"src\"]\ncontracts = { \"get_*\" = \"returns\" }\n",
                    "Unknown contract behavior for get_*: returns."},
        MessageCase{"contract_empty_pattern", "", "roots = [\"src\"]\ncontracts = { \"\" = \"no-return\" }\n",
                    "Config contract patterns must be non-empty strings."},
        MessageCase{"contracts_not_table", "", "roots = [\"src\"]\ncontracts = []\n",
                    "Config key contracts must be a table."},
        MessageCase{"openapi_blank", "", "roots = [\"src\"]\nopenapi = \"  \"\n",
                    "Config key openapi must be a non-empty string."},
        MessageCase{"openapi_leading_blank", "", "roots = [\"src\"]\nopenapi = \" api/openapi.yaml\"\n", ""},
        MessageCase{"openapi_backslash", "", "roots = [\"src\"]\nopenapi = \"api\\\\openapi.yaml\"\n",
                    "Config key openapi must be a repository-relative path."},
        MessageCase{"shadcn_drive", "", "roots = [\"src\"]\nshadcn = \"C:components.json\"\n",
                    "Config key shadcn must be a repository-relative path."},
        MessageCase{"shadcn_not_string", "", "roots = [\"src\"]\nshadcn = 1\n",
                    "Config key shadcn must be a non-empty string."},
        MessageCase{"ui_kit_passes", "svelte", "roots = [\"src\"]\nui_kit = \"src/lib/components/ui\"\n", ""},
        MessageCase{"ui_kit_root_itself", "svelte", "roots = [\"src\"]\nui_kit = \"src\"\n",
                    "Config key ui_kit must be beneath a configured root."},
        MessageCase{"ui_kit_outside", "svelte", "roots = [\"src\"]\nui_kit = \"lib/ui\"\n",
                    "Config key ui_kit must be beneath a configured root."},
        MessageCase{"ui_kit_dot_root", "svelte", "roots = [\".\"]\nui_kit = \"lib/ui\"\n",
                    "Config key ui_kit must be beneath a configured root."},
        MessageCase{"ui_kit_trailing_slash", "svelte", "roots = [\"src\"]\nui_kit = \"src/ui/\"\n",
                    "Config key ui_kit must be a repository-relative path."},
        MessageCase{"evaluation_include_empty", "", "roots = [\"src\"]\nevaluation = { include = [] }\n",
                    "Config key evaluation.include must not be empty."},
        MessageCase{"evaluation_exclude_empty", "", "roots = [\"src\"]\nevaluation = { exclude = [] }\n", ""},
        MessageCase{"evaluation_exclude_glob", "", "roots = [\"src\"]\nevaluation = { exclude = [\"./x\"] }\n",
                    "Evaluation exclude must be a repository-relative POSIX glob: ./x."},
        MessageCase{"evaluation_include_list", "", "roots = [\"src\"]\nevaluation = { include = \"src\" }\n",
                    "Config key evaluation.include must be a list of strings."},
        // Two failing keys: the earlier step wins whatever the file order.
        MessageCase{"check_order", "", "openapi = 1\ntests = 3\nroots = [\"src\"]\n",
                    "Config key tests must be a list of strings."},
        MessageCase{"selector_before_list", "", "roots = [\"src\"]\nselect = [\"qfa\"]\ntests = 3\n",
                    "Config key select contains invalid selector qfa."}),
    [](const auto& info) { return std::string(info.param.name); });

// The check looks at the text alone and does not normalise it, so a path has to be written in its
// plain form to pass. The key is streamed into the output because the loops would otherwise not
// tell which path failed.
TEST(RepositoryRelativePath, RefusesEveryEscape) {
    // A drive prefix is one letter followed by a colon at the start. In "ab:c" the colon comes
    // third and in "1:" the first character is a digit, so both pass. A leading blank is accepted
    // as part of a name.
    for (const char* good : {"a", "src/lib/x.ts", " a", "ab:c", "1:"}) {
        EXPECT_TRUE(is_repository_relative_path(good)) << good;
    }
    // "a:b" is refused as a drive prefix even though it could be a file name. "a/" and "a//b"
    // contain an empty segment, and "." or ".." is refused in any position shown, even in "a/..",
    // which would still resolve inside the repository.
    for (const char* bad : {"", "/a", "\\a", "a\\b", "C:", "c:x", "a:b", "a/", "a//b", "./a", "a/./b", "a/.."}) {
        EXPECT_FALSE(is_repository_relative_path(bad)) << bad;
    }
}

// Beneath means strictly below: the path has to continue after the root with a slash and further
// text.
TEST(BeneathConfiguredRoot, NeedsTheRootAndASeparator) {
    // The match is with the second root, so the search must not stop at the first one that fails.
    EXPECT_TRUE(is_beneath_configured_root({"lib", "src"}, "src/ui"));
    EXPECT_FALSE(is_beneath_configured_root({"src"}, "src"));
    // "srcx/ui" begins with the text "src", but the next character is "x" and not a slash. A bare
    // prefix comparison would wrongly accept it.
    EXPECT_FALSE(is_beneath_configured_root({"src"}, "srcx/ui"));
    // The root "." gets no special meaning here, so nothing written as a plain relative path lies
    // beneath it. As ui_kit_dot_root shows, a target whose sole root is "." cannot set ui_kit to
    // "lib/ui".
    EXPECT_FALSE(is_beneath_configured_root({"."}, "src/ui"));
}

// The analyzer is passed as an argument and not read from the table, so one table can be refused
// for Python and accepted for Typescript. The last two calls use the same text to show exactly
// that.
TEST(ParseConfigurationTable, ChecksWithoutBuildingAnything) {
    EXPECT_TRUE(parse_configuration_table(parse_table("roots = [\"src\"]\n"), model::Analyzer::Python));
    EXPECT_EQ(parse_configuration_table(parse_table("roots = [\"src\"]\ntest_layout = \"colocated\"\n"),
                                        model::Analyzer::Python)
                  .error(),
              "Config key test_layout is supported only by TypeScript and Svelte analyzers.");
    EXPECT_TRUE(parse_configuration_table(parse_table("roots = [\"src\"]\ntest_layout = \"colocated\"\n"),
                                          model::Analyzer::Typescript));
}

}  // namespace
}  // namespace quorv::configuration
