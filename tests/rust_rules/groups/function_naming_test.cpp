/*
 * Runs check_function_naming on small Rust sources to pin down which return types a function name
 * prefix allows. The first test wraps one signature per row in a file and inspects the finding
 * field by field, including the remediation, which the rendered lines do not show. The second uses
 * the rendered lines to fix which functions are visited and in what order.
 */
#include <gtest/gtest.h>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

constexpr const char* get_fix = "drop the get_ prefix and name the returned value, per Rust API guidelines";
constexpr const char* conversion_fix = "return the converted value, or rename the function after its effect";

// A get_ name is reported whatever it returns. The is_, has_, can_ and supports_ prefixes need a
// plain bool, so &bool and Option<bool> fail. The to_ and as_ prefixes need a value, and an
// explicit () counts as none. The validate_ and enforce_ prefixes allow nothing, () or a Result of
// (). For iter_, an impl Iterator or a type such as slice::Iter passes, but a boxed dyn Iterator
// does not. The underscore matters: issue and validate are left alone.
TEST(RustFunctionNaming, PrefixesPromiseTheirReturnTypes) {
    const struct {
        const char* signature;
        // A null code means that no finding is expected, and the remediation is then not read.
        const char* code;
        const char* remediation;
    } cases[] = {
        {"fn get_name(&self) -> &str", "RSN003", get_fix},
        {"fn get_all(&self)", "RSN003", get_fix},
        {"fn is_empty(&self) -> bool", nullptr, nullptr},
        {"fn has_items(&self) -> std::primitive::bool", nullptr, nullptr},
        {"fn is_ready(&self) -> Option<bool>", "RSN002",
         "return bool, or rename the function after the value it produces"},
        {"fn can_run(&self)", "RSN002", "return bool, or rename the function after the value it produces"},
        {"fn supports_x(&self) -> &bool", "RSN002", "return bool, or rename the function after the value it produces"},
        {"fn issue(&self) -> u8", nullptr, nullptr},
        {"fn to_json(&self)", "RSN003", conversion_fix},
        {"fn as_bytes(&self) -> ()", "RSN003", conversion_fix},
        {"fn to_json(&self) -> String", nullptr, nullptr},
        {"fn validate_input(x: &str) -> Result<(), Error>", nullptr, nullptr},
        {"fn enforce_limits(&self)", nullptr, nullptr},
        {"fn validate_all(&self) -> io::Result<()>", nullptr, nullptr},
        {"fn validate_input(x: &str) -> bool", "RSN001",
         "return () or Result<(), E>, or rename a value-producing query"},
        {"fn enforce_limits(&self) -> Result<u32, Error>", "RSN001",
         "return () or Result<(), E>, or rename a value-producing query"},
        {"fn validate(&self) -> bool", nullptr, nullptr},
        {"fn iter_items(&self) -> impl Iterator<Item = &Item>", nullptr, nullptr},
        {"fn iter_sent(&self) -> impl Send + Iterator<Item = u8>", nullptr, nullptr},
        {"fn iter_keys(&self) -> std::slice::Iter<'_, K>", nullptr, nullptr},
        {"fn iter_items(&self) -> Vec<Item>", "RSN004", "return an iterator, or rename an eager collection function"},
        {"fn iter_all(&self)", "RSN004", "return an iterator, or rename an eager collection function"},
        {"fn iter_boxed(&self) -> Box<dyn Iterator<Item = usize>>", "RSN004",
         "return an iterator, or rename an eager collection function"},
    };
    const GroupRun run;
    for (const auto& c : cases) {
        const auto file = source_file("crates/app/src/a.rs", std::string("#[inline]\n") + c.signature + " {}\n");
        const rust::RustSourceFile& parsed = file;
        // Without a syntax tree, a row that expects no finding would prove nothing about its
        // signature.
        ASSERT_TRUE(parsed.syntax_tree) << c.signature;
        const FileGroupInput input{"/repo",    "/repo/crates/app/src", file, RustFileKind::plain_module,
                                   run.policy, run.dependencies};
        const Findings found = check_function_naming(input);
        if (c.code == nullptr) {
            EXPECT_TRUE(found.empty()) << c.signature;
            continue;
        }
        // Guards the found[0] accesses below. A failure here ends the whole test, so later rows do
        // not run.
        ASSERT_EQ(found.size(), 1u) << c.signature;
        EXPECT_EQ(found[0].code, c.code) << c.signature;
        EXPECT_EQ(found[0].remediation, c.remediation) << c.signature;
        EXPECT_EQ(found[0].line, 2u) << c.signature;
        const std::string_view signature = c.signature;
        // Skips the three characters of "fn " and stops before the parenthesis: in "fn
        // get_name(&self)" it is at index 11, which leaves 8 characters, get_name. Signatures in
        // the table must therefore start with "fn " and have no generics after the name.
        const std::string_view name = signature.substr(3, signature.find('(') - 3);
        EXPECT_EQ(found[0].message, std::string(name) + " violates its naming contract") << c.signature;
    }
}

// Functions are reported in source order, the outer before the inner, and methods of trait impls
// and trait declarations without a body are included. The foreign function get_ffi and the raw
// identifier r#get_raw give no finding.
TEST(RustFunctionNaming, EveryNamedFunctionInVisitingOrder) {
    const GroupRun run;
    const auto file = source_file("crates/app/src/a.rs",
                                  "/// doc\nfn get_a() {\n    fn get_inner() {}\n    let c = |x| x;\n}\n"
                                  "impl Display for X {\n    fn to_string(&self) {}\n}\n"
                                  "trait T {\n    fn is_x(&self);\n    fn get_y(&self) {}\n}\n"
                                  "extern \"C\" {\n    fn get_ffi();\n}\nmod m {\n    fn r#get_raw() {}\n}\n");
    EXPECT_EQ(run(check_function_naming, file, RustFileKind::plain_module),
              (Lines{"RSN003 2 get_a violates its naming contract", "RSN003 3 get_inner violates its naming contract",
                     "RSN003 7 to_string violates its naming contract", "RSN002 10 is_x violates its naming contract",
                     "RSN003 11 get_y violates its naming contract"}));
}

}  // namespace
}  // namespace quorv::rust_rules
