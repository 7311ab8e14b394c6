/*
 * Pins the text that check_workspace_problems gives to each kind of problem met while a Cargo
 * workspace is loaded. A case builds a WorkspaceProblem by hand from a kind, a path, a package, a
 * subject and a detail, so neither Cargo nor a file on disk is involved. reported() passes the
 * problems through the check and joins code, path, message and remediation into one string per
 * finding. The tests then compare whole lists, first one problem at a time and then two together
 * for their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust/rule_policy.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {
namespace {

using Kind = rust::WorkspaceProblemKind;
using Lines = std::vector<std::string>;

// Runs the check over an empty crate list with the default policy, so the findings can come from
// nothing but the given problems.
Lines reported(const std::vector<rust::WorkspaceProblem>& problems) {
    const std::vector<rust::WorkspaceCrate> crates;
    const rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    const std::filesystem::path root = "/repo";
    Lines out;
    // The problems are the sixth value of the input, so the two pointers before them have to be
    // written out. The first of these is the lints pointer, null here as for a manifest that was
    // not read.
    for (const rust::RustFinding& finding :
         check_workspace_problems(WorkspaceGroupInput{root, crates, policy, nullptr, nullptr, problems})) {
        // A workspace problem concerns a manifest, a directory or a whole file, so its finding
        // must carry no line number. This is an EXPECT because the fatal ASSERT macros return
        // without a value and do not compile in a function that returns a list.
        EXPECT_FALSE(finding.line) << finding.message;
        out.push_back(finding.code + " " + finding.path + " " + finding.message + " | " + finding.remediation);
    }
    return out;
}

// Starts with the same " | " that reported() puts between message and remediation, so a case can
// append it straight to its message.
constexpr std::string_view manifest_fix = " | restore a readable, valid Cargo manifest before checking structure";

// Each kind's code, message and remediation, with the problem's package,
// subject and detail in their places.
TEST(RustWorkspaceProblems, EachKindIsReportedWithItsText) {
    // A string copy is needed because the expected texts are joined with +, which does not take a
    // literal and a string_view. Adjacent literals merge before + applies, so the split texts
    // below need no brackets.
    const std::string m(manifest_fix);
    // Rows that end in m share the RSL901 code and the manifest remediation. dependency_outside
    // has RSL306, and the source kinds have RSH901, each with a remediation of its own. Compare
    // dependency_outside with resolved_dependency_outside: the message is the same, "path
    // dependency base escapes the repository", and only code and remediation tell them apart. The
    // dependency rows also set the package to app although their text does not show it, which
    // fixes that the subject is printed there. In resolved_package_missing both appear: the detail
    // as the omitted package and the subject as the dependency.
    const struct {
        rust::WorkspaceProblem problem;
        std::string expected;
    } cases[] = {
        {{Kind::manifest_unreadable, "Cargo.toml", "", "", "No such file or directory"},
         "RSL901 Cargo.toml cannot read workspace manifest: No such file or directory" + m},
        {{Kind::manifest_unparsable, "Cargo.toml", "", "", "bad at line 1 column 2"},
         "RSL901 Cargo.toml cannot parse workspace manifest: bad at line 1 column 2" + m},
        {{Kind::packages_undiscovered, "Cargo.toml", "", "", "cargo metadata exited with status 101"},
         "RSL901 Cargo.toml Cargo could not discover workspace packages and targets: cargo metadata exited with "
         "status 101" +
             m},
        {{Kind::foreign_workspace_root, "Cargo.toml", "", "", ""},
         "RSL901 Cargo.toml Cargo metadata resolved a different canonical workspace root" + m},
        {{Kind::identities_unresolved, "Cargo.toml", "", "", "locked"},
         "RSL901 Cargo.toml Cargo could not resolve exact dependency identities: Cargo metadata failed: locked" + m},
        {{Kind::identities_root_uncanonical, "Cargo.toml", "", "", "gone"},
         "RSL901 Cargo.toml Cargo could not resolve exact dependency identities: workspace root cannot be "
         "canonicalized: gone" +
             m},
        {{Kind::identities_foreign_root, "Cargo.toml", "", "", ""},
         "RSL901 Cargo.toml Cargo could not resolve exact dependency identities: Cargo metadata resolved a different "
         "canonical workspace root" +
             m},
        {{Kind::no_packages, "Cargo.toml", "", "", ""},
         "RSL901 Cargo.toml Cargo workspace contains no Rust packages" + m},
        {{Kind::package_without_directory, "Cargo.toml", "app", "", ""},
         "RSL901 Cargo.toml workspace package app has no manifest directory" + m},
        {{Kind::package_outside, "/elsewhere/Cargo.toml", "app", "", "escapes the repository"},
         "RSL901 /elsewhere/Cargo.toml workspace package app escapes the repository" + m},
        {{Kind::target_outside, "a/Cargo.toml", "app", "tool", "escapes the manifest directory"},
         "RSL901 a/Cargo.toml Cargo target tool for package app escapes the manifest directory" + m},
        {{Kind::target_unsupported_path, "a/Cargo.toml", "app", "deep", "/repo/a/src/x/main.rs"},
         "RSL901 a/Cargo.toml Cargo target deep for package app uses unsupported source path /repo/a/src/x/main.rs; "
         "library, binary, and integration-test targets must remain beneath src/ or tests/" +
             m},
        {{Kind::excluded_target_in_sources, "a/Cargo.toml", "app", "demo", "/repo/a/src/demo.rs"},
         "RSL901 a/Cargo.toml excluded Cargo target demo for package app uses source-tree entry /repo/a/src/demo.rs; "
         "examples, benchmarks, and build scripts must remain outside src/ and tests/" +
             m},
        {{Kind::package_without_targets, "a/Cargo.toml", "app", "", ""},
         "RSL901 a/Cargo.toml workspace package app has no contained Rust targets" + m},
        {{Kind::dependency_outside, "a/Cargo.toml", "app", "base", "escapes the repository"},
         "RSL306 a/Cargo.toml path dependency base escapes the repository | keep local dependencies canonically "
         "contained by the repository root"},
        {{Kind::resolved_graph_missing, "a/Cargo.toml", "app", "", ""},
         "RSL901 a/Cargo.toml Cargo metadata omitted the resolved dependency graph for package app" + m},
        {{Kind::resolved_node_missing, "a/Cargo.toml", "app", "", ""},
         "RSL901 a/Cargo.toml Cargo metadata omitted the resolved dependency node for package app" + m},
        {{Kind::resolved_package_missing, "a/Cargo.toml", "app", "base", "base 0.1.0 (path+file:///b)"},
         "RSL901 a/Cargo.toml Cargo metadata omitted resolved package base 0.1.0 (path+file:///b) for dependency "
         "base" +
             m},
        {{Kind::resolved_dependency_without_directory, "a/Cargo.toml", "app", "base", ""},
         "RSL901 a/Cargo.toml resolved dependency base has no manifest directory" + m},
        {{Kind::resolved_dependency_outside, "a/Cargo.toml", "app", "base", "escapes the repository"},
         "RSL901 a/Cargo.toml path dependency base escapes the repository" + m},
        {{Kind::source_tree_untraversable, "a/src/x", "", "", "Permission denied"},
         "RSH901 a/src/x cannot traverse Rust source tree: Permission denied | restore a readable source tree before "
         "checking structure"},
        {{Kind::source_symlink, "a/src/linked", "", "", ""},
         "RSH901 a/src/linked Rust source trees must not contain symlink entries | replace the symlink with an owned "
         "repository source file or directory"},
        {{Kind::source_root_outside, "a/src", "", "", "escapes the repository"},
         "RSH901 a/src Rust source root escapes the repository | keep Cargo source targets canonically contained by "
         "the repository"},
        {{Kind::source_unreadable, "a/src/bad.rs", "", "", "stream did not contain valid UTF-8"},
         "RSH901 a/src/bad.rs cannot read Rust source: stream did not contain valid UTF-8 | restore a readable UTF-8 "
         "source file before checking structure"},
    };
    // Each problem goes in alone and is compared with a list of one, so a kind that gives no
    // finding or a second one fails as well as one with a wrong text.
    for (const auto& c : cases) EXPECT_EQ(reported({c.problem}), Lines{c.expected});
}

// Braces in what Cargo or a path says are text, not places.
TEST(RustWorkspaceProblems, DetailsAreTakenAsWrittenAndInTheOrderMet) {
    // The detail holds unpaired braces and a "{0}", which a formatter would reject or fill in if
    // the detail became part of a format string. It has to reach the message as an argument. The
    // second problem shows that the first one neither ends the check nor changes the findings
    // after it.
    EXPECT_EQ(reported({{Kind::identities_unresolved, "Cargo.toml", "", "", "expected `{` or `}` {0}"},
                        {Kind::no_packages, "Cargo.toml", "", "", ""}}),
              (Lines{"RSL901 Cargo.toml Cargo could not resolve exact dependency identities: Cargo metadata failed: "
                     "expected `{` or `}` {0}" +
                         std::string(manifest_fix),
                     "RSL901 Cargo.toml Cargo workspace contains no Rust packages" + std::string(manifest_fix)}));
    // No problems must give no findings, so a workspace that loaded well adds nothing to the
    // report.
    EXPECT_EQ(reported({}), Lines{});
}

}  // namespace
}  // namespace quorv::rust_rules
