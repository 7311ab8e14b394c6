/*
 * Builds rule policies from option tables and checks the resulting fields or the exact error.
 * Building starts from the defaults and overwrites the fields named by the options; type errors,
 * unknown options and bad path lists come back as messages that name the key or the value.
 * Validation is also called directly on edited policies, to reach fields and states that the
 * option cases do not cover.
 */
#include "rust/rule_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::rust {
namespace {

using Value = model::SettingValue;
using Table = model::SettingValue::Table;
using List = model::SettingValue::Array;

// The builder takes a pointer so that null can mean there are no rule options at all; the null
// case is tested on its own below.
support::Result<RustRulePolicy> build_from(const Table& rule_options) { return build_rust_rule_policy(&rule_options); }

// One code's option table.
Table rule(std::string code, Table options) { return Table{{std::move(code), Value{std::move(options)}}}; }

TEST(RustRulePolicy, DefaultsWithoutRustOptions) {
    const RustRulePolicy defaults = default_rust_rule_policy();
    EXPECT_EQ(defaults.raw_parser_restricted_paths, std::vector<std::string>{"rules"});
    EXPECT_EQ(defaults.max_file_lines, 2000u);
    EXPECT_EQ(defaults.max_bucket_modules, 20u);
    // No options and options for other analyzers must both give exactly the defaults.
    EXPECT_EQ(*build_rust_rule_policy(nullptr), defaults);
    // Other analyzers' codes are not this policy's concern, whatever they hold.
    EXPECT_EQ(*build_from({{"QFA001", {3}}, {"QPDG022", {Table{{"x", {1}}}}}, {"QPR", {1}}}), defaults);
}

TEST(RustRulePolicy, EachOptionReplacesItsOwnField) {
    // The same option name feeds different fields by code: max_statements under QPRSS011 sets the
    // global limit and under QPRSS001 the entry limit. The other limit keeps its default, 40 for
    // entry and 70 for global.
    auto policy = build_from(
        {{"QPRSS011", {Table{{"max_statements", {80}}}}},
         {"QPRSL102",
          {Table{
              {"restricted_paths", {List{}}}, {"remediation", {"  keep spaces  "}}, {"packages", {List{{"syn"}}}}}}}});
    ASSERT_TRUE(policy) << policy.error();
    EXPECT_EQ(policy->max_global_statements, 80u);
    EXPECT_EQ(policy->max_entry_statements, 40u);
    // An empty list is a real value that replaces the default "rules"; it does not mean unset.
    EXPECT_TRUE(policy->raw_parser_restricted_paths.empty());
    // Surrounding blanks are kept as written, although a remediation made only of blanks is
    // refused.
    EXPECT_EQ(policy->raw_parser_remediation, "  keep spaces  ");
    EXPECT_EQ(policy->raw_parser_packages, std::vector<std::string>{"syn"});

    auto entry = build_from(rule("QPRSS001", {{"max_statements", {80}}}));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->max_entry_statements, 80u);
    EXPECT_EQ(entry->max_global_statements, 70u);
}

TEST(RustRulePolicy, RefusesBadOptionsWithTheirKey) {
    struct Case {
        Table rule_options;
        const char* message;
    };
    // These strings must outlive the cases, which hold only the pointers from c_str().
    const std::string positive = "Config key rule_options.QPRSR601.max_file_lines must be a positive integer.";
    const std::string crate_name = "Config key rule_options.QPRSL304.crate_names must be a non-empty string.";
    const std::vector<Case> cases = {
        {{{"QPRSR601", {5}}}, "Config key rule_options.QPRSR601 must be a table."},
        {rule("QPRSR601", {{"max_lines", {5}}}), "Rule QPRSR601 does not declare option max_lines."},
        {rule("QPRSX999", {{"max_lines", {5}}}), "Rule QPRSX999 does not declare option max_lines."},
        {rule("QPRSR601", {{"max_file_lines", {0}}}), positive.c_str()},
        {rule("QPRSR601", {{"max_file_lines", {-3}}}), positive.c_str()},
        {rule("QPRSR601", {{"max_file_lines", {1.5}}}), positive.c_str()},
        {rule("QPRSR601", {{"max_file_lines", {"12"}}}), positive.c_str()},
        {rule("QPRSL102", {{"remediation", {"   "}}}),
         "Config key rule_options.QPRSL102.remediation must be a non-empty string."},
        {rule("QPRSL304", {{"crate_names", {"core"}}}),
         "Config key rule_options.QPRSL304.crate_names must be a string list."},
        {rule("QPRSL304", {{"crate_names", {List{{""}}}}}), crate_name.c_str()},
        {rule("QPRSL304", {{"crate_names", {List{{1}}}}}), crate_name.c_str()},
        {rule("QPRSL304", {{"crate_names", {List{{"core"}, {"core"}}}}}),
         "Rust rule policy rule_options.QPRSL304.crate_names contain duplicate core"},
        {rule("QPRSL102", {{"restricted_paths", {List{{"src/"}}}}}),
         "Rust rule policy raw parser restricted paths must be repository-relative POSIX paths: src/"},
        {rule("QPRSL305", {{"domain_paths", {List{{"../x"}}}}}),
         "Rust rule policy domain paths must be repository-relative POSIX paths: ../x"},
        {rule("QPRSL305", {{"intentional_layout_paths", {List{{"a/b"}, {"a"}}}}}),
         "Rust rule policy intentional layout paths must not overlap: a/b"},
        {rule("QPRSL305", {{"intentional_layout_paths", {List{{"src/x"}}}}, {"role_paths", {List{{"src"}}}}}),
         "Rust rule policy intentional layout path overlaps a declared structural path: src/x"},
        {rule("QPRSL305", {{"intentional_layout_paths", {List{{"a"}}}}, {"domain_paths", {List{{"a"}}}}}),
         "Rust rule policy intentional layout path overlaps a declared structural path: a"},
    };
    for (const auto& c : cases) {
        auto policy = build_from(c.rule_options);
        ASSERT_FALSE(policy) << c.message;
        // The message is a std::string, so this compares text and not pointers.
        EXPECT_EQ(policy.error(), c.message);
    }
    // Overlap goes by components: "a" and "a/b" clash above, but "a" and "ab" are separate
    // directories.
    EXPECT_TRUE(build_from(rule("QPRSL305", {{"intentional_layout_paths", {List{{"a"}, {"ab"}}}}})));
}

// Sets fields on a finished policy and validates it alone, so the errors carry no option key.
TEST(RustRulePolicy, ValidatesTargetListsAddedLater) {
    RustRulePolicy policy = default_rust_rule_policy();
    // A single blank counts as empty, so a list entry must hold something other than whitespace.
    policy.ownership_roots = {"crates", " "};
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "ownership roots must not be empty");
    policy.ownership_roots = {"crates", "crates"};
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "ownership roots must not contain duplicates");
    policy = default_rust_rule_policy();
    policy.raw_parser_remediation = " ";
    EXPECT_TRUE(validate_rust_rule_policy(policy));  // blank is fine without packages
    // The remediation text becomes required once there is a package to report, so the same blank
    // text that just passed now fails.
    policy.raw_parser_packages = {"syn"};
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "raw parser remediation must not be empty");
    policy = default_rust_rule_policy();
    policy.max_locals = 0;
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "Rust rule policy thresholds must be greater than zero");
}

TEST(RustRulePolicy, RepositoryRelativePosixPaths) {
    // A colon is allowed unless it follows a single leading letter, which would read as a Windows
    // drive: "ab:c" and "1:x" pass while "a:b" and "C:" fail.
    for (const char* good : {"src", "crates/core/src", "ab:c", "1:x"}) {
        EXPECT_TRUE(is_repository_relative_posix_path(good)) << good;
    }
    for (const char* bad : {"", "/src", "src/", "a//b", "./a", "a/../b", "a/.", "C:", "c:/x", "a:b", "a\\b"}) {
        EXPECT_FALSE(is_repository_relative_posix_path(bad)) << bad;
    }
    // The length is given because a view made from the literal alone would end at the NUL and see
    // just "a".
    EXPECT_FALSE(is_repository_relative_posix_path(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace quorv::rust
