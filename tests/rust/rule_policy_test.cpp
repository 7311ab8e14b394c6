#include "rust/rule_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::rust {
namespace {

support::Result<RustRulePolicy> build_from(std::string_view toml_text) {
    toml::table table = toml::parse(toml_text);
    return build_rust_rule_policy(&table);
}

TEST(RustRulePolicy, DefaultsWithoutRustOptions) {
    const RustRulePolicy defaults = default_rust_rule_policy();
    EXPECT_EQ(defaults.raw_parser_restricted_paths, std::vector<std::string>{"rules"});
    EXPECT_EQ(defaults.max_file_lines, 2000u);
    EXPECT_EQ(defaults.max_bucket_modules, 20u);
    EXPECT_EQ(*build_rust_rule_policy(nullptr), defaults);
    // Other analyzers' codes are not this policy's concern, whatever they hold.
    EXPECT_EQ(*build_from("QFA001 = 3\nQPDG022 = { x = 1 }\nQPR = 1\n"), defaults);
}

TEST(RustRulePolicy, EachOptionReplacesItsOwnField) {
    auto policy = build_from(R"(
        QPRSS011 = { max_statements = 80 }
        QPRSL102 = { restricted_paths = [], remediation = "  keep spaces  ", packages = ["syn"] }
    )");
    ASSERT_TRUE(policy) << policy.error();
    EXPECT_EQ(policy->max_global_statements, 80u);
    EXPECT_EQ(policy->max_entry_statements, 40u);
    EXPECT_TRUE(policy->raw_parser_restricted_paths.empty());
    EXPECT_EQ(policy->raw_parser_remediation, "  keep spaces  ");
    EXPECT_EQ(policy->raw_parser_packages, std::vector<std::string>{"syn"});

    auto entry = build_from("QPRSS001 = { max_statements = 80 }");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->max_entry_statements, 80u);
    EXPECT_EQ(entry->max_global_statements, 70u);
}

TEST(RustRulePolicy, RefusesBadOptionsWithTheirKey) {
    struct Case {
        const char* toml;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"QPRSR601 = 5", "Config key rule_options.QPRSR601 must be a table."},
        {"QPRSR601 = { max_lines = 5 }", "Rule QPRSR601 does not declare option max_lines."},
        {"QPRSX999 = { max_lines = 5 }", "Rule QPRSX999 does not declare option max_lines."},
        {"QPRSR601 = { max_file_lines = 0 }",
         "Config key rule_options.QPRSR601.max_file_lines must be a positive integer."},
        {"QPRSR601 = { max_file_lines = -3 }",
         "Config key rule_options.QPRSR601.max_file_lines must be a positive integer."},
        {"QPRSR601 = { max_file_lines = 1.5 }",
         "Config key rule_options.QPRSR601.max_file_lines must be a positive integer."},
        {"QPRSR601 = { max_file_lines = \"12\" }",
         "Config key rule_options.QPRSR601.max_file_lines must be a positive integer."},
        {"QPRSL102 = { remediation = \"   \" }",
         "Config key rule_options.QPRSL102.remediation must be a non-empty string."},
        {"QPRSL304 = { crate_names = \"core\" }",
         "Config key rule_options.QPRSL304.crate_names must be a string list."},
        {"QPRSL304 = { crate_names = [\"\"] }",
         "Config key rule_options.QPRSL304.crate_names must be a non-empty string."},
        {"QPRSL304 = { crate_names = [1] }",
         "Config key rule_options.QPRSL304.crate_names must be a non-empty string."},
        {"QPRSL304 = { crate_names = [\"core\", \"core\"] }",
         "Rust rule policy rule_options.QPRSL304.crate_names contain duplicate core"},
        {"QPRSL102 = { restricted_paths = [\"src/\"] }",
         "Rust rule policy raw parser restricted paths must be repository-relative POSIX paths: src/"},
        {"QPRSL305 = { domain_paths = [\"../x\"] }",
         "Rust rule policy domain paths must be repository-relative POSIX paths: ../x"},
        {"QPRSL305 = { intentional_layout_paths = [\"a/b\", \"a\"] }",
         "Rust rule policy intentional layout paths must not overlap: a/b"},
        {"QPRSL305 = { intentional_layout_paths = [\"src/x\"], role_paths = [\"src\"] }",
         "Rust rule policy intentional layout path overlaps a declared structural path: src/x"},
        {"QPRSL305 = { intentional_layout_paths = [\"a\"], domain_paths = [\"a\"] }",
         "Rust rule policy intentional layout path overlaps a declared structural path: a"},
    };
    for (const auto& c : cases) {
        auto policy = build_from(c.toml);
        ASSERT_FALSE(policy) << c.toml;
        EXPECT_EQ(policy.error(), c.message) << c.toml;
    }
    EXPECT_TRUE(build_from("QPRSL305 = { intentional_layout_paths = [\"a\", \"ab\"] }"));
}

TEST(RustRulePolicy, ValidatesTargetListsAddedLater) {
    RustRulePolicy policy = default_rust_rule_policy();
    policy.ownership_roots = {"crates", " "};
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "ownership roots must not be empty");
    policy.ownership_roots = {"crates", "crates"};
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "ownership roots must not contain duplicates");
    policy = default_rust_rule_policy();
    policy.raw_parser_remediation = " ";
    EXPECT_TRUE(validate_rust_rule_policy(policy));  // blank is fine without packages
    policy.raw_parser_packages = {"syn"};
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "raw parser remediation must not be empty");
    policy = default_rust_rule_policy();
    policy.max_locals = 0;
    EXPECT_EQ(validate_rust_rule_policy(policy).error(), "Rust rule policy thresholds must be greater than zero");
}

TEST(RustRulePolicy, RepositoryRelativePosixPaths) {
    for (const char* good : {"src", "crates/core/src", "ab:c", "1:x"}) {
        EXPECT_TRUE(is_repository_relative_posix_path(good)) << good;
    }
    for (const char* bad : {"", "/src", "src/", "a//b", "./a", "a/../b", "a/.", "C:", "c:/x", "a:b", "a\\b"}) {
        EXPECT_FALSE(is_repository_relative_posix_path(bad)) << bad;
    }
    EXPECT_FALSE(is_repository_relative_posix_path(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace quorv::rust
