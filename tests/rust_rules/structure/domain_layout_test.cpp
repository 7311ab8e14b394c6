/*
 * Tests how check_domain_layout judges the directory structure of a crate's sources. Each case
 * lists paths below one source root, and layout() turns them into source file records, adds a
 * fixed crate and returns the findings as strings. Nothing is written to disk, so the structure
 * has to follow from the listed paths. The optional ownership roots change which directories count
 * as domains, and the later cases compare that with the default.
 */
#include "rust_rules/structure/domain_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::rust_rules {
namespace {

constexpr std::string_view root = "crates/app/src";

// Fills in the same location four ways: absolute, relative to the repository, the source root, and
// relative to that root. They must agree; the findings are expected to show the form relative to
// the repository.
std::vector<rust::RustSourceFile> files_below_root(const std::vector<std::string>& relative) {
    std::vector<rust::RustSourceFile> files;
    for (const std::string& path : relative) {
        rust::RustSourceFile file;
        file.absolute_path = std::filesystem::path("/repo") / root / path;
        file.path = std::string(root) + "/" + path;
        file.source_root = root;
        file.source_relative_path = path;
        files.push_back(std::move(file));
    }
    return files;
}

// The library and the binary share crates/app/src, so that root must be judged once and not once
// per target: the cases expect each finding a single time. The test target has its own directory
// and no listed files.
rust::WorkspaceCrate crate_with_entries() {
    rust::WorkspaceCrate crate;
    crate.manifest_dir = "/repo/crates/app";
    crate.targets.push_back({"app", {"lib"}, "/repo/crates/app/src/lib.rs", "/repo/crates/app/src", false});
    crate.targets.push_back({"app", {"bin"}, "/repo/crates/app/src/main.rs", "/repo/crates/app/src", false});
    crate.targets.push_back({"it", {"test"}, "/repo/crates/app/tests/it.rs", "/repo/crates/app/tests", true});
    return crate;
}

// With no roots given, the directories right below the source root are the domains. Given roots
// replace that rule.
std::vector<std::string> layout(const std::vector<std::string>& files, const std::vector<std::string>& roots = {}) {
    std::vector<std::string> out;
    for (const rust::RustFinding& finding : check_domain_layout(files_below_root(files), crate_with_entries(), roots))
        out.push_back(finding.code + " " + finding.path + " " + finding.message);
    return out;
}

using Lines = std::vector<std::string>;

TEST(RustDomainLayout, SourceRootDomainsAndNestedPackages) {
    // The file billing/ledger.rs shows what the roots do. With none it is an ad hoc module of the
    // domain billing; with crates/other/src, which matches nothing in this crate, only helper.rs
    // at the source root is reported. With crates/app/src/domains as a root, that directory
    // becomes a group and domains/x the domain, so y.rs is reported there. With both x and x/y as
    // roots, z.rs could be met through either and must appear once.
    const struct {
        std::string name;
        Lines files;
        Lines roots;
        Lines expected;
    } cases[] = {
        {"entry and role files at the root are no ad hoc modules",
         {"lib.rs", "main.rs", "mod.rs", "types.rs", "tests.rs", "helper.rs"},
         {},
         {"RSR307 crates/app/src/helper.rs runtime source root holds an ad hoc direct module"}},
        {"an ad hoc module of a domain",
         {"lib.rs", "billing/ledger.rs", "billing/types.rs", "billing/mod.rs", "billing/main/run.rs"},
         {},
         {"RSR307 crates/app/src/billing/ledger.rs top-level domain holds an ad hoc direct module"}},
        {"role content beside subdomains",
         {"lib.rs", "billing/types.rs", "billing/a/mod.rs", "billing/b/mod.rs", "billing/main/run.rs"},
         {},
         {"RSR306 crates/app/src/billing top-level domain mixes direct role content with subdomains a, b"}},
        {"a leaf domain whose main/ holds only mod.rs",
         {"lib.rs", "billing/types.rs", "billing/main/mod.rs"},
         {},
         {"RSR309 crates/app/src/billing leaf domain exposes no main/ entry module"}},
        {"a deeper main entry counts", {"lib.rs", "billing/types.rs", "billing/main/x/run.rs"}, {}, {}},
        {"a nested package with a feature subpackage; role directories never count, bin does",
         {"lib.rs", "a/b/c/x.rs", "a/b/_helpers/h.rs", "a/b/main/m.rs", "a/b/tests/t.rs", "a/b/bin/t.rs"},
         {},
         {"RSR305 crates/app/src/a/b/bin nested package holds a feature subpackage outside a role boundary",
          "RSR305 crates/app/src/a/b/c nested package holds a feature subpackage outside a role boundary"}},
        {"an ownership group with role content; domains below it",
         {"lib.rs", "domains/types.rs", "domains/x/y.rs"},
         {"crates/app/src/domains"},
         {"RSR306 crates/app/src/domains structural ownership group contains direct role content",
          "RSR307 crates/app/src/domains/x/y.rs top-level domain holds an ad hoc direct module"}},
        {"ownership roots of other crates leave only the source root",
         {"lib.rs", "helper.rs", "billing/ledger.rs"},
         {"crates/other/src"},
         {"RSR307 crates/app/src/helper.rs runtime source root holds an ad hoc direct module"}},
        {"nested owner prefixes report a group's ad hoc files once",
         {"lib.rs", "x/y/z.rs"},
         {"crates/app/src/x", "crates/app/src/x/y"},
         {"RSR307 crates/app/src/x/y/z.rs top-level domain holds an ad hoc direct module"}},
    };
    // The case name is printed on failure, because the compared lists alone do not say which
    // layout was tested.
    for (const auto& c : cases) EXPECT_EQ(layout(c.files, c.roots), c.expected) << c.name;
}

}  // namespace
}  // namespace quorv::rust_rules
