/*
 * Passes hand-built host replies to the web, Rust and repository validators and compares the exact
 * error text, after a test of the path rule on its own. No host runs: small builders fill in
 * harmless defaults, so a table row shows mainly what it breaks. Rows that break two rules at once
 * pin down which check comes first. The web and Rust validators get the same replies, which shows
 * where their rules differ.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/repository/reply_validation.hpp"

namespace quorv::check {
namespace {

using model::Finding;
using model::FindingSeverity;

// Leaves the location and the remaining optional fields empty. Severity defaults to blocking, so
// rows name it only where it must disagree with the listed tier.
Finding finding(std::string code, std::string path, FindingSeverity severity = FindingSeverity::Blocking) {
    return Finding{std::move(code), std::move(path), std::nullopt, std::nullopt, std::nullopt, "m",
                   std::nullopt,    severity};
}

TEST(ProjectPathTest, OnlyPlainRelativeComponentsPass) {
    // Doubled slashes, a trailing slash and a dot component inside the path are accepted. A colon
    // is fine in the middle of a name, even as the second character of a later component, as in
    // src/a:b.
    for (const char* path : {"src/app.py", "src//app.py", "src/./app.py", "src/", "src/a:b", "ab:c/x", ".hidden/x"})
        EXPECT_TRUE(is_valid_project_path(path)) << path;
    // A dot is refused as the whole path or at its start, unlike the inner one in src/./app.py,
    // and a parent step is refused even where it stays inside, as in src/../app.py. A colon fails
    // as the second character of the path, where it reads as a drive, and at the very end.
    for (const char* path : {"", ".", "./src/app.py", "src/../app.py", "..", "/src/app.py", "//server/share/x", "C:/x",
                             "c:x", "src\\app.py", "src/a:", "ab:"})
        EXPECT_FALSE(is_valid_project_path(path)) << path;
}

// One reply with the outcome expected from each of the two target validators.
struct TargetReplyCase {
    const char* name;
    hosts::TargetCustomRuleResponse reply;
    // Empty: the reply passes.
    std::string web_error;
    // Kept apart from web_error because the hosts allow different dependency kinds, not only
    // because the text names the host.
    std::string rust_error;
};

hosts::TargetCustomRuleResponse reply(std::vector<Finding> findings, std::vector<std::string> blocking,
                                      std::vector<std::string> warning = {},
                                      std::vector<hosts::RustCustomDependency> dependencies = {}) {
    return {std::move(findings), std::move(blocking), std::move(warning), std::move(dependencies), true};
}

// The query has a default because an empty one is refused. An empty answer is accepted, so rows
// can leave it out.
hosts::RustCustomDependency dependency(std::string requester, std::string kind, std::string query = "q",
                                       std::string answer = "") {
    return {std::move(requester), std::move(kind), std::move(query), std::move(answer)};
}

TEST(TargetReplyValidationTest, TheFirstFailingCheckNamesItsHost) {
    // Covers a code listed twice in one tier as well as one listed in both.
    const std::string web_tiers = "Web custom-rule host returned duplicate or overlapping rule tiers.";
    const std::string rust_tiers = "Rust custom-rule host returned duplicate or overlapping rule tiers.";
    // One text for every fault in a dependency. The requester must be a source of the target or
    // the project marker; the repository marker is refused. The kind must match exactly, so
    // Tree_glob fails where tree_glob passes, and the query must not be empty.
    const std::string web_evidence = "Web custom-rule host returned invalid dependency evidence.";
    const std::string rust_evidence = "Rust custom-rule host returned invalid dependency evidence.";
    // A finding's code must be listed in the tier of its own severity: XA1 reported as a warning
    // but listed as blocking counts as unselected. Being listed is not enough, since QFR708, xa1
    // and the empty code are refused all the same, while QFR707 passes without a leading X.
    // rust_file passes only for Rust and graph_cycles only for web. The last two rows fix the
    // order: dependencies are checked before findings, and findings in the order given, so XB1 is
    // named before the bad path /a.py.
    const std::vector<TargetReplyCase> cases{
        {"empty", reply({}, {}), "", ""},
        {"code twice", reply({}, {"XA1", "XA1"}), web_tiers, rust_tiers},
        {"code in both tiers", reply({}, {"XA1"}, {"XA1"}), web_tiers, rust_tiers},
        {"empty code listed and reported", reply({finding("", "a.py")}, {""}),
         "Web custom-rule host returned a finding for unselected code .",
         "Rust custom-rule host returned a finding for unselected code ."},
        {"warning of a blocking code", reply({finding("XA1", "a.py", FindingSeverity::Warning)}, {"XA1"}),
         "Web custom-rule host returned a finding for unselected code XA1.",
         "Rust custom-rule host returned a finding for unselected code XA1."},
        {"coverage rule", reply({finding("QFR707", "a.py")}, {"QFR707"}), "", ""},
        {"other core code", reply({finding("QFR708", "a.py")}, {"QFR708"}),
         "Web custom-rule host returned a finding for unselected code QFR708.",
         "Rust custom-rule host returned a finding for unselected code QFR708."},
        {"lower-case x", reply({finding("xa1", "a.py")}, {"xa1"}),
         "Web custom-rule host returned a finding for unselected code xa1.",
         "Rust custom-rule host returned a finding for unselected code xa1."},
        {"path outside", reply({finding("XA1", "../a.py")}, {"XA1"}),
         "Web custom-rule host returned an invalid project path: ../a.py.",
         "Rust custom-rule host returned an invalid project path: ../a.py."},
        {"project marker", reply({}, {}, {}, {dependency(".quorv-project-rule", "tree_glob")}), "", ""},
        {"source requester", reply({}, {}, {}, {dependency("a.py", "tree_files")}), "", ""},
        {"foreign requester", reply({}, {}, {}, {dependency("b.py", "tree_files")}), web_evidence, rust_evidence},
        {"repository marker", reply({}, {}, {}, {dependency(".quorv-repository-rule", "tree_files")}), web_evidence,
         rust_evidence},
        {"rust kind", reply({}, {}, {}, {dependency("a.py", "rust_file")}), web_evidence, ""},
        {"graph kind", reply({}, {}, {}, {dependency("a.py", "graph_cycles")}), "", rust_evidence},
        {"kind in another case", reply({}, {}, {}, {dependency("a.py", "Tree_glob")}), web_evidence, rust_evidence},
        {"empty query", reply({}, {}, {}, {dependency("a.py", "tree_glob", "")}), web_evidence, rust_evidence},
        {"evidence before findings", reply({finding("XB1", "a.py")}, {"XA1"}, {}, {dependency("b.py", "tree_glob")}),
         web_evidence, rust_evidence},
        {"earlier finding first", reply({finding("XB1", "a.py"), finding("XA1", "/a.py")}, {"XA1"}),
         "Web custom-rule host returned a finding for unselected code XB1.",
         "Rust custom-rule host returned a finding for unselected code XB1."},
    };
    // The only source, which makes b.py a foreign requester in the rows above.
    const std::set<std::string> sources{"a.py"};
    for (const TargetReplyCase& c : cases) {
        auto web = validate_web_custom_rule_response(c.reply, sources);
        auto rust = validate_rust_custom_rule_response(c.reply, sources);
        // An empty string stands for a reply that passed, as in the table.
        EXPECT_EQ(web ? "" : web.error(), c.web_error) << c.name;
        EXPECT_EQ(rust ? "" : rust.error(), c.rust_error) << c.name;
    }
    // Without sources only the marker is a requester.
    EXPECT_FALSE(validate_web_custom_rule_response(reply({}, {}, {}, {dependency("a.py", "tree_glob")}), {}));
}

// A single error is enough here, as one validator handles these replies.
struct RepositoryReplyCase {
    const char* name;
    hosts::RepositoryCustomRuleResponse reply;
    std::string error;
};

hosts::RepositoryCustomRuleResponse repository_reply(std::vector<Finding> findings, std::vector<std::string> blocking,
                                                     std::vector<std::string> warning = {},
                                                     std::vector<hosts::RepositoryCustomDependency> dependencies = {}) {
    return {std::move(findings), std::move(blocking), std::move(warning), std::move(dependencies), true, 0,
            std::nullopt};
}

// Unlike the dependency of a target reply, this one names a target, which must be among those
// handed to the validator.
hosts::RepositoryCustomDependency repository_dependency(std::string requester, std::string target, std::string kind,
                                                        std::string query = "q") {
    return {std::move(requester), std::move(target), std::move(kind), std::move(query), ""};
}

TEST(RepositoryReplyValidationTest, TiersEvidencePathsAndSeverity) {
    // Also the answer to codes that may not be listed at all: the core code QFA001 and the empty
    // code are refused here even though no finding uses them.
    const std::string tiers = "Repository custom-rule host returned duplicate or overlapping rule tiers.";
    // The markers swap roles compared with target replies: the repository marker passes and the
    // project marker fails. An unknown target or kind, an empty query and a query with a backslash
    // all give this same text.
    const std::string evidence = "Repository custom-rule host returned an invalid dependency.";
    // A finding may point at the repository itself with a single dot, which is_valid_project_path
    // refuses. The other forms outside plain relative paths are still refused, ./src/a.py among
    // them.
    const std::string unconfined = "Repository custom-rule host returned an unconfined finding path.";
    // In the last row XA1 is listed as blocking but reported as a warning. The target validators
    // call that an unselected code; this one has a text of its own for it.
    const std::vector<RepositoryReplyCase> cases{
        {"empty", repository_reply({}, {}), ""},
        {"code twice", repository_reply({}, {"XA1", "XA1"}), tiers},
        {"both tiers", repository_reply({}, {"XA1"}, {"XA1"}), tiers},
        {"core code", repository_reply({}, {"QFA001"}), tiers},
        {"empty code", repository_reply({}, {}, {""}), tiers},
        {"marker",
         repository_reply({}, {}, {}, {repository_dependency(".quorv-repository-rule", "app", "python_files")}), ""},
        {"project marker",
         repository_reply({}, {}, {}, {repository_dependency(".quorv-project-rule", "app", "tree_glob")}), evidence},
        {"unknown target",
         repository_reply({}, {}, {}, {repository_dependency(".quorv-repository-rule", "web", "tree_glob")}), evidence},
        {"unknown kind",
         repository_reply({}, {}, {}, {repository_dependency(".quorv-repository-rule", "app", "graph_edges")}),
         evidence},
        {"empty query",
         repository_reply({}, {}, {}, {repository_dependency(".quorv-repository-rule", "app", "tree_glob", "")}),
         evidence},
        {"backslash query",
         repository_reply({}, {}, {}, {repository_dependency(".quorv-repository-rule", "app", "tree_glob", "a\\b")}),
         evidence},
        {"root path", repository_reply({finding("XA1", ".")}, {"XA1"}), ""},
        {"dot prefix", repository_reply({finding("XA1", "./src/a.py")}, {"XA1"}), unconfined},
        {"parent", repository_reply({finding("XA1", "../a.py")}, {"XA1"}), unconfined},
        {"absolute", repository_reply({finding("XA1", "/a.py")}, {"XA1"}), unconfined},
        {"drive", repository_reply({finding("XA1", "C:/a.py")}, {"XA1"}), unconfined},
        {"backslash", repository_reply({finding("XA1", "src\\a.py")}, {"XA1"}), unconfined},
        {"empty path", repository_reply({finding("XA1", "")}, {"XA1"}), unconfined},
        {"warning of a blocking code", repository_reply({finding("XA1", "a.py", FindingSeverity::Warning)}, {"XA1"}),
         "Repository custom-rule host returned inconsistent severity."},
    };
    for (const RepositoryReplyCase& c : cases) {
        // app is the one known target, so the row that names web fails.
        auto validated = validate_repository_custom_rule_response(c.reply, {"app"});
        EXPECT_EQ(validated ? "" : validated.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace quorv::check
