/*
 * Exercises the rules on which modules may import what across domains and crates, using small
 * workspaces built in memory. A base crate with a billing and an orders domain is adjusted per
 * case by app_files, wrapped by workspace_crate, and checked by surface, which returns the
 * findings as strings. The tests cover imports within one crate, the visibility written on main
 * entries, and an import from a second crate. Expected lists are compared in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rust_rules/crate_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::CrateFile;
using Lines = std::vector<std::string>;

// A workspace crate at crates/<name> with its library sources below src.
rust::WorkspaceCrate workspace_crate(const std::string& name, const std::vector<CrateFile>& files) {
    rust::WorkspaceCrate crate;
    crate.manifest_dir = "/repo/crates/" + name;
    // The identity reappears as the prefix of module names in messages, such as
    // "workspace:crates/app:app::billing::main::_pending", so changing its form breaks those
    // expected texts.
    crate.identity = "workspace:crates/" + name + ":" + name;
    crate.package_name = name;
    // The library target bears the package name, the same name the sources use when they write
    // app::Invoice.
    crate.targets.push_back({name, {"lib"}, crate.manifest_dir / "src/lib.rs", crate.manifest_dir / "src", false});
    for (const CrateFile& file : files)
        crate.files.push_back(testing::crate_source_file("crates/" + name + "/src", file));
    return crate;
}

Lines surface(const std::vector<rust::WorkspaceCrate>& crates) {
    rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    // The source directory of each crate is added to the default policy as an ownership root, for
    // instance "crates/app/src". It must match the root that workspace_crate gives its files.
    for (const rust::WorkspaceCrate& crate : crates)
        policy.ownership_roots.push_back("crates/" + crate.package_name.value_or("") + "/src");
    const std::filesystem::path root = "/repo";
    Lines out;
    // The whole workspace goes to the group in one call, which lets an import in one crate be
    // judged against modules of another.
    for (const rust::RustFinding& finding : check_crate_surface_imports(WorkspaceGroupInput{root, crates, policy}))
        out.push_back(finding.code + " " + finding.path + (finding.line ? ":" + std::to_string(*finding.line) : "") +
                      " " + finding.message);
    return out;
}

const CrateFile billing_mod{"billing/mod.rs", "pub mod main;\npub mod _helpers;\n"};
// Inside billing/main/mod.rs, pub(super) opens _pending to billing only, whereas pub(crate) opens
// issue to the whole crate. The cases rely on this contrast between a domain-private entry and a
// public one.
const CrateFile billing_main{"billing/main/mod.rs", "pub(crate) mod issue;\npub(super) mod _pending;\n"};
const CrateFile orders_mod{"orders/mod.rs", "pub mod main;\n"};
// Declares checkout, but app_files holds no file for it, so the cases that use this base supply
// orders/main/checkout.rs themselves.
const CrateFile orders_main{"orders/main/mod.rs", "pub(crate) mod checkout;\n"};
// Gives issue an importer outside billing and thereby silences its unused-entry finding. Nothing
// imports checkout itself, so that one is still reported.
const CrateFile checkout_uses_issue{"orders/main/checkout.rs", "use crate::billing::main::issue::open;\n"};

// Overlays the case's files on the base crate: a path already present has its text replaced, and a
// new path is appended. Passing billing/main/issue.rs therefore changes the entry instead of
// adding a second file under the same path.
std::vector<CrateFile> app_files(std::vector<CrateFile> extra) {
    std::vector<CrateFile> files{{"lib.rs", "pub mod billing;\npub mod orders;\npub use billing::Invoice;\n"},
                                 billing_mod,
                                 billing_main,
                                 orders_mod,
                                 orders_main,
                                 {"billing/main/issue.rs", "pub fn open() {}\n"},
                                 {"billing/main/_pending.rs", "pub struct Pending;\n"}};
    for (CrateFile& file : extra) {
        // The search also covers extras appended earlier in the loop, so if a case lists a path
        // twice, the later text wins.
        const auto same =
            std::find_if(files.begin(), files.end(), [&](const CrateFile& f) { return f.path == file.path; });
        if (same != files.end())
            *same = std::move(file);
        else
            files.push_back(std::move(file));
    }
    return files;
}

TEST(RustCrateSurface, ImportsGoThroughDesignatedDoors) {
    const std::string issue_unused =
        "RSL105 crates/app/src/billing/main/issue.rs crate-visible main entry has no importer outside its owning "
        "domain";
    // Expected wherever checkout.rs is an ordinary entry, as no case imports it. The #[pymodule]
    // case is the exception, because that attribute lifts the need for an importer.
    const std::string checkout_unused =
        "RSL105 crates/app/src/orders/main/checkout.rs crate-visible main entry has no importer outside its owning "
        "domain";
    const struct {
        const char* description;
        std::vector<CrateFile> extra;
        Lines expected;
    } cases[] = {
        {"a used public entry", {checkout_uses_issue}, {checkout_unused}},
        {"the crate root's re-export, twice on one line, and through the own name",
         {checkout_uses_issue,
          {"billing/charge.rs",
           "use crate::Invoice; use crate::Other;\nuse app::Invoice as I;\nuse crate::billing;\n"}},
         {"RSL103 crates/app/src/billing/charge.rs:1 internal module imports from the crate's bare public surface",
          "RSL103 crates/app/src/billing/charge.rs:2 internal module imports from the crate's bare public surface",
          checkout_unused}},
        {"an entry used only at home",
         {{"orders/main/checkout.rs", ""}, {"billing/ledger.rs", "use crate::billing::main::issue;\n"}},
         {issue_unused, checkout_unused}},
        {"a pymodule entry needs no importer",
         {{"orders/main/checkout.rs", "use crate::billing::main::issue::open;\n#[pymodule]\nfn checkout() {}\n"}},
         {}},
        {"a private entry reached from another domain",
         {{"orders/main/checkout.rs",
           "use crate::billing::main::issue::open;\nuse crate::billing::main::_pending::Pending;\n"}},
         {checkout_unused,
          "RSL104 crates/app/src/orders/main/checkout.rs:2 import reaches domain-private main entry "
          "workspace:crates/app:app::billing::main::_pending"}},
        {"a private entry reached at home",
         {checkout_uses_issue,
          {"billing/main/issue.rs", "use crate::billing::main::_pending::Pending;\npub fn open() {}\n"}},
         {checkout_unused}},
        {"a file-private helper type used elsewhere",
         {{"billing/_helpers/mod.rs", "pub mod rates;\n"},
          {"billing/_helpers/rates.rs",
           "struct Rate;\npub(crate) struct Shared;\nfn f() -> crate::billing::_helpers::rates::Rate { Rate }\n"},
          {"orders/main/checkout.rs",
           "use crate::billing::main::issue::open;\nuse crate::billing::_helpers::rates::Rate;\n"
           "use crate::billing::_helpers::rates::Shared;\nfn f() { crate::billing::_helpers::rates::Rate::new(); }\n"}},
         {checkout_unused,
          "RSL110 crates/app/src/orders/main/checkout.rs:2 references file-private helper type "
          "workspace:crates/app:app::billing::_helpers::rates::Rate"}},
        {"test files contribute nothing",
         {{"orders/main/checkout.rs", ""},
          {"billing/tests.rs", "use crate::billing::main::issue;\nuse crate::Invoice;\n"},
          {"orders/tests/x.rs", "use crate::billing::main::issue;\n"},
          {"orders/y.rs", "#![cfg(test)]\nuse crate::billing::main::issue;\n"}},
         {issue_unused, checkout_unused}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(surface({workspace_crate("app", app_files(c.extra))}), c.expected) << c.description;
}

TEST(RustCrateSurface, MainEntryDeclarationsShowTheirReach) {
    const struct {
        // Becomes the entire text of billing/main/mod.rs. The form pub(in crate::billing) stops at
        // the domain, so for issue it is reported just like a plain mod; an empty text declares
        // nothing and yields no finding.
        const char* declaration;
        const char* file;
        Lines expected;
    } cases[] = {
        {"pub(crate) mod _pending;",
         "billing/main/_pending.rs",
         {"RSL104 crates/app/src/billing/main/_pending.rs underscore-prefixed main entry is visible outside its owning "
          "domain"}},
        {"pub(super) mod _pending;", "billing/main/_pending.rs", {}},
        {"mod issue;",
         "billing/main/issue.rs",
         {"RSL105 crates/app/src/billing/main/issue.rs publicly named main entry is not visible to the crate"}},
        {"pub(in crate::billing) mod issue;",
         "billing/main/issue.rs",
         {"RSL105 crates/app/src/billing/main/issue.rs publicly named main entry is not visible to the crate"}},
        {"", "billing/main/issue.rs", {}},
    };
    for (const auto& c : cases) {
        // The entry file is empty and there is no orders domain, so the outcome rests on the
        // declaration alone.
        const std::vector<CrateFile> files{
            {"lib.rs", "pub mod billing;\n"}, billing_mod, {"billing/main/mod.rs", c.declaration}, {c.file, ""}};
        EXPECT_EQ(surface({workspace_crate("app", files)}), c.expected) << c.declaration;
    }
}

TEST(RustCrateSurface, AnotherCrateReachesAPrivateEntryThroughItsDependency) {
    rust::WorkspaceCrate app = workspace_crate("app", app_files({checkout_uses_issue}));
    rust::WorkspaceCrate cli = workspace_crate("cli", {{"lib.rs", "use app::billing::main::_pending;\n"}});
    // Links the name app, as written in the import, to the directory that workspace_crate set as
    // the manifest directory of the app crate.
    cli.dependencies.push_back({"app", "app", {}, std::filesystem::path("/repo/crates/app"), true});
    // The second finding is located in the importing cli file but names the module by the identity
    // of app. The entry issue is absent because checkout imports it from another domain.
    EXPECT_EQ(surface({app, cli}),
              (Lines{"RSL105 crates/app/src/orders/main/checkout.rs crate-visible main entry has no importer outside "
                     "its owning domain",
                     "RSL104 crates/cli/src/lib.rs:1 import reaches domain-private main entry "
                     "workspace:crates/app:app::billing::main::_pending"}));
}

}  // namespace
}  // namespace quorv::rust_rules
