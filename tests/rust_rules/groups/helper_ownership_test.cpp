/*
 * Checks which helper files are reported as consumed only by a foreign domain, and which paths are
 * read out of Rust source text. The first test runs small sets of crate files through `CrateRun`;
 * the second calls `referenced_paths` directly and renders each result as a line number and joined
 * segments. Both compare whole lists, so an extra, missing or reordered entry fails them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_rules/crate_group_fixture.hpp"
#include "rust_rules/support/path_uses.hpp"

namespace quorv::rust_rules {
namespace {

using testing::CrateFile;
using testing::CrateRun;
using Lines = std::vector<std::string>;

// Shared by the cases in which orders is the one foreign consumer of rates.rs. The reported path
// is the crate source root followed by the relative path given to `CrateFile`.
constexpr const char* rates_finding =
    "RSR310 crates/app/src/billing/_helpers/rates.rs helper owned by billing is consumed transitively only by the "
    "orders domain";

TEST(RustHelperOwnership, HelpersMoveToTheirOnlyConsumingDomain) {
    const CrateFile rates{"billing/_helpers/rates.rs", "pub fn load() {}\n"};
    const CrateFile checkout{"orders/main/checkout.rs", "use crate::billing::_helpers::rates;\n"};
    // In the chain case checkout.rs names only tax.rs and tax.rs names rates.rs, yet both helpers
    // are reported for orders. So a use by a fellow helper in billing does not count as use at
    // home, while a use in billing/main/invoice.rs does and empties the list.
    const struct {
        const char* description;
        std::vector<CrateFile> files;
        Lines expected;
    } cases[] = {
        {"used by one other domain only", {rates, checkout}, {rates_finding}},
        {"also used at home",
         {rates, checkout, {"billing/main/invoice.rs", "fn f() { crate::billing::_helpers::rates::load(); }\n"}},
         {}},
        {"used by two other domains",
         {rates, checkout, {"shipping/main/ship.rs", "use crate::billing::_helpers::rates::load;\n"}},
         {}},
        {"used by nobody", {rates}, {}},
        {"a chain through another helper",
         {rates,
          {"billing/_helpers/tax.rs", "use crate::billing::_helpers::rates;\n"},
          {"orders/main/checkout.rs", "fn f() -> crate::billing::_helpers::tax::Tax { todo() }\n"}},
         {rates_finding,
          "RSR310 crates/app/src/billing/_helpers/tax.rs helper owned by billing is consumed transitively only by the "
          "orders domain"}},
        {"relative paths are not seen",
         {rates, checkout, {"billing/main/invoice.rs", "use super::super::_helpers::rates;\n"}},
         {rates_finding}},
        {"a quoted crate path counts",
         {rates, {"orders/main/checkout.rs", "#[doc = \"crate::billing::_helpers::rates::load\"]\nfn f() {}\n"}},
         {rates_finding}},
        {"consumers in tests and bin directories have no domain",
         {rates,
          checkout,
          {"tests/x.rs", "use crate::billing::_helpers::rates;\n"},
          {"bin/tool.rs", "use crate::billing::_helpers::rates;\n"}},
         {rates_finding}},
        {"the crate root is a domain of its own",
         {rates, {"lib.rs", "pub use crate::billing::_helpers::rates;\n"}},
         {"RSR310 crates/app/src/billing/_helpers/rates.rs helper owned by billing is consumed transitively only by "
          "the lib.rs domain"}},
    };
    CrateRun run;
    // Equals the source root seen in the expected paths, which makes the first directory below it,
    // such as billing, the owner of a helper.
    run.policy.ownership_roots = {"crates/app/src"};
    for (const auto& c : cases) EXPECT_EQ(run(check_helper_ownership, c.files), c.expected) << c.description;
}

TEST(RustPathUses, EveryReferencedPathOnceWithItsLine) {
    const rust::RustSourceFile file = testing::crate_source_file(
        "crates/app/src", {"a.rs",
                           "use crate::billing::{Invoice, rates as r};\nuse self::local::X;\n"
                           "fn f(x: Vec<crate::orders::Order>) -> io::Result<()> {\n"
                           "    let y = billing::Invoice::new();\n    super::g();\n    io::Result::Ok(())\n}\n"
                           "const S: &str = \"crate::quoted::path\"; // \"not\" \"crate::in::comment\"\n"});
    Lines found;
    for (const ReferencedPath& path : referenced_paths(file, "app")) {
        std::string text;
        for (const std::string& segment : path.segments) text += (text.empty() ? "" : "::") + segment;
        found.push_back(std::to_string(path.line) + " " + text);
    }
    EXPECT_EQ(found, (Lines{"1 app::billing::Invoice", "1 app::billing::rates", "3 Vec", "3 app::orders::Order",
                            "3 io::Result", "4 billing::Invoice::new", "6 io::Result::Ok", "8 app::quoted::path",
                            "8 app::in::comment"}));
}

}  // namespace
}  // namespace quorv::rust_rules
