/*
 * Builds a one-crate workspace from Rust source strings, runs check_discarded_results on it under
 * the default policy and compares the findings, rendered as text, with expected lists. The first
 * test pairs a shared file of callees with one calling file per row. The second passes a single
 * file that calls its own function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_rules/crate_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::CrateFile;
using Lines = std::vector<std::string>;

Lines discarded(const std::vector<CrateFile>& files) {
    rust::WorkspaceCrate crate;
    crate.manifest_dir = "/repo/crates/app";
    // This identity prefixes the callee names in the expected messages, as in
    // workspace:crates/app:app::orders::main::place::plan, so the two must change together.
    crate.identity = "workspace:crates/app:app";
    crate.package_name = "app";
    crate.targets.push_back({"app", {"lib"}, "/repo/crates/app/src/lib.rs", "/repo/crates/app/src", false});
    for (const CrateFile& file : files) crate.files.push_back(testing::crate_source_file("crates/app/src", file));
    // The vector holds a copy of crate, so targets and files must be added above this line to
    // reach the check.
    const std::vector<rust::WorkspaceCrate> crates{crate};
    const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    const std::filesystem::path root = "/repo";
    Lines out;
    // A finding without a line prints as :0, which no expected text contains, so a lost line
    // number fails the comparison.
    for (const rust::RustFinding& finding : check_discarded_results(WorkspaceGroupInput{root, crates, policy}))
        out.push_back(finding.code + " " + finding.path + ":" + std::to_string(finding.line.value_or(0)) + " " +
                      finding.message);
    return out;
}

TEST(RustDiscardedResults, MainOrchestratorsKeepMustUseResults) {
    // Only compute leads to findings in the table. The others are counterexamples: log lacks
    // must_use, check is a method and deep sits in a nested module.
    const CrateFile total{"orders/_helpers/total.rs",
                          "#[must_use]\npub fn compute(o: &Order) -> u64 { 0 }\npub fn log(o: &Order) {}\n"
                          "impl Order {\n    #[must_use]\n    pub fn check(&self) -> bool { true }\n}\n"
                          "mod inner {\n    #[must_use = \"why\"]\n    pub fn deep() -> u8 { 0 }\n}\n"};
    const std::string use = "use crate::orders::_helpers::total::compute;\n";
    const std::string finding =
        "RSS101 crates/app/src/orders/main/place.rs:3 main orchestrator discards the meaningful result of "
        "workspace:crates/app:app::orders::_helpers::total::compute";
    const struct {
        const char* description;
        std::string path;
        std::string body;
        Lines expected;
    } cases[] = {
        {"a discarded imported call", "orders/main/place.rs", use + "fn f() {\n    compute(&order);\n}\n", {finding}},
        {"kept, returned or propagated",
         "orders/main/place.rs",
         use + "fn f() {\n    let _ = compute(&order);\n    let t = compute(&order);\n    compute(&order)?;\n"
               "    compute(&order)\n}\n",
         {}},
        {"a module-qualified call does not consult the imports",
         "orders/main/place.rs",
         "use crate::orders::_helpers::total;\nfn f() {\n    total::compute(&order);\n}\n",
         {}},
        {"a crate path resolves without an import",
         "orders/main/place.rs",
         "\nfn f() {\n    crate::orders::_helpers::total::compute(&order);\n}\n",
         {finding}},
        {"outside main directories", "orders/place.rs", use + "fn f() {\n    compute(&order);\n}\n", {}},
        {"in a main directory index", "orders/main/mod.rs", use + "fn f() {\n    compute(&order);\n}\n", {}},
        {"functions without must_use, methods and nested functions",
         "orders/main/place.rs",
         "use crate::orders::_helpers::total::{log, inner::deep};\nfn f() {\n    log(&o);\n    deep();\n"
         "    crate::orders::_helpers::total::Order::check(&o);\n}\n",
         {}},
        {"a renamed import",
         "orders/main/place.rs",
         "use crate::orders::_helpers::total::compute as sum;\nfn f() {\n    sum(&order);\n}\n",
         {finding}},
        {"inside closures and blocks",
         "orders/main/place.rs",
         use + "fn f() {\n    run(|| { compute(&order); });\n}\n",
         {finding}},
    };
    // A row at any path other than orders/main/place.rs is compared with an empty list, whatever
    // its expected column holds.
    for (const auto& c : cases)
        EXPECT_EQ(discarded({total, {c.path, c.body}}), c.path == "orders/main/place.rs" ? c.expected : Lines{})
            << c.description;
}

// A private function counts too, and its call needs no import to be resolved.
TEST(RustDiscardedResults, ALocalFunctionOfTheSameFile) {
    EXPECT_EQ(discarded({{"orders/main/place.rs", "#[must_use]\nfn plan() -> u8 { 0 }\nfn f() {\n    plan();\n}\n"}}),
              (Lines{"RSS101 crates/app/src/orders/main/place.rs:4 main orchestrator discards the meaningful result of "
                     "workspace:crates/app:app::orders::main::place::plan"}));
}

}  // namespace
}  // namespace quorv::rust_rules
