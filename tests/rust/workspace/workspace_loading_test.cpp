/*
 * Checks how a Cargo workspace on disk is loaded into crates, targets, files, dependencies,
 * manifest tables and problems. Each test writes a small workspace into a fixture directory, loads
 * it, and compares the result, with problems flattened to strings by `described`. Where the
 * outcome of `cargo metadata` matters, `FakeCargo` puts a shell script in Cargo's place; the other
 * tests that reach Cargo run the real one. Several tests make one source of information fail and
 * check that what comes from the others survives.
 */
#include "rust/workspace/workspace_loading.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rust/path_texts.hpp"
#include "rust/rust_workspace_fixture.hpp"

namespace quorv::rust {
namespace {

using testing::package_manifest;
using testing::workspace_manifest;
using testing::WorkspaceFixture;

using Kind = WorkspaceProblemKind;

// Kind, path, package, subject and detail, "|" between.
std::vector<std::string> described(const std::vector<WorkspaceProblem>& problems) {
    // The kind is written as its number, so a mismatch in a failed comparison shows a number and
    // not a name.
    std::vector<std::string> out;
    for (const WorkspaceProblem& problem : problems)
        out.push_back(std::to_string(static_cast<int>(problem.kind)) + "|" + problem.path + "|" + problem.package +
                      "|" + problem.subject + "|" + problem.detail);
    return out;
}

// Builds one expected line through the same formatting as the actual ones, so the two cannot drift
// apart when the format changes. The list passed on has exactly one entry, which makes `front()`
// valid.
std::string described(Kind kind, const std::string& path, const std::string& package = "",
                      const std::string& subject = "", const std::string& detail = "") {
    return described({WorkspaceProblem{kind, path, package, subject, detail}}).front();
}

// CARGO points at a script for the duration of one test.
class FakeCargo {
public:
    // The file must be executable before it can be started through `CARGO`. The variable applies
    // to the whole process, so the object has to live until the load under test has finished.
    FakeCargo(const WorkspaceFixture& fixture, const std::string& script) {
        fixture.write("fake-cargo", "#!/bin/sh\n" + script);
        std::filesystem::permissions(fixture.root() / "fake-cargo", std::filesystem::perms::owner_all);
        ::setenv("CARGO", (fixture.root() / "fake-cargo").c_str(), 1);
    }
    // Without this, later tests in the same process would go on starting this script instead of
    // the real Cargo.
    ~FakeCargo() { ::unsetenv("CARGO"); }
};

TEST(RustWorkspaceLoading, WithoutAManifestCargoNeverStarts) {
    WorkspaceFixture fixture;
    // The script would leave a file called `started` behind, and the check at the end looks for
    // that file.
    FakeCargo cargo(fixture, "touch started\nexit 1\n");
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    EXPECT_TRUE(workspace.crates.empty());
    EXPECT_EQ(described(workspace.problems), std::vector<std::string>{described(Kind::manifest_unreadable, "Cargo.toml",
                                                                                "", "", "No such file or directory")});
    EXPECT_FALSE(std::filesystem::exists(fixture.root() / "started"));
}

// What was asked of Cargo early is taken once, by its root only, and is
// what asking then would have given.
TEST(RustWorkspaceLoading, EarlyMetadataIsTakenOnceByItsRoot) {
    // The order of the calls carries the test: nothing can be taken before the start, asking with
    // another root neither succeeds nor uses up the result, the right root gets it, and a second
    // request by that root finds nothing.
    WorkspaceFixture fixture;
    fixture.write("Cargo.toml", "[workspace]\n");
    FakeCargo cargo(fixture, "echo 'error: stopped here' >&2\nexit 101\n");
    const std::filesystem::path root = std::filesystem::canonical(fixture.root());
    EXPECT_FALSE(take_early_workspace_metadata(root));
    start_workspace_metadata_early(root);
    EXPECT_FALSE(take_early_workspace_metadata(root / "other"));
    std::optional<std::future<WorkspaceMetadata>> early = take_early_workspace_metadata(root);
    ASSERT_TRUE(early);
    // `get()` waits for the early run to end. The script prints the same error on each run, so the
    // later direct reading must report the same problems.
    EXPECT_EQ(described(early->get().problems), described(read_workspace_metadata(root).problems));
    EXPECT_FALSE(take_early_workspace_metadata(root));
}

// The loader records the levels as written; which are required is a rule's.
TEST(RustWorkspaceLoading, RecordsTheManifestLintLevelsEvenWhenCargoFails) {
    using Levels = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;
    // A lint may be given as a string or as a table with a `level`. `unused_must_use` has only a
    // priority and `odd` is a number, so both are left out. In the second case `lints` has the
    // wrong shape for a group, which gives no levels but still a record for the manifest.
    const struct {
        std::string manifest;
        Levels expected;
    } cases[] = {
        {"[workspace.lints.rust]\nunsafe_code = { level = \"forbid\", priority = 0 }\nunreachable_pub = "
         "\"deny\"\nunused_must_use = { priority = 1 }\nodd = 3\n[workspace.lints.clippy]\nawait_holding_lock = "
         "\"warn\"\n",
         {{"clippy", {{"await_holding_lock", "warn"}}},
          {"rust", {{"unsafe_code", "forbid"}, {"unreachable_pub", "deny"}}}}},
        {"[workspace]\nlints = { rust = \"deny\" }\n", {}},
        {"[package]\nname = \"solo\"\n", {}},
    };
    for (const auto& c : cases) {
        WorkspaceFixture fixture;
        fixture.write("Cargo.toml", c.manifest);
        FakeCargo cargo(fixture, "echo 'error: stopped here' >&2\nexit 101\n");
        RustWorkspace workspace = load_rust_workspace(fixture.root());
        ASSERT_TRUE(workspace.lints) << c.manifest;
        EXPECT_EQ(workspace.lints->manifest_path, "Cargo.toml");
        EXPECT_EQ(workspace.lints->levels, c.expected) << c.manifest;
        // Covers two ways of finding nothing: the first manifest has a `rust` group without a
        // usable level for this lint, the others have no such group.
        EXPECT_EQ(workspace.lints->level("rust", "unused_must_use"), std::nullopt) << c.manifest;
    }
    // For an empty entry no manifest is written at all. A missing manifest and one that does not
    // parse both give no record, as opposed to the empty record of a manifest that merely lacks
    // lints.
    for (std::string unparsable : {"", "[workspace\n"}) {
        WorkspaceFixture fixture;
        if (!unparsable.empty()) fixture.write("Cargo.toml", unparsable);
        EXPECT_FALSE(load_rust_workspace(fixture.root()).lints) << unparsable;
    }
}

// The declarations as written, by key; what they may hold is a rule's.
TEST(RustWorkspaceLoading, RecordsTheWorkspaceDependencyTable) {
    WorkspaceFixture fixture;
    fixture.write("Cargo.toml",
                  workspace_manifest("") +
                      "[workspace.dependencies]\nzeta = { version = \"*\", git = \"g\", path = \"/abs\" }\nalpha = "
                      "\"*\"\nbeta = { git = \"g\", branch = \"b\" }\ngamma = { git = 1, rev = \"r\", path = 2 }\n"
                      "delta = { version = 1, path = \"./local\" }\nodd = 3\n");
    // The metadata run is not what this looks at.
    FakeCargo cargo(fixture, "echo 'error: stopped here' >&2\nexit 101\n");
    const RustWorkspace workspace = load_rust_workspace(fixture.root());
    ASSERT_TRUE(workspace.dependencies);
    EXPECT_EQ(workspace.dependencies->manifest_path, "Cargo.toml");
    // The declarations come out sorted by name, whatever their order in the file. A `version` or
    // `path` that is not a string is recorded as absent, whereas `git` counts by its presence, so
    // `git = 1` still sets the first flag. The second flag follows `rev`; `branch` in `beta`
    // leaves it false. `odd` is neither a string nor a table and is dropped.
    EXPECT_EQ(workspace.dependencies->declarations,
              (std::vector<DependencyDeclaration>{{"alpha", "*", false, false, std::nullopt},
                                                  {"beta", std::nullopt, true, false, std::nullopt},
                                                  {"delta", std::nullopt, false, false, "./local"},
                                                  {"gamma", std::nullopt, true, true, std::nullopt},
                                                  {"zeta", "*", true, false, "/abs"}}));
    // The failed metadata run is reported next to the table, not instead of it, since the table
    // comes from the manifest itself.
    EXPECT_EQ(described(workspace.problems),
              std::vector<std::string>{described(Kind::packages_undiscovered, "Cargo.toml", "", "",
                                                 "cargo metadata exited with status 101: error: stopped here")});
    for (std::string unparsable : {"", "[workspace\n"}) {
        WorkspaceFixture missing;
        if (!unparsable.empty()) missing.write("Cargo.toml", unparsable);
        EXPECT_FALSE(load_rust_workspace(missing.root()).dependencies) << unparsable;
    }
}

TEST(RustWorkspaceLoading, MetadataFailuresAreFindingsWithTheTrimmedDiagnostic) {
    // The first script surrounds its message with blanks and newlines, which must not reach the
    // detail. The third prints a valid document whose root is `/` and not the fixture. The last
    // writes 5000000 bytes, more than the limit of 4194304, and then sleeps, so it is still
    // running when the loader has to stop it.
    const struct {
        std::string script;
        Kind kind;
        std::string detail;
    } cases[] = {
        {"printf '\\n  error: lock held  \\n\\n' >&2\nexit 101\n", Kind::packages_undiscovered,
         "cargo metadata exited with status 101: error: lock held"},
        {"echo 'not json'\n", Kind::packages_undiscovered, "cargo metadata wrote no metadata document"},
        {"echo '{\"workspace_root\":\"/\",\"packages\":[],\"workspace_members\":[]}'\n", Kind::foreign_workspace_root,
         ""},
        {"head -c 5000000 /dev/zero >&2\nsleep 30\n", Kind::packages_undiscovered,
         "cargo metadata wrote more than 4194304 bytes to its standard error and was stopped"},
    };
    for (const auto& c : cases) {
        WorkspaceFixture fixture;
        fixture.write("Cargo.toml", workspace_manifest(""));
        FakeCargo cargo(fixture, c.script);
        RustWorkspace workspace = load_rust_workspace(fixture.root());
        EXPECT_TRUE(workspace.crates.empty());
        EXPECT_EQ(described(workspace.problems),
                  std::vector<std::string>{described(c.kind, "Cargo.toml", "", "", c.detail)});
    }
}

TEST(RustWorkspaceLoading, MembersWithTheirTargetsAndDependencies) {
    WorkspaceFixture fixture;
    // The layout holds one example of each special case: a renamed dependency, binaries one and
    // two directories below `src/bin`, an example inside `src`, and two names that look like Rust
    // files but are not collected, `UPPER.RS` and `.rs`.
    fixture.write_all({
        {"Cargo.toml", workspace_manifest("\"crates/app\", \"crates/base\"")},
        {"crates/base/Cargo.toml", package_manifest("base-lib")},
        {"crates/base/src/lib.rs", "pub fn base() {}\n"},
        {"crates/base/tests/common/mod.rs", "pub fn shared() {}\n"},
        {"crates/app/Cargo.toml",
         package_manifest("app",
                          "\n[dependencies]\nbase = { package = \"base-lib\", path = \"../base\" }\n"
                          "[[bin]]\nname = \"tool\"\npath = \"src/bin/tool/main.rs\"\n"
                          "[[bin]]\nname = \"deep\"\npath = \"src/bin/a/b/main.rs\"\n"
                          "[[example]]\nname = \"inside\"\npath = \"src/example.rs\"\n")},
        {"crates/app/src/main.rs", "fn main() {}\n"},
        {"crates/app/src/lib.rs", "pub mod a;\n"},
        {"crates/app/src/a.rs", "pub fn a() {}\n"},
        {"crates/app/src/example.rs", "fn main() {}\n"},
        {"crates/app/src/bin/tool/main.rs", "fn main() {}\n"},
        {"crates/app/src/bin/a/b/main.rs", "fn main() {}\n"},
        {"crates/app/tests/flow.rs", "fn flow() {}\n"},
        {"crates/app/src/UPPER.RS", "not collected\n"},
        {"crates/app/src/.rs", "not collected\n"},
    });
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    const std::string app_manifest = "crates/app/Cargo.toml";
    // Both targets are reported and left out of the target list below. Their files still appear
    // among the crate's files, because they lie under `src`.
    EXPECT_EQ(described(workspace.problems),
              (std::vector<std::string>{described(Kind::target_unsupported_path, app_manifest, "app", "deep",
                                                  (fixture.root() / "crates/app/src/bin/a/b/main.rs").string()),
                                        described(Kind::excluded_target_in_sources, app_manifest, "app", "inside",
                                                  (fixture.root() / "crates/app/src/example.rs").string())}));
    ASSERT_EQ(workspace.crates.size(), 2u);

    const WorkspaceCrate& app = workspace.crates[0];
    EXPECT_EQ(app.identity, "workspace:crates/app:app");
    EXPECT_EQ(app.library_name, "app");
    std::vector<std::string> targets;
    // Each target is shown as name, entry file and source root, plus a mark for tests. The source
    // root of `tool` is `src` and not the directory of its `main.rs`.
    for (const WorkspaceTarget& target : app.targets)
        targets.push_back(target.name + " " + relative_posix_path(target.entry_path, fixture.root()) + " " +
                          relative_posix_path(target.source_root, fixture.root()) + (target.test ? " test" : ""));
    EXPECT_EQ(targets, (std::vector<std::string>{"app crates/app/src/lib.rs crates/app/src",
                                                 "app crates/app/src/main.rs crates/app/src",
                                                 "tool crates/app/src/bin/tool/main.rs crates/app/src",
                                                 "flow crates/app/tests/flow.rs crates/app/tests test"}));
    ASSERT_EQ(app.dependencies.size(), 1u);
    // The package keeps its own name while `source_name` is what the dependent crate calls it in
    // code, here changed by `package = "base-lib"`.
    EXPECT_EQ(app.dependencies[0].package_name, "base-lib");
    EXPECT_EQ(app.dependencies[0].source_name, "base");
    EXPECT_EQ(app.dependencies[0].kinds, std::vector<std::string>{"normal"});
    // This test generates no lock file, yet a path dependency on a member counts as resolved and
    // points at that member's directory.
    EXPECT_TRUE(app.dependencies[0].resolved);
    EXPECT_EQ(app.dependencies[0].local_path, fixture.root() / "crates/base");
    std::vector<std::string> files;
    for (const RustSourceFile& file : app.files) files.push_back(file.path);
    EXPECT_EQ(files, (std::vector<std::string>{"crates/app/src/a.rs", "crates/app/src/bin/a/b/main.rs",
                                               "crates/app/src/bin/tool/main.rs", "crates/app/src/example.rs",
                                               "crates/app/src/lib.rs", "crates/app/src/main.rs",
                                               "crates/app/tests/flow.rs"}));

    // A tests directory without a test target still gets one, so its code is collected.
    const WorkspaceCrate& base = workspace.crates[1];
    // The hyphen of `base-lib` becomes an underscore, as Rust code has to write the crate's name.
    EXPECT_EQ(base.library_name, "base_lib");
    ASSERT_EQ(base.targets.size(), 2u);
    EXPECT_EQ(base.targets[1].name, "integration-tests");
    EXPECT_EQ(base.targets[1].kinds, std::vector<std::string>{"test"});
    ASSERT_EQ(base.files.size(), 2u);
    // Relative to the file's own source root, here `crates/base/tests`, and not to the crate
    // directory.
    EXPECT_EQ(base.files[1].source_relative_path, "common/mod.rs");
    EXPECT_EQ(base.files[1].source_root, "crates/base/tests");
}

TEST(RustWorkspaceLoading, ALockFileAddsTheResolvedGraph) {
    WorkspaceFixture fixture;
    fixture.write_all({
        {"Cargo.toml", workspace_manifest("\"crates/app\", \"crates/base\"")},
        {"crates/base/Cargo.toml", package_manifest("base")},
        {"crates/base/src/lib.rs", "pub fn base() {}\n"},
        {"crates/app/Cargo.toml", package_manifest("app", "\n[dev-dependencies]\nbase = { path = \"../base\" }\n")},
        {"crates/app/src/lib.rs", "pub fn app() {}\n"},
    });
    // Runs the real `cargo` found on the path, and fails the test at once if that does not work.
    // The workspace uses path dependencies only, so `--offline` is enough to write the lock file.
    ASSERT_EQ(std::system(("cd '" + fixture.root().string() + "' && cargo generate-lockfile --offline -q").c_str()), 0);
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    // The message is built only when the check fails, and then the list has at least one entry for
    // `front()`.
    EXPECT_TRUE(workspace.problems.empty()) << described(workspace.problems).front();
    ASSERT_EQ(workspace.crates.size(), 2u);
    const std::vector<WorkspaceDependency>& dependencies = workspace.crates[0].dependencies;
    // The declared record and the resolved one agree here, so one stays.
    ASSERT_EQ(dependencies.size(), 1u);
    for (const WorkspaceDependency& dependency : dependencies) {
        EXPECT_EQ(dependency.package_name, "base");
        // A `[dev-dependencies]` entry is recorded under the kind `development`, as
        // `[dependencies]` is under `normal`.
        EXPECT_EQ(dependency.kinds, std::vector<std::string>{"development"});
        EXPECT_TRUE(dependency.resolved);
        EXPECT_EQ(dependency.local_path, fixture.root() / "crates/base");
    }

    // A lock file that --locked refuses still leaves the crates.
    fixture.write(
        "crates/app/Cargo.toml",
        package_manifest("app", "\n[dependencies]\nbase = { path = \"../base\" }\nother = { path = \"../other\" }\n"));
    // The new crate is added after the lock file was written, so the lock file no longer matches
    // the manifests when the workspace is loaded again.
    fixture.write_all({{"crates/other/Cargo.toml", package_manifest("other")}, {"crates/other/src/lib.rs", "\n"}});
    workspace = load_rust_workspace(fixture.root());
    ASSERT_EQ(workspace.problems.size(), 1u);
    EXPECT_EQ(workspace.problems[0].kind, Kind::identities_unresolved);
    // Only the beginning is compared, since the rest is Cargo's own wording and can differ between
    // its releases.
    EXPECT_TRUE(workspace.problems[0].detail.starts_with("cargo metadata exited with status 101: "))
        << workspace.problems[0].detail;
    // Cargo counts the new path dependency inside the workspace as a member.
    EXPECT_EQ(workspace.crates.size(), 3u);
}

TEST(RustSourceCollection, SymlinksUnreadableAndUnparsableFiles) {
    WorkspaceFixture fixture;
    fixture.write_all({
        {"Cargo.toml", workspace_manifest("\"app\"")},
        {"app/Cargo.toml", package_manifest("app")},
        {"app/src/lib.rs", "pub mod ok;\n"},
        {"app/src/ok.rs", "fn broken( {\n"},
        {"app/src/bad.rs", "fn \xff() {}\n"},
        {"outside/secret.rs", "fn secret() {}\n"},
    });
    // Comes after `write_all`, which creates `app/src`; the link cannot be made in a directory
    // that does not exist yet.
    std::filesystem::create_directory_symlink(fixture.root() / "outside", fixture.root() / "app/src/linked");
    RustWorkspace workspace = load_rust_workspace(fixture.root());
    // Only the file that is not valid UTF-8 and the link are problems of the workspace. The syntax
    // error in `ok.rs` is missing from this list because it is kept with the file itself.
    EXPECT_EQ(described(workspace.problems),
              (std::vector<std::string>{
                  described(Kind::source_unreadable, "app/src/bad.rs", "", "", "stream did not contain valid UTF-8"),
                  described(Kind::source_symlink, "app/src/linked")}));
    ASSERT_EQ(workspace.crates.size(), 1u);
    const std::vector<RustSourceFile>& files = workspace.crates[0].files;
    // `lib.rs` and `ok.rs` remain. The unreadable file is left out, and so is `secret.rs`, since
    // the link to its directory is reported but not followed.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].syntax_tree);
    EXPECT_EQ(files[1].path, "app/src/ok.rs");
    // A file that does not parse stays in the list with an error in place of its tree, so readers
    // of `files` must check `syntax_tree` before using it.
    EXPECT_FALSE(files[1].syntax_tree);
    ASSERT_TRUE(files[1].parse_error);
    EXPECT_EQ(files[1].parse_error->line, 1u);
}

}  // namespace
}  // namespace quorv::rust
